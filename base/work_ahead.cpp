#include "base/work_ahead.h"

#include <new>

#include "base/threads.h"

void WorkAhead::Start(int count, int slots, MakeFn make, void* data) {
  Stop();
  make_ = make;
  data_ = data;
  count_ = count;
  slots_ = slots;
  taken_ = 0;
  begun_ = 0;
  made_ = 0;
  freed_ = 0;
  stop_ = false;
  if (count <= 0 || slots <= 0) return;
  thread_ = new (std::nothrow) std::thread([this] { Run(); });
}

void WorkAhead::Stop() {
  if (thread_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  freedSignal_.notify_all();
  thread_->join();
  delete thread_;
  thread_ = nullptr;
}

int WorkAhead::Take() {
  if (thread_ == nullptr || taken_ >= count_) return -1;
  const int item = taken_++;
  std::unique_lock<std::mutex> lock(mutex_);
  freed_ = item;  // the item taken before goes back to the helper
  freedSignal_.notify_one();
  if (begun_ <= item) {
    begun_ = item + 1;
    return -1;
  }
  madeSignal_.wait(lock, [this, item] { return made_ > item; });
  return item % slots_;
}

void WorkAhead::Run() {
  BlockTerminationInThisThread();
  for (;;) {
    int item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      freedSignal_.wait(lock, [this] { return stop_ || begun_ < freed_ + slots_; });
      if (stop_ || begun_ >= count_) return;
      item = begun_++;
    }
    make_(data_, item, item % slots_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      made_ = item + 1;
    }
    madeSignal_.notify_one();
  }
}
