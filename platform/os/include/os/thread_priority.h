#pragma once
// The calling thread's scheduling priority: work in the background steps aside while the
// thread that draws the window (and the software renderer's threads) need the processor,
// and still takes every core the moment they are idle.

namespace zos {

// Puts the calling thread below normal priority. False when the system refuses.
bool lower_this_thread_priority();

// Puts the calling thread back to normal priority. False where the system lets an
// ordinary user only lower a thread (Linux without the right to raise one): the thread
// then stays below normal.
bool restore_this_thread_priority();

}  // namespace zos
