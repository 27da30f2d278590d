/*
 * Turns the decoding of a stream into a printed listing, a printed fault report or a list of
 * faults for the caller. Each entry point passes the bytes to AnalyzeStream with a sink: one
 * prints items and faults as they arrive, the other stores faults up to a limit for use after
 * decoding. The sinks also count passes, which the closing summary line needs besides the
 * decoder's own summary. The two printing functions return 0 when that summary has no problems and
 * 1 otherwise.
 */
#include "unprint/report.h"

#include <cinttypes>

namespace unprint {
namespace {

constexpr size_t kPrintedFaults = 1000;

// The %llu and %llX formats need exactly this type, which uint64_t is not on every platform.
unsigned long long Off(uint64_t offset) { return static_cast<unsigned long long>(offset); }

const char* KindName(JobKind kind) {
  switch (kind) {
    case JobKind::kRaster: return "raster";
    case JobKind::kJpeg: return "JPEG";
    case JobKind::kUnknown: break;
  }
  return "unknown";
}

class ListingSink : public StreamSink {
 public:
  ListingSink(const uint8_t* data, size_t size, FILE* out, bool verbose)
      : data_(data), size_(size), out_(out) {
    describe = true;
    describeSlots = verbose;
  }

  void Item(uint64_t offset, uint64_t length, const std::string& text) override {
    char bytes[40];
    FormatBytes(offset, length, bytes, sizeof bytes);
    // Only a zero-length item can be a heading; the blank line before it sets pages apart in the
    // listing.
    const bool heading = length == 0 && text.compare(0, 5, "page ") == 0;
    std::fprintf(out_, "%s%08llX  %-26s %s\n", heading ? "\n" : "", Off(offset), bytes, text.c_str());
  }
  void Pass(const PageState&, const PassInfo&) override { ++passes; }
  void Problem(uint64_t offset, const std::string& message) override {
    std::fprintf(out_, "%08llX  !! %s\n", Off(offset), message.c_str());
  }

  uint64_t passes = 0;

 private:
  // Up to 8 bytes are shown in full, even if all zero. Of a longer run, ten zero bytes give "00
  // x10", and ten mixed bytes give the first six in hex and "...".
  void FormatBytes(uint64_t offset, uint64_t length, char* text, size_t capacity) const {
    text[0] = '\0';
    if (offset >= size_ || length == 0) return;
    // The check above keeps size_ - offset from wrapping, and comparing it with length avoids an
    // overflowing offset + length.
    const uint64_t available = size_ - offset < length ? size_ - offset : length;
    bool zeros = available > 8;
    for (uint64_t i = 0; zeros && i < available; ++i) zeros = data_[offset + i] == 0;
    if (zeros) {
      std::snprintf(text, capacity, "00 x%llu", Off(available));
      return;
    }
    size_t used = 0;
    const uint64_t shown = available > 8 ? 6 : available;
    // Each byte takes three characters plus the terminator, hence the margin of 4.
    for (uint64_t i = 0; i < shown && used + 4 < capacity; ++i) {
      used += static_cast<size_t>(
          std::snprintf(text + used, capacity - used, "%02X ", data_[offset + i]));
    }
    if (shown < available && used + 4 < capacity) std::snprintf(text + used, capacity - used, "...");
  }

  const uint8_t* data_;
  size_t size_;
  FILE* out_;
};

class FaultSink : public StreamSink {
 public:
  explicit FaultSink(size_t limit) : limit_(limit) {}
  void Pass(const PageState&, const PassInfo&) override { ++passes; }
  void Problem(uint64_t offset, const std::string& message) override {
    // Faults past the limit are dropped here, so the vector's size is not the total.
    if (faults.size() < limit_) faults.push_back({offset, message});
  }
  std::vector<Fault> faults;
  uint64_t passes = 0;

 private:
  size_t limit_;
};

void WriteSummary(FILE* out, const DecodeSummary& s, uint64_t passes) {
  std::fprintf(out, "%s job, %u page%s", KindName(s.kind), s.pages, s.pages == 1 ? "" : "s");
  if (s.kind == JobKind::kRaster) std::fprintf(out, ", %llu pass%s", Off(passes), passes == 1 ? "" : "es");
  std::fprintf(out, "%s%s: ", s.holdMode ? ", hold mode" : "", s.jobEnded ? "" : ", no job end");
  if (s.problems == 0) std::fprintf(out, "no faults\n");
  else std::fprintf(out, "%u fault%s\n", s.problems, s.problems == 1 ? "" : "s");
}

}  // namespace

int ListStream(const uint8_t* data, size_t size, FILE* out, bool verbose) {
  ListingSink sink(data, size, out, verbose);
  std::fprintf(out, "%-8s  %-26s %s\n", "offset", "bytes", "meaning");
  const DecodeSummary summary = AnalyzeStream(data, size, sink);
  std::fprintf(out, "\n");
  WriteSummary(out, summary, sink.passes);
  return summary.problems == 0 ? 0 : 1;
}

int CheckStream(const uint8_t* data, size_t size, FILE* out) {
  FaultSink sink(kPrintedFaults);
  const DecodeSummary summary = AnalyzeStream(data, size, sink);
  for (const Fault& f : sink.faults) {
    std::fprintf(out, "offset %llu (0x%llX): %s\n", Off(f.offset), Off(f.offset),
                 f.message.c_str());
  }
  // With 1200 problems counted and 1000 stored, this reports 200 more.
  if (summary.problems > sink.faults.size()) {
    std::fprintf(out, "... and %llu more faults\n", Off(summary.problems - sink.faults.size()));
  }
  WriteSummary(out, summary, sink.passes);
  return summary.problems == 0 ? 0 : 1;
}

// A caller can detect a cut list by comparing the summary's problem count with the size of the
// result.
std::vector<Fault> CollectFaults(const uint8_t* data, size_t size, DecodeSummary* summary,
                                 size_t limit) {
  FaultSink sink(limit);
  const DecodeSummary s = AnalyzeStream(data, size, sink);
  if (summary != nullptr) *summary = s;
  return sink.faults;
}

}  // namespace unprint
