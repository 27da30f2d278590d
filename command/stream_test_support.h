#pragma once
// Test helper: reads the band output part of a command stream back into
// feeds, print mode commands and passes, and expands "G" records, written
// independently of the encoder so that tests compare against the stream's
// meaning and a failure names the pass, row and plane.
#include <cstdint>
#include <string>
#include <vector>

struct DecodedSlot {
  int row;    // nozzle row
  int plane;  // 0 cyan, 1 magenta, 2 yellow, 3 black, -1 the always-blank slot
  bool blank;
  std::vector<uint8_t> data;  // expanded record data
};

struct DecodedPass {
  uint32_t position;  // paper feed sent before the pass, 1/24000 inch
  std::vector<DecodedSlot> slots;
};

struct DecodedStream {
  std::vector<uint32_t> feeds;         // every "F" distance, in order
  std::vector<uint8_t> printModeBytes; // parameters of "I" commands
  std::vector<DecodedPass> passes;
  uint32_t position = 0;               // total feed
  std::string error;                   // empty when the stream parsed
};

// Expands zero-run groups: control byte c stands for c % 32 zeros and then
// c / 32 literal bytes.
inline bool ExpandZeroRuns(const uint8_t* p, size_t n, std::vector<uint8_t>* out) {
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i++];
    out->insert(out->end(), c % 32, 0);
    const size_t lits = c / 32;
    if (i + lits > n) return false;
    out->insert(out->end(), p + i, p + i + lits);
    i += lits;
  }
  return true;
}

// `slotsPerPass` slots follow each pass header; `slotsPerRow` is 5 (cyan,
// magenta, yellow, blank, black) or 2 (blank, black).
inline DecodedStream DecodeBandStream(const std::vector<uint8_t>& s, int slotsPerPass,
                                      int slotsPerRow) {
  DecodedStream d;
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    d.error = why + " at byte " + std::to_string(i);
    return d;
  };
  while (i < s.size()) {
    const uint8_t b = s[i];
    if (b == 0x46) {
      if (i + 3 > s.size()) return fail("short feed");
      const uint32_t f = s[i + 1] | (s[i + 2] << 8);
      d.feeds.push_back(f);
      d.position += f;
      i += 3;
    } else if (b == 0x49) {
      if (i + 2 > s.size()) return fail("short print mode");
      d.printModeBytes.push_back(s[i + 1]);
      i += 2;
    } else if (b == 0x69) {
      if (i + 5 > s.size() || s[i + 1] != 0x76 || s[i + 2] != 0x54 || s[i + 3] != 0x32 ||
          s[i + 4] != 0x01) {
        return fail("bad pass header");
      }
      i += 5;
      DecodedPass pass{d.position, {}};
      for (int slot = 0; slot < slotsPerPass; ++slot) {
        if (i >= s.size()) return fail("pass ends after " + std::to_string(slot) + " slots");
        DecodedSlot ds{};
        ds.row = slot / slotsPerRow;
        const int k = slot % slotsPerRow;
        ds.plane = slotsPerRow == 2 ? (k == 1 ? 3 : -1) : (k == 3 ? -1 : k == 4 ? 3 : k);
        if (s[i] == 0x5A) {
          ds.blank = true;
          ++i;
        } else if (s[i] == 0x47) {
          if (i + 3 > s.size()) return fail("short record header");
          const size_t n = s[i + 1] | (s[i + 2] << 8);
          if (i + 3 + n > s.size()) return fail("short record");
          if (!ExpandZeroRuns(&s[i + 3], n, &ds.data)) return fail("bad zero-run group");
          i += 3 + n;
        } else {
          return fail("slot is neither Z nor G");
        }
        pass.slots.push_back(std::move(ds));
      }
      d.passes.push_back(std::move(pass));
    } else {
      return fail("unknown command byte " + std::to_string(b));
    }
  }
  return d;
}
