#include "base/work_ahead.h"

#include <algorithm>
#include <new>

#include "base/threads.h"

void WorkAhead::Start(int count, int slots, MakeFn make, void* data, bool serial) {
  Finish();
  taken_ = 0;
  if (count <= 0 || slots <= 0 || slots > kMaxSlots) return;
  if (thread_ == nullptr) {
    stop_ = false;
    thread_ = new (std::nothrow) std::thread([this] { Run(); });
    if (thread_ == nullptr) return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    make_ = make;
    data_ = data;
    count_ = count;
    slots_ = slots;
    serial_ = serial;
    begun_ = 0;
    freed_ = 0;
    for (int i = 0; i < slots; ++i) slotItem_[i] = -1;
    active_ = true;
  }
  freedSignal_.notify_one();
}

void WorkAhead::Finish() {
  if (thread_ == nullptr) return;
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  madeSignal_.wait(lock, [this] { return !making_; });
}

void WorkAhead::Stop() {
  if (thread_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    stop_ = true;
  }
  freedSignal_.notify_all();
  thread_->join();
  delete thread_;
  thread_ = nullptr;
}

int WorkAhead::BeginNext() {
  if (begun_ >= count_ || begun_ >= freed_ + slots_) return -1;
  return begun_++;
}

void WorkAhead::MakeUnlocked(std::unique_lock<std::mutex>& lock, int item) {
  const int slot = item % slots_;
  const MakeFn make = make_;
  void* const data = data_;
  lock.unlock();
  make(data, item, slot);
  lock.lock();
  slotItem_[slot] = item;
}

int WorkAhead::Take() {
  if (!Running() || taken_ >= count_) return -1;
  const int item = taken_++;
  const int slot = item % slots_;
  std::unique_lock<std::mutex> lock(mutex_);
  freed_ = item;  // the item taken before goes back
  if (freed_ >= wakeAt_) freedSignal_.notify_one();
  if (serial_) {
    madeSignal_.wait(lock, [this, slot, item] { return slotItem_[slot] == item; });
    return slot;
  }
  if (begun_ <= item) {
    begun_ = item + 1;
    return -1;
  }
  while (slotItem_[slot] != item) {
    // The helper is making it: make a later item meanwhile, or wait.
    const int next = BeginNext();
    if (next >= 0) {
      MakeUnlocked(lock, next);
    } else {
      madeSignal_.wait(lock);
    }
  }
  return slot;
}

void WorkAhead::Run() {
  BlockTerminationInThisThread();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop_) return;
    const int item = active_ ? BeginNext() : -1;
    if (item < 0) {
      // Nothing to begin: asleep until a new sequence, or until the ring
      // has room again. A full ring wakes the helper once a quarter of it
      // is free rather than at every item taken: for cheap items a wake-up
      // per item would cost more than the item.
      wakeAt_ = active_ && begun_ < count_ ? begun_ - slots_ + std::max(1, slots_ / 4) : kNever;
      freedSignal_.wait(lock);
      wakeAt_ = kNever;
      continue;
    }
    making_ = true;
    MakeUnlocked(lock, item);
    making_ = false;
    madeSignal_.notify_all();
  }
}
