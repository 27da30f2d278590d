#pragma once
// Work made ahead on a helper thread: the items of a sequence (rows of a
// band, MCU rows of a JPEG band) are made in order into a ring of slots
// while the main thread uses them in the same order. The main thread takes
// item i once it is made; when the helper has not begun it, the main thread
// makes it itself, and while the helper is still making it, the main thread
// makes the next items nobody has begun into their ring slots instead of
// waiting, so that neither thread idles while the other works. Taking item
// i + 1 gives item i's slot back.
//
// A sequence whose items depend on one another (each continues the state
// the one before left) is started `serial`: only the helper makes its
// items, one after another, and the main thread waits for each.
//
// One helper serves one sequence after another: Start hands it a sequence
// (making the thread at the first), Finish ends the sequence, waiting until
// the helper has put down what it was making, so that the sequence's memory
// may go; Stop ends the sequence and joins the helper. Between sequences
// the helper waits without work. The helper blocks the termination signal
// and never writes output. One user at a time.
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

  static constexpr int kMaxSlots = 64;

  // Hands the helper the items 0..count-1 with `slots` ring slots (at most
  // kMaxSlots), after finishing any sequence before. Without a helper (a
  // thread that cannot be made) every Take answers -1.
  void Start(int count, int slots, MakeFn make, void* data, bool serial = false);
  void Finish();
  void Stop();
  // A sequence is being made ahead.
  [[nodiscard]] bool Running() const { return thread_ != nullptr && active_; }

  // The next item in order that Take expects.
  [[nodiscard]] int Next() const { return taken_; }
  // Takes the next item in order: its slot once it is made (by either
  // thread), or -1 when the helper had not begun it, and the caller makes
  // it itself, in memory of its own. In a serial sequence: its slot once the
  // helper has made it; -1 only without a helper.
  [[nodiscard]] int Take();

 private:
  void Run();
  // Begins the next item when it has a free slot (under mutex_), or -1.
  int BeginNext();
  // Makes `item` into its slot with mutex_ released, then marks it made.
  void MakeUnlocked(std::unique_lock<std::mutex>& lock, int item);

  MakeFn make_ = nullptr;
  void* data_ = nullptr;
  int count_ = 0;
  int slots_ = 0;
  int taken_ = 0;  // main thread only
  std::mutex mutex_;
  std::condition_variable madeSignal_, freedSignal_;
  bool serial_ = false;  // main thread only, set before the helper sees the sequence
  bool active_ = false;  // a sequence is handed over (written by the main thread under mutex_)
  bool making_ = false;  // the helper is making an item (under mutex_)
  int begun_ = 0;        // items begun by either thread, in order (under mutex_)
  int slotItem_[kMaxSlots];  // the item made into each slot, -1 none (under mutex_)
  int freed_ = 0;        // items before this one are given back (under mutex_)
  // The helper sleeps until freed_ reaches this (under mutex_).
  static constexpr int kNever = 1 << 30;
  int wakeAt_ = kNever;
  bool stop_ = false;
  std::thread* thread_ = nullptr;  // joined and deleted by Stop
};
