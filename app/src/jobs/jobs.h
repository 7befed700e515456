#pragma once
// Background jobs: one thread per long operation, a single-message result channel, and
// progress and cancel counters shared with the UI. A job never touches the application
// state; it owns its inputs and sends back exactly one message. The threads belong to a
// JobThreads list, which cancels and joins them before the program's window goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zelphar/point_cloud.h"
#include "zelphar/progress.h"
#include "zelphar/result.h"

namespace zelphar {

using JobProgressCells = ProgressCells;
using JobProgress = std::shared_ptr<JobProgressCells>;
inline JobProgress make_job_progress() {
  return std::make_shared<JobProgressCells>();
}

// Asks the GUI for a frame; safe from any thread.
using RepaintFn = std::function<void()>;

template <class T>
struct ChannelState {
  std::mutex mutex;
  std::optional<T> message;
  bool sender_alive = true;
  bool receiver_alive = true;
};

enum class Poll { Message, Empty, Closed };

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<ChannelState<T>> s) : state_(std::move(s)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  ~Sender() {
    if (!state_) return;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->sender_alive = false;
  }
  // False when the receiver is gone (the message is then dropped) or a message was sent.
  bool send(T message) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->receiver_alive || state_->message) return false;
    state_->message.emplace(std::move(message));
    return true;
  }

 private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<ChannelState<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Receiver() { close(); }

  // Never blocks.
  Poll try_receive(T& out) {
    if (!state_) return Poll::Closed;
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->message) {
      out = std::move(*state_->message);
      state_->message.reset();
      return Poll::Message;
    }
    return state_->sender_alive ? Poll::Empty : Poll::Closed;
  }

 private:
  void close() {
    if (!state_) return;
    std::optional<T> dropped;  // a late message is freed outside the lock
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->receiver_alive = false;
      dropped = std::move(state_->message);
      state_->message.reset();
    }
    state_.reset();
  }
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

inline constexpr const char* kJobStartFailedText = "処理を始められませんでした（スレッドを作れません）";

// The threads that run the jobs. A thread stays after its job, idle, for the next one, and
// all of them end only in `stop_all` (and the destructor), which asks every job to stop
// and waits for it, so no job outlives its owner. Ending a thread while the window runs
// would stop a frame: joining it waits for the system to take back the memory the job's
// thread held, tens of milliseconds after a large export.
class JobThreads {
 public:
  using CancelFn = std::function<void()>;
  JobThreads() = default;
  JobThreads(const JobThreads&) = delete;
  JobThreads& operator=(const JobThreads&) = delete;
  ~JobThreads() { stop_all(); }

  // Runs `body` on an idle thread, or a new one; `cancel` asks it to stop. False when no
  // thread could be started (nothing then runs).
  bool start(std::function<void()> body, CancelFn cancel);
  void stop_all();
  // Jobs still running.
  size_t running() const;
  // Threads kept, running or idle.
  size_t threads() const { return workers_.size(); }

 private:
  struct Worker {
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::function<void()> body;  // the job handed over, until the thread takes it
    CancelFn cancel;
    bool busy = false, quit = false;
  };
  static void serve(Worker& w);
  std::vector<std::unique_ptr<Worker>> workers_;
};

// A cancel hook that sets the job's cancel cell.
JobThreads::CancelFn cancel_cell_of(JobProgress progress);

// Runs `body(inputs)` on a thread of `threads` and sends its message. Whatever the body
// throws, `on_failure` gets the inputs back with the job's own error text, so data the
// job carried (a whole cloud) is never lost. The repaint follows the send. Returns the
// inputs untouched when no thread could be started, none once the job runs.
template <class Inputs, class Message, class Body, class OnFailure>
std::optional<Inputs> start_job(JobThreads& threads, JobThreads::CancelFn cancel, Inputs inputs,
                                Sender<Message> sender, Body body, OnFailure on_failure,
                                std::string failure_text, RepaintFn repaint) {
  auto package = std::make_shared<std::tuple<Inputs, Sender<Message>>>(std::move(inputs), std::move(sender));
  auto run = std::make_shared<std::function<void()>>(
      [package, body = std::move(body), on_failure = std::move(on_failure),
       failure_text = std::move(failure_text), repaint = std::move(repaint)]() mutable {
        auto& [in, tx] = *package;
        std::optional<Message> message;
        try {
          message.emplace(body(in));
        } catch (...) {
          try {
            message.emplace(on_failure(std::move(in), failure_text));
          } catch (...) {
            // Even building the failure message failed; the channel then closes empty.
          }
        }
        if (message) tx.send(std::move(*message));
        if (repaint) repaint();
        package.reset();  // release the inputs and close the channel's sending end
      });
  // The body holds the package; it stays here too until the thread runs, so a thread
  // that cannot start hands the inputs back.
  auto kept = package;
  if (!threads.start([run] { (*run)(); }, std::move(cancel))) return std::move(std::get<0>(*kept));
  return std::nullopt;
}

// The progress callbacks the jobs hand to their passes.
ProgressSink progress_store_pair_repaint(JobProgress p, RepaintFn repaint);
// done = count + offset, with an offset the job advances between its steps.
ByteProgress progress_store_offset(JobProgress p, std::shared_ptr<std::atomic<uint64_t>> offset);
ProgressSink progress_always_continue();

}  // namespace zelphar
