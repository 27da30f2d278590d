#pragma once
// The filter's command line: -pi PAPERINF -rc RCFILE [INPUT].
struct FilterOptions;
struct MessageSink;

// Fills the paths and the input of `options`; 0, or the error code
// reported to `messages`.
[[nodiscard]] int ParseCommandLine(int argc, char** argv, FilterOptions* options,
                                   const MessageSink* messages);
