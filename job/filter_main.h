#pragma once
// The whole filter run, as the kxfilter program does it: the command line,
// the settings, then the job. A program that runs the filter in-process
// (the CUPS raster filter) calls it with a command line of its own.

// argv as for kxfilter (-pi PAPERINF -rc RCFILE [INPUT]); the exit status.
[[nodiscard]] int FilterMain(int argc, char** argv);
