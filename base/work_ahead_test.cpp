#include "base/work_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each item's value is its square, made into the ring slot; the helper is
// slowed down on some items so that the main thread makes others, itself
// or into the ring.
struct Squares {
  std::vector<long> ring;
  std::atomic<int> madeInRing{0};
  std::thread::id main = std::this_thread::get_id();
  int slowEvery = 0;
  static void Make(void* data, int item, int slot) {
    auto* s = static_cast<Squares*>(data);
    const bool onMain = std::this_thread::get_id() == s->main;
    if (!onMain && s->slowEvery > 0 && item % s->slowEvery == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    s->ring[static_cast<size_t>(slot)] = static_cast<long>(item) * item;
    s->madeInRing.fetch_add(1);
  }
};

TEST(WorkAheadTest, EveryItemArrivesInOrderWhoeverMakesIt) {
  struct Case {
    int count, slots, slowEvery;
    bool mainSlow;
  };
  for (const Case c : {Case{500, 4, 0, true}, Case{500, 1, 0, false}, Case{300, 8, 3, false},
                       Case{1, 2, 0, false}}) {
    Squares squares;
    squares.ring.assign(static_cast<size_t>(c.slots), -1);
    squares.slowEvery = c.slowEvery;
    WorkAhead work;
    work.Start(c.count, c.slots, Squares::Make, &squares);
    int madeHere = 0;
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(work.Next(), i);
      const int slot = work.Take();
      long value;
      if (slot < 0) {
        value = static_cast<long>(i) * i;
        ++madeHere;
      } else {
        ASSERT_LT(slot, c.slots);
        value = squares.ring[static_cast<size_t>(slot)];
      }
      EXPECT_EQ(value, static_cast<long>(i) * i) << "item " << i;
      if (c.mainSlow && i % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(work.Take(), -1) << "past the last item";
    work.Stop();
    EXPECT_EQ(madeHere + squares.madeInRing.load(), c.count) << "each item made once";
  }
}

// While the helper is still making the item the main thread needs, the
// main thread makes the next item into the ring instead of waiting: here
// the helper's first item cannot end until the main thread has done so.
TEST(WorkAheadTest, MainThreadMakesTheNextItemWhileTheHelperIsBusy) {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool helperBegun = false, mainMade = false;
    std::thread::id main = std::this_thread::get_id();
    std::vector<long> ring = std::vector<long>(4, -1);
    static void Make(void* data, int item, int slot) {
      auto* g = static_cast<Gate*>(data);
      std::unique_lock<std::mutex> lock(g->m);
      if (std::this_thread::get_id() == g->main) {
        g->mainMade = true;
      } else if (!g->helperBegun) {
        g->helperBegun = true;
        g->cv.notify_all();
        g->cv.wait_for(lock, std::chrono::seconds(10), [g] { return g->mainMade; });
      }
      g->cv.notify_all();
      g->ring[static_cast<size_t>(slot)] = item * 10;
    }
  } gate;
  WorkAhead work;
  work.Start(20, 4, Gate::Make, &gate);
  {
    std::unique_lock<std::mutex> lock(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.helperBegun; }));
  }
  for (int i = 0; i < 20; ++i) {
    const int slot = work.Take();
    if (slot >= 0) {
      std::lock_guard<std::mutex> lock(gate.m);
      EXPECT_EQ(gate.ring[static_cast<size_t>(slot)], i * 10) << "item " << i;
    }
  }
  work.Stop();
  EXPECT_TRUE(gate.mainMade);
}

TEST(WorkAheadTest, StopInTheMiddleJoinsTheHelper) {
  Squares squares;
  squares.ring.assign(4, -1);
  WorkAhead work;
  work.Start(1000, 4, Squares::Make, &squares);
  for (int i = 0; i < 10; ++i) (void)work.Take();
  work.Stop();
  EXPECT_FALSE(work.Running());
  const int made = squares.madeInRing.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(squares.madeInRing.load(), made) << "nothing is made after Stop";
  // A new sequence starts afresh, on a new helper after Stop, and on the
  // same one after Finish.
  for (int round = 0; round < 3; ++round) {
    work.Start(3 + round, 2, Squares::Make, &squares);
    for (int i = 0; i < 3 + round; ++i) {
      const int slot = work.Take();
      if (slot >= 0) {
        EXPECT_EQ(squares.ring[static_cast<size_t>(slot)], static_cast<long>(i) * i);
      }
    }
    work.Finish();
    EXPECT_FALSE(work.Running());
  }
}

// A serial sequence: each item continues the state the one before left, so
// only the helper makes them, in order, and the main thread always waits,
// even when the helper is slow.
TEST(WorkAheadTest, SerialItemsAreMadeByTheHelperAloneInOrder) {
  struct Chain {
    long state = 0;
    std::vector<long> ring = std::vector<long>(2, -1);
    std::thread::id main = std::this_thread::get_id();
    std::atomic<int> onMain{0};
    static void Make(void* data, int item, int slot) {
      auto* c = static_cast<Chain*>(data);
      if (std::this_thread::get_id() == c->main) c->onMain.fetch_add(1);
      if (item % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      c->state = (c->state * 3 + item) % 1000003;  // depends on every item before
      c->ring[static_cast<size_t>(slot)] = c->state;
    }
  } chain;
  WorkAhead work;
  work.Start(60, 2, Chain::Make, &chain, true);
  long expected = 0;
  for (int i = 0; i < 60; ++i) {
    const int slot = work.Take();
    ASSERT_GE(slot, 0) << "item " << i;
    expected = (expected * 3 + i) % 1000003;
    EXPECT_EQ(chain.ring[static_cast<size_t>(slot)], expected) << "item " << i;
  }
  work.Stop();
  EXPECT_EQ(chain.onMain.load(), 0);
}

}  // namespace
