/*
 * Settles the thread count once, from KXFILTER_THREADS or the CPU affinity mask, capped at
 * kMaxFilterThreads.
 */
#include "base/threads.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <cstdlib>

namespace {

int CountThreads() {
  if (const char* set = std::getenv("KXFILTER_THREADS"); set != nullptr && *set != '\0') {
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    // The whole text must be a number of at least 1: "8" is capped to 2, while "0" or "2x" falls
    // through to the core count.
    if (*end == '\0' && n >= 1) return n < kMaxFilterThreads ? static_cast<int>(n) : kMaxFilterThreads;
  }
  cpu_set_t cores;
  CPU_ZERO(&cores);
  int available = 1;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) available = CPU_COUNT(&cores);
  if (available < 1) available = 1;
  return available < kMaxFilterThreads ? available : kMaxFilterThreads;
}

}  // namespace

int FilterThreads() {
  static const int threads = CountThreads();
  return threads;
}

void BlockTerminationInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}
