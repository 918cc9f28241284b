// The lock every API call of the process holds. The thread that holds it may
// take it again (a change of several calls holds it around them all), and a
// child made by fork() may release what its parent's thread took: a
// recursive mutex allows neither in the child, whose thread has a new id.
#ifndef REGISTRY_CALL_LOCK_H
#define REGISTRY_CALL_LOCK_H

#include <mutex>

namespace winreg {

class CallLock {
 public:
  void lock() {
    if (depth_++ == 0) mutex_.lock();
  }
  void unlock() {
    if (--depth_ == 0) mutex_.unlock();
  }

 private:
  std::mutex mutex_;
  static thread_local int depth_;  // how often this thread holds it; one lock per process
};

inline thread_local int CallLock::depth_ = 0;

}  // namespace winreg

#endif
