#pragma once
// The version every program we ship reports, and the answer to
// `PROGRAM --version` and `PROGRAM --help`.

// The release, from project(VERSION) in the top CMakeLists.txt (the Debian
// package's version too).
const char* KxVersion();

// When the only argument is `--version` or `--help`, prints "NAME VERSION"
// or `usage` (with the version) to standard output and returns true: the
// caller then exits with status 0. Any other command line returns false
// and is left to the program, so a program that takes file names still
// reads a file named "--help" when it is given with other arguments.
[[nodiscard]] bool AnswerProgramInfo(int argc, char** argv, const char* name, const char* usage);
