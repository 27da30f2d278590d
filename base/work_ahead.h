#pragma once
// Work made ahead on a helper thread: the items of a sequence (rows of a
// band, MCU rows of a JPEG page) are made in order into a ring of slots
// while the main thread uses them in the same order. The main thread takes
// item i once the helper has made it, or makes it itself when the helper
// has not begun it, so that neither thread idles while the other works;
// taking item i + 1 gives item i's slot back to the helper.
//
// The helper blocks the termination signal and never writes output. One
// user at a time: Stop joins the helper and must be called whenever the
// sequence ends, whole or not (Start stops an earlier helper first).
#include <condition_variable>
#include <mutex>
#include <thread>

class WorkAhead {
 public:
  // Makes item `item` into ring slot `slot`; runs on the helper thread.
  using MakeFn = void (*)(void* data, int item, int slot);

  WorkAhead() = default;
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;
  ~WorkAhead() { Stop(); }

  // Starts the helper on items 0..count-1 with `slots` ring slots. Without
  // a helper (a thread that cannot be made) every Take answers -1.
  void Start(int count, int slots, MakeFn make, void* data);
  void Stop();
  [[nodiscard]] bool Running() const { return thread_ != nullptr; }

  // The next item in order that Take expects.
  [[nodiscard]] int Next() const { return taken_; }
  // Takes the next item in order: its slot once the helper has made it
  // (waiting for it), or -1 when the helper had not begun it, and the
  // caller makes it itself, in memory of its own.
  [[nodiscard]] int Take();

 private:
  void Run();

  MakeFn make_ = nullptr;
  void* data_ = nullptr;
  int count_ = 0;
  int slots_ = 0;
  int taken_ = 0;  // main thread only
  std::mutex mutex_;
  std::condition_variable madeSignal_, freedSignal_;
  int begun_ = 0;  // items begun by either thread, in order (under mutex_)
  int made_ = 0;   // items before this one are made (under mutex_)
  int freed_ = 0;  // items before this one are given back (under mutex_)
  bool stop_ = false;
  std::thread* thread_ = nullptr;  // joined and deleted by Stop
};
