#pragma once
// The process's standard descriptors, made safe before anything else is
// opened: a closed descriptor 0, 1 or 2 is opened on /dev/null, so that no
// file of the job (an input, a settings file, the copy file) can become
// standard output; a closed standard output is then reported as a failed
// write, never used. SIGPIPE is ignored: a printer connection whose reader
// went away fails the write with EPIPE like any other write failure.

struct StandardStreams {
  bool stdoutClosedAtStart = false;  // descriptor 1 now holds /dev/null
};

// False when a closed descriptor could not be opened on /dev/null (errno
// tells why); the job must not run then.
[[nodiscard]] bool SecureStandardDescriptors(StandardStreams* streams);
