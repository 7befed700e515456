#include "jobs/background_work.h"

#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include "os/thread_priority.h"

namespace zelphar {
namespace {

// Pool threads are shared with the window's own parallel work: each is lowered while it
// works for the job and put back when it leaves, where the system lets it be raised again.
class BelowNormalWhileInside : public tbb::task_scheduler_observer {
 public:
  explicit BelowNormalWhileInside(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) {
    observe(true);
  }
  ~BelowNormalWhileInside() override { observe(false); }
  void on_scheduler_entry(bool worker) override {
    if (worker) zos::lower_this_thread_priority();
  }
  void on_scheduler_exit(bool worker) override {
    if (worker) zos::restore_this_thread_priority();
  }
};

}  // namespace

void run_in_background(const std::function<void()>& body) {
  zos::lower_this_thread_priority();  // a job's thread runs nothing but jobs
  tbb::task_arena arena;
  arena.initialize();
  BelowNormalWhileInside lowered(arena);
  arena.execute(body);
}

}  // namespace zelphar
