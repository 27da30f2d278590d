#pragma once
// The filter's threads: how many it works with, and the signal rule of its
// helper threads.
//
// The count is KXFILTER_THREADS when that is set to a number (1 gives the
// single-threaded path), else the cores this process may run on, at most
// kMaxFilterThreads. Every count prints the same bytes: helper threads only
// prepare memory and values the main thread would otherwise make itself.

constexpr int kMaxFilterThreads = 2;

// The thread count, read once.
[[nodiscard]] int FilterThreads();

// Blocks the termination signal in the calling thread. Every helper thread
// calls it first: only the main thread takes SIGTERM, writes output and ends
// the job.
void BlockTerminationInThisThread();
