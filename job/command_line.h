#pragma once
// The filter's command line: -pi PAPERINF -rc RCFILE [INPUT].
struct FilterOptions;

// Fills the paths and the input of `options`; 0, or the reported error code.
[[nodiscard]] int ParseCommandLine(int argc, char** argv, FilterOptions* options);
