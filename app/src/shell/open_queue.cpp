/*
 * Passes paths from any thread to the update in arrival order, with one mutex around the shared
 * queue and its repaint hook.
 */
#include "shell/open_queue.h"

#include <deque>
#include <mutex>

namespace zelphar {
namespace {

struct Queue {
  std::mutex mutex;
  std::deque<std::string> paths;
  std::once_flag context_once;
  RepaintFn repaint;
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

void set_open_queue_context(RepaintFn repaint) {
  Queue& q = queue();
  std::call_once(q.context_once, [&] {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.repaint = std::move(repaint);
  });
}

void push_open_request(std::string path) {
  Queue& q = queue();
  RepaintFn repaint;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.paths.push_back(std::move(path));
    // The hook is copied so it can run after the lock is released; a hook that used this queue
    // would otherwise deadlock.
    repaint = q.repaint;
  }
  if (repaint) repaint();
}

std::optional<std::string> pop_open_request() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  if (q.paths.empty()) return std::nullopt;
  std::string path = std::move(q.paths.front());
  q.paths.pop_front();
  return path;
}

}  // namespace zelphar
