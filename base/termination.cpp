#include "base/termination.h"

#include <cerrno>
#include <csignal>

namespace {

// Set by the SIGTERM handler of a program that runs one job; the only
// process-wide state of the filter, as a signal can reach nothing else.
volatile sig_atomic_t sigtermRequested = 0;

}  // namespace

void ArmTermination(TerminationState* t) { t->armed = true; }
void DisarmTermination(TerminationState* t) { t->armed = false; }

bool TerminationRequested(const TerminationState* t) {
  if (t->outputFailure != 0) return true;
  return t->armed && t->cancel.isCanceled != nullptr && t->cancel.isCanceled(t->cancel.context);
}

void RecordOutputFailure(TerminationState* t, int errnum) {
  if (t->outputFailure == 0) t->outputFailure = errnum != 0 ? errnum : EIO;
}
int OutputFailure(const TerminationState* t) { return t->outputFailure; }

void RecordSigtermRequest() { sigtermRequested = 1; }
bool SigtermRequested() { return sigtermRequested != 0; }
