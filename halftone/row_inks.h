#pragma once
// The ink values of a span of pixels for the line converters, made a row at
// a time with the job's row conversion (color/convert_row.h) instead of one
// pixel at a time through the pixel cache, with exactly the values the
// pixel cache gives.
//
// The pixel cache of a converter call starts as white with no ink, so the
// pixels of a call equal to the cached one before the first different pixel
// (in the direction of travel) take the cached ink; every other pixel takes
// its own conversion. SpanInks converts the row, then gives that leading
// run the cached ink and leaves the cache as the lookups would have left
// it: holding the last pixel of the line and its ink.
//
// The conversion tables and the value row live in one block per job
// (HalftoneContext::rowInks), taken at the first band that needs them, sized
// for the widest band row and freed with the context. Without that block
// (memory short, or a context that never prepared it) the converters look
// pixels up through the cache as before.
#include <cstdint>

#include "color/color.h"
#include "halftone/pixel_cache.h"

struct BandBuffer;
struct ColorContext;
struct HalftoneContext;
struct PageSetup;

namespace converters {

// Prepares the job's row conversion for the band's tables and halftoning
// (after PrepareColorTables), with room for rows of `pixels` pixels.
void PrepareRowInks(const PageSetup* page, HalftoneContext* ht, ColorContext* color, uint32_t pixels);

// With two threads: the context's helper (HalftoneContext::rowInksAhead,
// made here at the first band) converts the band's rows ahead of the line
// converters, in the order the chunks take them (`rows` rows from the first,
// or from the last up), over `pixels` pixels from `firstPixel`. The
// converters then find each row made; a row asked for out of that order is
// converted on the spot, and so is every row when there is no memory for
// the helper. The values are the same either way.
// StopRowInksAhead stops and joins the context's helper; the band's caller
// calls it whenever the band ends, whole or not. The helper itself goes
// with the context (ReleaseRowInksAhead, halftone/halftone_context.h).
void StartRowInksAhead(HalftoneContext* ht, const BandBuffer* band, int rows, bool upward,
                       int firstPixel, int pixels);
void StopRowInksAhead(HalftoneContext* ht);

// Forgets the row converted last: a converter call starts with this, since
// its rows may hold other pixels at the same addresses.
void ForgetRowInks(HalftoneContext* ht);

// The ink values (clamped to 0..1023) of the `pixels` pixels from `row`, in
// pixel order, as the pixel cache gives them when the pixels are looked up
// in the direction of travel starting from `cache`; `cache` is left as the
// lookups leave it. Null when the row conversion is not prepared: the
// caller then looks the pixels up itself. `sameAsLast` (when given) is set
// when the values are the very values, at the same address, that the last
// call gave (the same row again, with no pixel given another ink by either
// call); since ForgetRowInks, never.
const InkValues* SpanInks(HalftoneContext* ht, const uint8_t* row, uint32_t pixels, bool leftToRight,
                          PixelCache* cache, bool* sameAsLast = nullptr);

}  // namespace converters
