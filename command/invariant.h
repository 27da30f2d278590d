#pragma once
// Stops the filter when one of the rendering stages' proven bounds does not
// hold (a record or a chunk that would not fit its buffer). Such a state can only come
// from a fault in this program, never from input; ending with a message is
// safer than writing past a buffer or printing a wrong page.
[[noreturn]] void FailInvariant(const char* what);
