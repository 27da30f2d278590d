#pragma once
// Slot encoding: blank slots, "G" records, zero-run compression, mirrored
// lines, and the worst-case sizes that bound every buffer involved.
#include <array>
#include <cstdint>

struct PassBuffer;
struct SwathState;

// The blank slot byte "Z".
constexpr uint8_t kBlankSlot = 0x5A;
// Bytes of a "G" record header: 47, then the data length low byte first.
constexpr uint32_t kRecordHeaderBytes = 3;

// Most bytes CompressZeroRuns writes for `n` source bytes. Only groups that
// start without zeros can be longer than the bytes they stand for, by their
// control byte, and such a group holds 7 literals unless it ends a run of
// literals: so the output never exceeds n + ceil(n / 7).
constexpr uint32_t MaxCompressedBytes(uint32_t n) { return n + (n + 6) / 7; }

// Most bytes one pass can store when its plane lines are `lineBytes` long:
// per nozzle row four "G" records of the worst case and one blank slot.
constexpr uint32_t MaxPassBytes(uint32_t nozzles, uint32_t lineBytes) {
  return nozzles * (4 * (kRecordHeaderBytes + MaxCompressedBytes(lineBytes)) + 1);
}

// Bytes up to and including the last non-zero byte; 0 for an all-zero line.
uint32_t InkedLength(const uint8_t* line, uint32_t length);

// Compresses `length` bytes of `source` into groups (control byte
// literals × 32 + zeros, then the literals) and returns the output length,
// at most MaxCompressedBytes(length). Nothing is written past the first
// MaxCompressedBytes(length) bytes of `destination`; bytes between the
// output length and that bound may change.
uint32_t CompressZeroRuns(uint8_t* destination, const uint8_t* source, uint32_t length);

// Mirroring tables: the bit reversal of a byte (1 bit per dot) and the
// reversal of the order of its four 2-bit fields (2 bits per dot).
extern const std::array<uint8_t, 256> kMirrorOneBit;
extern const std::array<uint8_t, 256> kMirrorTwoBit;

// Writes the line reversed dot by dot: byte j of the result is the
// mirrored source byte length - 1 - j.
void MirrorLine(uint8_t* destination, const uint8_t* source, uint32_t length, bool twoBitDots);

// Appends bytes to the pass storage. A pass never holds more than
// MaxPassBytes, which the storage is sized for; a record that would not fit
// stops the filter (FailInvariant) instead of overrunning the storage.
void AppendToPass(PassBuffer* pb, const uint8_t* bytes, uint32_t n);

// Appends the "G" record of one plane line (lineBytes of the swath), sent
// mirrored when the swath says so.
void EncodeSlot(PassBuffer* pb, const uint8_t* source, uint32_t length, SwathState* swath);
