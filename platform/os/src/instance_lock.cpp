/*
 * Move assignment drops the lock already held, then takes over the other's descriptor.
 */
#include "os/instance_lock.h"

namespace zos {

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

}  // namespace zos
