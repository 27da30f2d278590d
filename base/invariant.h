#pragma once
// The one policy for a broken invariant, in every stage: a bound that the
// code has proven (a record that fits its buffer, a span inside its line)
// does not hold. Such a state can only come from a fault in this program,
// never from input; stopping with an internal-error message is safer than
// writing past a buffer or silently printing something else.
[[noreturn]] void FailInvariant(const char* what);
