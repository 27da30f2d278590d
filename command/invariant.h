#pragma once
// Stops the filter when one of the band output's proven bounds does not
// hold (a record that would not fit its buffer). Such a state can only come
// from a fault in this program, never from input; ending with a message is
// safer than writing past a buffer or printing a wrong page.
[[noreturn]] void FailInvariant(const char* what);
