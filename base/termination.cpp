/*
 * Combines two flags that a signal handler may touch with the first write errno; a failure
 * reported as 0 is kept as EIO, because 0 means none.
 */
#include "base/termination.h"

#include <cerrno>
#include <csignal>

namespace {

volatile sig_atomic_t requested = 0;
volatile sig_atomic_t armed = 0;
int outputFailure = 0;

}  // namespace

void RecordTerminationRequest() { requested = 1; }
void ArmTermination() { armed = 1; }
void DisarmTermination() { armed = 0; }
bool TerminationRequested() { return (requested != 0 && armed != 0) || outputFailure != 0; }

void RecordOutputFailure(int errnum) {
  if (outputFailure == 0) outputFailure = errnum != 0 ? errnum : EIO;
}
int OutputFailure() { return outputFailure; }
