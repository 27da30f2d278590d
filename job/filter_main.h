#pragma once
// kxfilter as a thin wrapper around the job (job/filter_job.h): the
// command line and the settings files, SIGTERM turned into the job's
// cancel, standard output as the job's sink, messages on standard error.
#include "job/filter_job.h"

struct StandardStreams;

// argv as for kxfilter (-pi PAPERINF -rc RCFILE [INPUT]); the exit status.
[[nodiscard]] int FilterMain(int argc, char** argv, const StandardStreams& streams);

// The same run with the caller's edges (tests): `callbacks` as given, the
// settings from the command line.
[[nodiscard]] int RunFilter(int argc, char** argv, const JobCallbacks& callbacks);

// kxfilter's edges: standard output (unbuffered and failing at once when it
// was closed when the program started), standard error, SIGTERM.
[[nodiscard]] JobCallbacks StandardCallbacks(const StandardStreams& streams);
