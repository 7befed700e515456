#pragma once
// A job's work in the background: the job's thread and every pool thread that helps it
// run below normal priority, so the frames the window draws meanwhile (and the software
// renderer's threads that draw them) are not made to wait behind the job, while an idle
// window leaves the job every core.

#include <functional>

namespace zelphar {

void run_in_background(const std::function<void()>& body);

}  // namespace zelphar
