/*
 * Decodes a print job held in memory, command by command, and reports items, passes, records and
 * problems to a StreamSink. Run reads the job start, then loops over pages and the "t" commands
 * between them until the job end; a page is a fixed sequence of start commands followed by a
 * raster or a JPEG body. The methods share the cursor pos_, the summary and the state of the last
 * finished page. Deviations that leave the position clear are counted as problems and decoding
 * goes on, while a stop makes the parse methods return false up to Run. AnalyzeStream decodes
 * twice, first to learn the line length of the pages and then to report.
 */
#include "unprint/decoder.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace unprint {
namespace {

// In a member function the implicit object argument counts as the first, so the format of Say, its
// third written parameter, is number 4.
#define UNPRINT_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Text longer than 511 characters is cut, since vsnprintf writes at most the buffer size including
// the terminating zero.
std::string VFormat(const char* fmt, va_list ap) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, fmt, ap);
  return buffer;
}

double Inches(int64_t units) { return static_cast<double>(units) / kUnitsPerInch; }

// The type behind uint64_t differs between platforms; the cast makes it match the %llu of the
// messages.
unsigned long long Off(uint64_t offset) { return static_cast<unsigned long long>(offset); }

// What the decoder remembers of a finished page for the hold checks of the
// next one.
struct PageEndState {
  // False until a page has been decoded to its end; the other members mean nothing before that.
  bool exists = false;
  uint32_t index = 0;
  bool released = false;         // "t" within the page or right after it
  bool releasedInPage = false;   // "t" within the page (its tail was held)
  // Set together with released, and read only when released is true.
  uint64_t releaseOffset = 0;
  bool heldFormFeed = false;
  uint64_t formFeedOffset = 0;
};

// Keeps a pointer to the data and references to the sink and the options, so all three must
// outlive it. One object decodes one stream, because the cursor and the summary are not reset.
class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size, StreamSink& sink, const DecodeOptions& options)
      : data_(data), size_(size), sink_(sink), options_(options) {}

  DecodeSummary Run();

 private:
  using Step = bool (Decoder::*)(PageState&);

  // Relies on pos_ never exceeding size_, or the unsigned subtraction would wrap. Comparing the
  // remainder instead of pos_ + n also keeps a large n from overflowing the sum.
  bool Has(size_t n) const { return size_ - pos_ >= n; }
  // Does no bounds check: the caller must first have established with Has or LooksAt that byte k
  // is there.
  uint8_t Byte(size_t k) const { return data_[pos_ + k]; }
  // Little-endian: the bytes 34 12 give 0x1234.
  uint16_t Word(size_t k) const { return static_cast<uint16_t>(Byte(k) | Byte(k + 1) << 8); }
  // Takes an offset from the start of the data, unlike Byte and Word, which count from pos_. At
  // the end of the data the result is 0.
  size_t ZeroRun(size_t from) const {
    size_t i = from;
    while (i < size_ && data_[i] == 0) ++i;
    return i - from;
  }
  // Gives false when fewer bytes remain than are asked for, and leaves pos_ where it is.
  bool LooksAt(std::initializer_list<uint8_t> bytes) const {
    if (!Has(bytes.size())) return false;
    size_t k = 0;
    for (uint8_t b : bytes) {
      if (Byte(k++) != b) return false;
    }
    return true;
  }

  void Say(uint64_t offset, uint64_t length, const char* fmt, ...) UNPRINT_PRINTF(4, 5);
  void Problem(uint64_t offset, const char* fmt, ...) UNPRINT_PRINTF(3, 4);
  bool Stop(uint64_t offset, const char* fmt, ...) UNPRINT_PRINTF(3, 4);
  bool Truncated(const char* what, uint64_t start);
  bool Command(uint8_t code, size_t length, const char* name);

  bool ParseJobStart();
  bool ParseJobEnd();
  bool ParsePage();
  bool ParseRasterBody(PageState& page);
  bool ParsePass(PageState& page, int64_t feed, uint32_t feedCommands);
  bool ParseJpegBody(PageState& page);
  void EndFeedRun(PageState& page, bool beforePass);
  void CheckPageOrder(const PageState& page);
  void FinishJpeg(PageState& page, uint64_t endOffset);

  // Commands of the page start sequences.
  bool ModeSelect(PageState& page);
  bool CmdR(PageState& page);
  bool CmdI(PageState& page);
  bool CmdIJpeg(PageState& page);
  bool CmdM(PageState& page);
  bool CmdD(PageState& page);
  bool CmdThickness(PageState& page);
  bool CmdMedia(PageState& page);
  bool CmdP(PageState& page);
  bool CmdT(PageState& page);
  bool CmdSize(PageState& page);
  bool CmdMargins(PageState& page);
  bool Cmd2R(PageState& page);
  bool CmdSmallY(PageState& page);
  bool CmdY(PageState& page);
  bool CmdX(PageState& page);
  bool CmdZeros(PageState& page);
  bool CmdQ(PageState& page);
  bool CmdSmallP(PageState& page);
  bool CmdH(PageState& page);

  // The order here is the order the commands must have in the stream. ParsePage calls the steps
  // one after another; a step that succeeds leaves pos_ on the first byte of the next command, so
  // moving an entry changes the format that is accepted.
  static constexpr Step kRasterStart[] = {
      &Decoder::ModeSelect, &Decoder::CmdR,     &Decoder::CmdI,       &Decoder::CmdM,
      &Decoder::CmdD,       &Decoder::CmdThickness, &Decoder::CmdMedia, &Decoder::CmdP,
      &Decoder::CmdT,       &Decoder::CmdSize,  &Decoder::CmdMargins, &Decoder::Cmd2R,
      &Decoder::CmdSmallY,  &Decoder::CmdY,     &Decoder::CmdX,       &Decoder::CmdZeros,
  };
  // CmdR must stay ahead of CmdQ, which compares its argument with the resolution found there.
  // There is no head format or slot encoding here, since the image arrives as JPEG blocks and not
  // as passes of slots.
  static constexpr Step kJpegStart[] = {
      &Decoder::ModeSelect, &Decoder::CmdR,     &Decoder::CmdQ,       &Decoder::CmdSmallP,
      &Decoder::CmdIJpeg,   &Decoder::CmdD,     &Decoder::CmdThickness, &Decoder::CmdMedia,
      &Decoder::CmdT,       &Decoder::CmdSize,  &Decoder::CmdMargins, &Decoder::Cmd2R,
      &Decoder::CmdH,       &Decoder::CmdSmallY, &Decoder::CmdY,      &Decoder::CmdX,
  };

  const uint8_t* data_;
  size_t size_;
  // The next unread byte. It moves forward only, and only over bytes known to be present.
  size_t pos_ = 0;
  StreamSink& sink_;
  const DecodeOptions& options_;
  DecodeSummary summary_;
  // Replaced when a page has been decoded completely; a "t" between pages then updates it in Run.
  PageEndState previous_;
  // A run of consecutive "F" commands in a raster page.
  int64_t feedRun_ = 0;
  // Zero means that no run is open, and then feedRunStart_ has no meaning.
  uint32_t feedRunCommands_ = 0;
  uint64_t feedRunStart_ = 0;
  // Feed and "F" commands since the last pass of the page.
  int64_t feedSincePass_ = 0;
  // Unlike the run above, these two totals outlast an "I" or "t" between the feeds and the pass,
  // so the pass gets the whole distance.
  uint32_t feedCommandsSincePass_ = 0;
  uint64_t lastPassEnd_ = 0;
  // Chooses between two messages when slot data turns up outside a pass: one for surplus slots
  // directly after a complete pass, one for slots without a header.
  bool lastPassComplete_ = false;
};

// Returns before formatting when the sink wants no descriptions. A length of 0 marks a remark that
// covers no bytes of its own, such as the page title.
void Decoder::Say(uint64_t offset, uint64_t length, const char* fmt, ...) {
  if (!sink_.describe) return;
  va_list ap;
  va_start(ap, fmt);
  std::string text = VFormat(fmt, ap);
  va_end(ap);
  sink_.Item(offset, length, text);
}

// Reported whether or not the sink wants descriptions. The cursor stays put and decoding goes on,
// so the caller still has to step over the bytes.
void Decoder::Problem(uint64_t offset, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = VFormat(fmt, ap);
  va_end(ap);
  ++summary_.problems;
  sink_.Problem(offset, text);
}

// Ends decoding and returns false, so that a parse method can write "return Stop(...)". The stop
// counts as a problem too, and its offset goes into the summary.
bool Decoder::Stop(uint64_t offset, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = VFormat(fmt, ap);
  va_end(ap);
  ++summary_.problems;
  summary_.stopped = true;
  summary_.stopOffset = offset;
  sink_.Problem(offset, text);
  return false;
}

// Reported at the end of the data, where the next byte was needed; the start of the unfinished
// item is named in the text.
bool Decoder::Truncated(const char* what, uint64_t start) {
  return Stop(size_, "the stream ends inside %s, which starts at offset %llu", what, Off(start));
}

// Checks the code and that `length` bytes, the code itself included, are present. It does not
// advance pos_: the callers read their arguments relative to the command byte and step over it
// themselves.
bool Decoder::Command(uint8_t code, size_t length, const char* name) {
  if (!Has(1)) return Truncated("a page start", pos_);
  if (Byte(0) != code) {
    return Stop(pos_, "page start: \"%s\" (%02X) expected, found %02X", name, code, Byte(0));
  }
  if (!Has(length)) return Truncated(name, pos_);
  return true;
}

// ---- job start and end ------------------------------------------------------

bool Decoder::ParseJobStart() {
  // A wrong number of zeros is only a problem, because the first non-zero byte still shows where
  // the commands begin.
  const size_t zeros = ZeroRun(0);
  if (zeros != kJobZeroBytes) {
    Problem(0, "the job starts with %zu zero bytes, %zu expected", zeros, kJobZeroBytes);
  }
  if (zeros > 0) Say(0, zeros, "zero bytes x%zu: job start", zeros);
  pos_ = zeros;
  if (!Has(1)) return Truncated("the job start", 0);
  if (!LooksAt({kEsc, kModeSelectCode})) {
    return Stop(pos_, "job start: mode select (1B 7C) expected, found %02X", Byte(0));
  }
  if (!Has(5)) return Truncated("the mode select", pos_);
  const uint8_t mode = Byte(2);
  if ((mode != kModeRaster && mode != kModeJpeg) || Byte(3) != 0x00 || Byte(4) != 0x0B) {
    return Stop(pos_, "job start: mode select 1B 7C %02X %02X %02X is not 01 or 02 followed by 00 0B",
                mode, Byte(3), Byte(4));
  }
  // The job's kind is fixed here; ModeSelect compares the kind of the pages with it.
  summary_.kind = mode == kModeRaster ? JobKind::kRaster : JobKind::kJpeg;
  Say(pos_, 5, "mode select: %s printing", mode == kModeRaster ? "raster" : "JPEG");
  pos_ += 5;
  if (!Has(2)) return Truncated("the job start", 0);
  if (!LooksAt({kEsc, kResetCode})) {
    return Stop(pos_, "job start: reset (1B 40) expected, found %02X", Byte(0));
  }
  Say(pos_, 2, "reset");
  pos_ += 2;
  return true;
}

// Run has already seen the two reset bytes, so they are stepped over without another check.
bool Decoder::ParseJobEnd() {
  const uint64_t start = pos_;
  Say(pos_, 2, "reset: job end");
  pos_ += 2;
  const size_t zeros = ZeroRun(pos_);
  if (zeros > 0) Say(pos_, zeros, "zero bytes x%zu: job end", zeros);
  if (zeros != kJobZeroBytes) {
    // With too few zeros this points at the place where the next one should be, with too many at
    // the first surplus one.
    Problem(zeros < kJobZeroBytes ? pos_ + zeros : pos_ + kJobZeroBytes,
            "the job end has %zu zero bytes, %zu expected", zeros, kJobZeroBytes);
  }
  pos_ += zeros;
  summary_.jobEnded = true;
  // A "t" after or within the last page announced another page, but the job end came instead.
  if (previous_.exists && previous_.released) {
    Problem(previous_.releaseOffset,
            "\"t\" releases the held tail of page %u but no page follows (the last page's tail "
            "is sent at the job end without \"t\")",
            previous_.index + 1);
  }
  // All zeros have been consumed by now, so what remains starts with a non-zero byte. Run ends in
  // either case and does not look at the result.
  if (Has(1)) {
    return Stop(pos_, "%zu bytes follow the job end that began at offset %llu", size_ - pos_,
                Off(start));
  }
  return true;
}

// ---- page start commands -----------------------------------------------------

bool Decoder::ModeSelect(PageState& page) {
  const bool raster = page.setup.kind == PageKind::kRaster;
  if (!Has(5)) return Truncated("a page start", pos_);
  if (Byte(3) != 0x00 || Byte(4) != 0x0B) {
    return Stop(pos_, "page start: mode select 1B 7C %02X %02X %02X does not end in 00 0B", Byte(2),
                Byte(3), Byte(4));
  }
  if ((summary_.kind == JobKind::kRaster) != raster) {
    Problem(pos_, "a %s page in a %s job", raster ? "raster" : "JPEG",
            raster ? "JPEG" : "raster");
  }
  Say(pos_, 5, "mode select: %s page", raster ? "raster" : "JPEG");
  pos_ += 5;
  return true;
}

// An unknown pair leaves the resolution null and decoding goes on; the later uses of it, in CmdQ,
// ParsePage and EndFeedRun, test for null.
bool Decoder::CmdR(PageState& page) {
  if (!Command(kCmdR, 3, "R")) return false;
  page.setup.rA = Byte(1);
  page.setup.rB = Byte(2);
  page.setup.resolution = FindResolution(Byte(1), Byte(2));
  if (page.setup.resolution == nullptr) {
    Problem(pos_, "\"R\" %02X %02X names no resolution", Byte(1), Byte(2));
  } else {
    Say(pos_, 3, "R: resolution %s (line feed %u/24000 inch, %u dots per inch across)",
        page.setup.resolution->name, page.setup.resolution->feedUnit,
        page.setup.resolution->dotsPerInch);
  }
  pos_ += 3;
  return true;
}

// An unknown byte leaves the mode null. That stops the decoder at the first pass, unless a valid
// "I" in the page body sets the mode before it.
bool Decoder::CmdI(PageState& page) {
  if (!Command(kCmdI, 2, "I")) return false;
  page.setup.printMode = Byte(1);
  page.mode = FindPrintModeByte(Byte(1));
  if (page.mode == nullptr) Problem(pos_, "\"I\" %02X names no print mode", Byte(1));
  else Say(pos_, 2, "I: print mode %s", page.mode->name);
  pos_ += 2;
  return true;
}

// The argument is the ASCII digit, so "I1" is the byte 31 hex after the code and not 01.
bool Decoder::CmdIJpeg(PageState& page) {
  if (!Command(kCmdI, 2, "I0/I1")) return false;
  page.setup.printMode = Byte(1);
  if (Byte(1) == '1') Say(pos_, 2, "I1: colour image");
  else if (Byte(1) == '0') Say(pos_, 2, "I0: monochrome image");
  else Problem(pos_, "\"I\" %02X on a JPEG page (\"I0\" or \"I1\" expected)", Byte(1));
  pos_ += 2;
  return true;
}

// The value is checked but not kept: ParsePass expands the records as zero runs whatever stands
// here.
bool Decoder::CmdM(PageState&) {
  if (!Command(kCmdM, 2, "M")) return false;
  if (Byte(1) != kSlotEncodingZeroRuns) Problem(pos_, "\"M\" %02X: unknown slot encoding", Byte(1));
  else Say(pos_, 2, "M: slot records are zero-run compressed");
  pos_ += 2;
  return true;
}

bool Decoder::CmdD(PageState& page) {
  if (!Command(kCmdD, 2, "D")) return false;
  page.setup.direction = Byte(1);
  if (Byte(1) == 0xFF) Say(pos_, 2, "D: unidirectional printing");
  else if (Byte(1) == 0x00) Say(pos_, 2, "D: bidirectional printing");
  else Problem(pos_, "\"D\" %02X: FF or 00 expected", Byte(1));
  pos_ += 2;
  return true;
}

// Paper thickness and media share the code "N" and are told apart by the second byte. Another
// second byte stops the decoder, since the commands are then not in the expected order.
bool Decoder::CmdThickness(PageState& page) {
  if (!Command(kCmdN, 3, "N 04")) return false;
  if (Byte(1) != 0x04) return Stop(pos_, "page start: \"N\" 04 expected, found \"N\" %02X", Byte(1));
  page.setup.thickness = Byte(2);
  if (Byte(2) == 0) Say(pos_, 3, "N 04: regular paper");
  else if (Byte(2) == 2) Say(pos_, 3, "N 04: thick paper");
  else Problem(pos_, "\"N\" 04 %02X: paper thickness 0 or 2 expected", Byte(2));
  pos_ += 3;
  return true;
}

bool Decoder::CmdMedia(PageState& page) {
  if (!Command(kCmdN, 3, "N 05")) return false;
  if (Byte(1) != 0x05) return Stop(pos_, "page start: \"N\" 05 expected, found \"N\" %02X", Byte(1));
  page.setup.media = Byte(2);
  const char* name = MediaName(Byte(2));
  if (name == nullptr) Problem(pos_, "\"N\" 05 %02X names no media", Byte(2));
  else Say(pos_, 3, "N 05: media %s", name);
  pos_ += 3;
  return true;
}

// When no head format is found the page start still decodes, but ParsePass stops at the first
// pass, because it needs the nozzle count to know how many slots follow.
bool Decoder::CmdP(PageState& page) {
  if (!Command(kCmdP, 4, "P")) return false;
  page.setup.pX = Byte(2);
  page.setup.pY = Byte(3);
  page.setup.head = Byte(1) == 0x80 ? FindHeadFormat(Byte(2), Byte(3)) : nullptr;
  if (page.setup.head == nullptr) {
    Problem(pos_, "\"P\" %02X %02X %02X names no head format", Byte(1), Byte(2), Byte(3));
  } else {
    Say(pos_, 4, "P: passes of %u nozzle rows", page.setup.head->nozzles);
  }
  pos_ += 4;
  return true;
}

bool Decoder::CmdT(PageState& page) {
  if (!Command(kCmdT, 2, "T")) return false;
  page.setup.feedCode = Byte(1);
  const uint8_t v = Byte(1);
  if (v == 1 || v == 2 || v == 3 || v == 0xFF) Say(pos_, 2, "T: paper feed code %02X", v);
  else Problem(pos_, "\"T\" %02X: paper feed code 01, 02, 03 or FF expected", v);
  pos_ += 2;
  return true;
}

bool Decoder::CmdSize(PageState& page) {
  if (!Command(kCmdSmallS, 2, "s")) return false;
  if (Byte(1) != 0xFF) {
    page.setup.paperId = Byte(1);
    const char* name = PaperName(Byte(1));
    if (name == nullptr) Problem(pos_, "\"s\" %02X names no paper size", Byte(1));
    else Say(pos_, 2, "s: paper %s", name);
    pos_ += 2;
    return true;
  }
  // 73 FF is either complete (paper sizes without an id) or followed by the
  // paper width (custom sizes). The margins command "S" and then "2R" or "y"
  // follow; whichever reading puts them in place is taken.
  auto fits = [this](size_t sizeLength) {
    // The margins command takes 9 bytes, so the command after it starts at sizeLength + 9: offset
    // 11 for the short form and 13 for the long one.
    const size_t s = sizeLength, next = sizeLength + 9;
    return Has(next + 1) && Byte(s) == kCmdS && (Byte(next) == kCmd2 || Byte(next) == kCmdSmallY);
  };
  // A byte equal to "S" at offset 2 is not proof of the short form, as it may be the low byte of a
  // width. The long form wins when both fit. When neither fits, for example because the data ends
  // early, an "S" at offset 2 decides for the short form and anything else for the long one.
  const bool custom = fits(4) || (!fits(2) && !(Has(3) && Byte(2) == kCmdS));
  if (custom) {
    if (!Has(4)) return Truncated("the \"s\" command", pos_);
    page.setup.customWidth = true;
    page.setup.widthNinetieths = Word(2);
    Say(pos_, 4, "s: custom paper %u/90 inch wide (%.2f inch)", Word(2), Word(2) / 90.0);
    pos_ += 4;
  } else {
    Say(pos_, 2, "s: paper size without an id");
    pos_ += 2;
  }
  return true;
}

bool Decoder::CmdMargins(PageState& page) {
  if (!Command(kCmdS, 9, "S")) return false;
  uint16_t* m = page.setup.margins;
  // The four words lie at offsets 1, 3, 5 and 7, in the order top, bottom, left, right.
  for (int i = 0; i < 4; ++i) m[i] = Word(1 + 2 * i);
  // Without mirroring the left and right margins are the two halves of the
  // horizontal margin, so they differ by at most 1.
  const int diff = static_cast<int16_t>(m[3]) - static_cast<int16_t>(m[2]);
  // Left 50 and right 51 differ by 1 and count as not mirrored; left 50 and right 80 differ by 30,
  // and left 51 and right 50 by -1, so both count as mirrored. The words are read as signed
  // because the left margin may be negative.
  page.setup.mirrorDetected = diff < 0 || diff > 1;
  Say(pos_, 9, "S: margins (1/600 inch) top %u, bottom %u, left %d, right %u; %s", m[0], m[1],
      static_cast<int16_t>(m[2]), m[3],
      page.setup.mirrorDetected
          ? "lines sent mirrored (mirror or reverse printing: the left margin is corrected)"
          : "mirroring cannot be told from the stream; rendered as sent");
  pos_ += 9;
  return true;
}

// The one optional step: when the command is absent it succeeds without moving pos_, and the next
// step then examines the same byte. At the end of the data it also succeeds and leaves the
// truncation to that step.
bool Decoder::Cmd2R(PageState& page) {
  if (!Has(1) || Byte(0) != kCmd2) return true;  // sent only for page sets
  if (!Has(3)) return Truncated("the \"2R\" command", pos_);
  if (Byte(1) != kCmdR) return Stop(pos_, "page start: \"2R\" expected, found 32 %02X", Byte(1));
  page.setup.pageSet = Byte(2);
  if (Byte(2) == 3) Say(pos_, 3, "2R: odd side of a page set");
  else if (Byte(2) == 4) Say(pos_, 3, "2R: even side of a page set");
  else Problem(pos_, "\"2R\" %02X: 03 or 04 expected", Byte(2));
  pos_ += 3;
  return true;
}

bool Decoder::CmdSmallY(PageState& page) {
  if (!Command(kCmdSmallY, 2, "y")) return false;
  page.setup.specialSize = Byte(1);
  if (Byte(1) > 1) Problem(pos_, "\"y\" %02X: 00 or 01 expected", Byte(1));
  else Say(pos_, 2, "y: %s", Byte(1) ? "special paper size" : "standard paper size");
  pos_ += 2;
  return true;
}

bool Decoder::CmdY(PageState&) {
  if (!Command(kCmdY, 3, "Y")) return false;
  if (Byte(1) != 0 || Byte(2) != 0) Problem(pos_, "\"Y\" %02X %02X: 00 00 expected", Byte(1), Byte(2));
  else Say(pos_, 3, "Y");
  pos_ += 3;
  return true;
}

bool Decoder::CmdX(PageState&) {
  if (!Command(kCmdX, 3, "X")) return false;
  if (Byte(1) != 0 || Byte(2) != 0) Problem(pos_, "\"X\" %02X %02X: 00 00 expected", Byte(1), Byte(2));
  else Say(pos_, 3, "X");
  pos_ += 3;
  return true;
}

// Takes the whole run of zeros whatever its length and does not fail, so the page body begins at
// the first non-zero byte.
bool Decoder::CmdZeros(PageState&) {
  const size_t zeros = ZeroRun(pos_);
  if (zeros != kPageZeroBytes) {
    Problem(pos_, "the raster page start ends with %zu zero bytes, %zu expected", zeros,
            kPageZeroBytes);
  }
  if (zeros > 0) Say(pos_, zeros, "zero bytes x%zu: end of the page start", zeros);
  pos_ += zeros;
  return true;
}

bool Decoder::CmdQ(PageState& page) {
  if (!Command(kCmdQ, 3, "q")) return false;
  page.setup.qA = Byte(1);
  page.setup.qB = Byte(2);
  const Resolution* r = page.setup.resolution;
  // Both bytes must be equal and within 0..2. The comparison with the resolution is skipped when
  // "R" named none, so that one wrong command is not reported twice.
  if (Byte(1) != Byte(2) || Byte(1) > 2 || (r != nullptr && Byte(1) != r->jpegQ)) {
    Problem(pos_, "\"q\" %02X %02X does not fit the resolution of the page", Byte(1), Byte(2));
  } else {
    Say(pos_, 3, "q: JPEG resolution class %u", Byte(1));
  }
  pos_ += 3;
  return true;
}

// This is the announced size; FinishJpeg compares it with the size found in the image itself.
bool Decoder::CmdSmallP(PageState& page) {
  if (!Command(kCmdSmallP, 5, "p")) return false;
  page.setup.jpegWidth = Word(1);
  page.setup.jpegHeight = Word(3);
  Say(pos_, 5, "p: image %u x %u pixels", Word(1), Word(3));
  pos_ += 5;
  return true;
}

bool Decoder::CmdH(PageState& page) {
  if (!Command(kCmdH, 2, "h")) return false;
  const uint8_t f = Byte(1);
  // The three bits are independent: 05 means slow drying, natural colour and colour matching off.
  page.setup.jpegFlags = f;
  if (f > 7) {
    Problem(pos_, "\"h\" %02X: only bits 01, 02 and 04 are defined", f);
  } else {
    Say(pos_, 2, "h: %s, %s colour, colour matching %s", (f & 1) ? "slow drying" : "normal drying",
        (f & 2) ? "vivid" : "natural", (f & 4) ? "off" : "on");
  }
  pos_ += 2;
  return true;
}

// ---- pages -------------------------------------------------------------------

void Decoder::CheckPageOrder(const PageState& page) {
  if (!previous_.exists) return;
  if (!summary_.holdMode) return;
  if (!previous_.released) {
    Problem(page.setup.offset,
            "page %u starts without \"t\": the held tail of page %u must be released first",
            page.index + 1, previous_.index + 1);
  } else if (previous_.heldFormFeed && !previous_.releasedInPage) {
    Problem(previous_.formFeedOffset,
            "the held form feed (0C 00) of page %u comes before the \"t\" that releases it",
            previous_.index + 1);
  }
}

bool Decoder::ParsePage() {
  PageState page;
  page.index = summary_.pages;
  page.setup.offset = pos_;
  if (!Has(3)) return Truncated("a page start", pos_);
  page.setup.kind = Byte(2) == kModeJpeg ? PageKind::kJpeg : PageKind::kRaster;
  if (Byte(2) != kModeRaster && Byte(2) != kModeJpeg) {
    return Stop(pos_, "page start: mode select 1B 7C %02X: 01 or 02 expected", Byte(2));
  }
  // Counted as soon as the kind is valid, so a page that later breaks off is included in the
  // summary.
  ++summary_.pages;
  // Uses the line length learnt in an earlier decoding, if there is one for this page. When it is
  // 0, ParsePass takes the length from the first record that expands without a fault.
  if (options_.pageLineBytes != nullptr && page.index < options_.pageLineBytes->size()) {
    page.lineBytes = (*options_.pageLineBytes)[page.index];
  }
  Say(pos_, 0, "page %u: %s page", page.index + 1,
      page.setup.kind == PageKind::kRaster ? "raster" : "JPEG");
  const bool raster = page.setup.kind == PageKind::kRaster;
  if (raster) {
    for (Step step : kRasterStart) {
      if (!(this->*step)(page)) return false;
    }
  } else {
    for (Step step : kJpegStart) {
      if (!(this->*step)(page)) return false;
    }
  }
  if (page.index == 0) {
    const Resolution* r = page.setup.resolution;
    // Decided once, by the first page, and kept for the whole job. It takes a raster page, a feed
    // unit of 160/24000 inch (1/150 inch) and a paper with an id that is a hold paper; the test
    // for a negative id comes before the cast to a byte.
    summary_.holdMode = raster && r != nullptr && r->feedUnit == 160 && page.setup.paperId >= 0 &&
                        IsHoldPaper(static_cast<uint8_t>(page.setup.paperId));
    if (summary_.holdMode) {
      Say(pos_, 0, "hold mode: the tail of every page is held until the next page starts");
    }
  }
  CheckPageOrder(page);
  if (previous_.exists && previous_.released && !previous_.releasedInPage) {
    Say(page.setup.offset, 0, "(page %u held nothing)", previous_.index + 1);
  }
  // Sent after the start commands, so the sink sees the finished setup. A page that fails before
  // this point produces neither PageStart nor PageEnd.
  sink_.PageStart(page);
  const bool ok = raster ? ParseRasterBody(page) : ParseJpegBody(page);
  // PageEnd is sent for a broken page as well, so that a sink can close what it opened in
  // PageStart; `complete` is not set for it.
  if (!ok) {
    sink_.PageEnd(page);
    return false;
  }
  page.complete = true;
  page.endOffset = pos_;
  previous_ = PageEndState{};
  previous_.exists = true;
  previous_.index = page.index;
  previous_.released = page.released;
  // Both flags start from the same value. A "t" that follows the page sets just `released` in Run,
  // and that difference tells the two cases apart later.
  previous_.releasedInPage = page.released;
  previous_.releaseOffset = page.releaseOffset;
  previous_.heldFormFeed = page.heldFormFeed;
  // The cursor stands just behind the form feed, which is two bytes long when held and one
  // otherwise. The value is read only for a held form feed.
  previous_.formFeedOffset = pos_ - (page.heldFormFeed ? 2 : 1);
  sink_.PageEnd(page);
  return true;
}

// Closes the open run of "F" commands, if there is one. Before a pass no item is written, because
// the line for the pass states the feed itself.
void Decoder::EndFeedRun(PageState& page, bool beforePass) {
  if (feedRunCommands_ == 0) return;
  const Resolution* r = page.setup.resolution;
  // The sum of the run is tested, not the single commands: with a unit of 160, feeds of 100 and
  // 220 make 320, which is two lines, while 100 alone would be reported.
  if (r != nullptr && feedRun_ % r->feedUnit != 0) {
    Problem(feedRunStart_, "a paper feed of %lld units is not a whole number of lines (%u units)",
            static_cast<long long>(feedRun_), r->feedUnit);
  }
  if (!beforePass) {
    Say(feedRunStart_, pos_ - feedRunStart_,
        "F x%u: paper feed %lld units (%.4f inch) of passes without ink; paper at %.4f inch",
        feedRunCommands_, static_cast<long long>(feedRun_), Inches(feedRun_),
        Inches(page.position));
  }
  feedRun_ = 0;
  feedRunCommands_ = 0;
}

bool Decoder::ParseRasterBody(PageState& page) {
  feedRun_ = 0;
  feedRunCommands_ = 0;
  feedSincePass_ = 0;
  feedCommandsSincePass_ = 0;
  lastPassComplete_ = false;
  // The mode of the page start is kept because page.mode may change below, and the planes of a
  // line are compared with this one.
  const PrintModeByte* startMode = page.mode;
  char what[96];
  for (;;) {
    if (!Has(1)) {
      std::snprintf(what, sizeof what, "page %u", page.index + 1);
      return Truncated(what, page.setup.offset);
    }
    const uint8_t b = Byte(0);
    if (b == kCmdFeed) {
      if (!Has(3)) return Truncated("an \"F\" command", pos_);
      if (feedRunCommands_ == 0) feedRunStart_ = pos_;
      feedRun_ += Word(1);
      ++feedRunCommands_;
      feedSincePass_ += Word(1);
      ++feedCommandsSincePass_;
      // The distance is an unsigned word, so the paper position cannot go backwards.
      page.position += Word(1);
      lastPassComplete_ = false;
      pos_ += 3;
      continue;
    }
    const bool passHeader = b == kPassHeader[0];
    // Reached for any byte other than "F", so that a run is closed before the next command is
    // handled.
    EndFeedRun(page, passHeader);
    if (passHeader) {
      if (!Has(5)) return Truncated("a pass header", pos_);
      if (!LooksAt({kPassHeader[0], kPassHeader[1], kPassHeader[2], kPassHeader[3],
                    kPassHeader[4]})) {
        return Stop(pos_, "malformed pass header %02X %02X %02X %02X %02X", Byte(0), Byte(1),
                    Byte(2), Byte(3), Byte(4));
      }
      // Passes the totals since the last pass rather than those of the run just closed: F, I, F
      // and then a pass header count as two feeds.
      if (!ParsePass(page, feedSincePass_, feedCommandsSincePass_)) return false;
      feedSincePass_ = 0;
      feedCommandsSincePass_ = 0;
      continue;
    }
    // Stays true only if slot data follows the pass directly; any other command in between clears
    // it.
    lastPassComplete_ = lastPassComplete_ && (b == kCmdBlank || b == kCmdRecord);
    switch (b) {
      case kCmdI: {
        if (!Has(2)) return Truncated("an \"I\" command", pos_);
        const PrintModeByte* mode = FindPrintModeByte(Byte(1));
        if (mode == nullptr) {
          Problem(pos_, "\"I\" %02X names no print mode", Byte(1));
        } else {
          // A page may change its print mode, but not the number of slots in a row. The new mode
          // is adopted even when this is reported, since the slots of the next pass are counted
          // with it.
          if (startMode != nullptr && mode->slotsPerRow != startMode->slotsPerRow) {
            Problem(pos_, "\"I\" %02X changes the planes of a line within the page", Byte(1));
          }
          page.mode = mode;
          Say(pos_, 2, "I: print mode %s", mode->name);
        }
        pos_ += 2;
        break;
      }
      case kFormFeed: {
        // Between pages Run accepts only 1B or "t", so a 00 after the form feed can be read as
        // part of it. Has(2) covers a form feed that is the last byte of the data.
        page.heldFormFeed = Has(2) && Byte(1) == 0x00;
        const size_t length = page.heldFormFeed ? 2 : 1;
        if (page.heldFormFeed && !summary_.holdMode) {
          Problem(pos_, "held form feed (0C 00) in a job that does not hold page tails");
        }
        if (page.released && !page.heldFormFeed) {
          Problem(pos_, "form feed after \"t\" is not held (0C 00 expected)");
        }
        Say(pos_, length, "form feed%s: end of page %u (%u passes, %llu bytes of slot records, "
            "paper fed %.4f inch)",
            page.heldFormFeed ? " (held)" : "", page.index + 1, page.passes,
            static_cast<unsigned long long>(page.recordBytes), Inches(page.position));
        pos_ += length;
        return true;
      }
      case kCmdRelease:
        if (!summary_.holdMode) {
          Problem(pos_, "\"t\" in a job that does not hold page tails");
        } else if (page.released) {
          Problem(pos_, "second \"t\" within page %u", page.index + 1);
        }
        // From here on the passes of the page are marked as held, and the form feed that ends it
        // must be the held form. The flag is set after a problem too, so decoding continues in the
        // same way.
        page.released = true;
        page.releaseOffset = pos_;
        Say(pos_, 1, "t: the next page starts; the held tail of page %u follows", page.index + 1);
        ++pos_;
        break;
      case kCmdBlank:
      case kCmdRecord:
        if (lastPassComplete_) {
          return Stop(pos_, "slot data after a complete pass (the pass that ends at offset %llu "
                      "has all its slots)", Off(lastPassEnd_));
        }
        return Stop(pos_, "slot data without a pass header");
      default:
        return Stop(pos_, "unexpected byte %02X in raster page %u", b, page.index + 1);
    }
  }
}

// Nothing in the stream tells how long a pass is: it ends when nozzles x slots per row have been
// read, a blank slot taking one byte and a record its header and data. The head format and the
// print mode must therefore be known before the first slot is read.
bool Decoder::ParsePass(PageState& page, int64_t feed, uint32_t feedCommands) {
  PassInfo pass;
  pass.number = page.passes;
  pass.headerOffset = pos_;
  pass.position = page.position;
  pass.feed = feed;
  pass.feedCommands = feedCommands;
  pass.held = page.released;
  if (feedCommands == 0) Problem(pos_, "pass without a paper feed (\"F\") before it");
  if (page.setup.head == nullptr) {
    return Stop(pos_, "the slots of this pass cannot be counted: the page's \"P\" names no head "
                "format");
  }
  if (page.mode == nullptr) {
    return Stop(pos_, "the slots of this pass cannot be counted: no valid \"I\" names the planes "
                "of a line");
  }
  pass.nozzles = page.setup.head->nozzles;
  pass.slotsPerRow = page.mode->slotsPerRow;
  pass.bitsPerDot = page.mode->bitsPerDot;
  const uint32_t total = pass.nozzles * pass.slotsPerRow;
  if (sink_.describeSlots) {
    Say(pos_, sizeof kPassHeader, "pass %u%s header: paper at %.4f inch", pass.number + 1,
        pass.held ? " (held)" : "", Inches(pass.position));
  }
  pos_ += sizeof kPassHeader;
  pass.dataOffset = pos_;
  for (uint32_t slot = 0; slot < total; ++slot) {
    // Slots run row by row: with 4 slots per row, slot 9 is slot 1 of row 2.
    const uint32_t row = slot / pass.slotsPerRow;
    const Ink ink = SlotInk(slot % pass.slotsPerRow, pass.slotsPerRow);
    if (!Has(1)) {
      char what[96];
      std::snprintf(what, sizeof what, "pass %u of page %u (after %u of its %u slots)",
                    pass.number + 1, page.index + 1, slot, total);
      return Truncated(what, pass.headerOffset);
    }
    const uint8_t b = Byte(0);
    // Blank slots are stepped over without telling the sink.
    if (b == kCmdBlank) {
      ++pos_;
      continue;
    }
    // Once a slot is missing, the row and ink of what follows are unknown, so this stops instead
    // of counting a problem.
    if (b != kCmdRecord) {
      return Stop(pos_, "the pass at offset %llu ends after %u of its %u slots (%u nozzle rows x "
                  "%u); found %02X where slot %u (row %u, %s) should be",
                  Off(pass.headerOffset), slot, total, pass.nozzles, pass.slotsPerRow, b, slot,
                  row, InkName(ink));
    }
    if (!Has(3)) return Truncated("a \"G\" record", pos_);
    RecordInfo rec;
    rec.offset = pos_;
    rec.slot = slot;
    rec.row = row;
    rec.ink = ink;
    rec.dataBytes = Word(1);
    // The whole record must be present before it is expanded, so that the expansion reads within
    // the data.
    if (!Has(3 + size_t{rec.dataBytes})) {
      char what[96];
      std::snprintf(what, sizeof what, "the \"G\" record of %u data bytes (row %u, %s)",
                    rec.dataBytes, row, InkName(ink));
      return Truncated(what, pos_);
    }
    // Expanded for its length and faults alone, so no output buffer is given. A fault does not
    // stop the pass: the data length in the header still shows where the next slot starts.
    rec.expanded = ExpandZeroRuns(data_ + pos_ + 3, rec.dataBytes, nullptr, kMaxLineBytes);
    if (rec.expanded.fault == ZeroRunFault::kLiteralsPastEnd) {
      Problem(pos_, "the \"G\" record (row %u, %s): the group at offset %llu announces more "
              "literal bytes than the record holds",
              row, InkName(ink), Off(pos_ + 3 + rec.expanded.faultAt));
    } else if (rec.expanded.fault == ZeroRunFault::kTooLong) {
      Problem(pos_, "the \"G\" record (row %u, %s) expands to more than %u bytes", row,
              InkName(ink), kMaxLineBytes);
    } else {
      // If no length was learnt beforehand, the first record without a fault sets it for the page
      // and the later ones are compared with it.
      if (page.lineBytes == 0) page.lineBytes = rec.expanded.length;
      if (rec.expanded.length != page.lineBytes) {
        Problem(pos_, "the \"G\" record (row %u, %s) expands to %u bytes; the lines of page %u "
                "are %u bytes",
                row, InkName(ink), rec.expanded.length, page.index + 1, page.lineBytes);
      }
    }
    // A record in a blank slot has no ink to be counted under, but it is included in the totals
    // below.
    if (ink == kInkBlank) {
      Problem(pos_, "the \"G\" record in slot %u of row %u, which is always blank", slot, row);
    } else {
      ++pass.recordsPerInk[ink];
    }
    ++pass.records;
    // The 3 is the record's header: the code byte and the two length bytes.
    pass.recordBytes += 3 + rec.dataBytes;
    // A negative firstRow means no record so far. Rows only increase in this loop, so the last one
    // written is the highest.
    if (pass.firstRow < 0) pass.firstRow = static_cast<int32_t>(row);
    pass.lastRow = static_cast<int32_t>(row);
    // Sent at once, before the pass is known to be complete, and for records with a fault as well.
    // A sink may therefore receive records of a pass for which no Pass call follows.
    sink_.Record(page, pass, rec);
    if (sink_.describeSlots) {
      Say(pos_, 3 + size_t{rec.dataBytes}, "  G: row %u %s, %u bytes -> %u", row, InkName(ink),
          rec.dataBytes, rec.expanded.length);
    }
    pos_ += 3 + size_t{rec.dataBytes};
  }
  pass.slots = total;
  pass.endOffset = pos_;
  lastPassEnd_ = pos_;
  // Reached only with all slots read; a pass that breaks off is not added to the page's totals.
  lastPassComplete_ = true;
  ++page.passes;
  page.records += pass.records;
  page.recordBytes += pass.recordBytes;
  sink_.Pass(page, pass);
  if (pass.firstRow >= 0) {
    Say(pass.headerOffset, pos_ - pass.headerOffset,
        "pass %u%s: feed %lld (%u F), paper at %.4f inch; %u slots, %u G (%llu bytes: C %u M %u "
        "Y %u K %u), rows %d-%d",
        pass.number + 1, pass.held ? " (held)" : "", static_cast<long long>(pass.feed),
        pass.feedCommands, Inches(pass.position), total, pass.records,
        static_cast<unsigned long long>(pass.recordBytes), pass.recordsPerInk[kCyan],
        pass.recordsPerInk[kMagenta], pass.recordsPerInk[kYellow], pass.recordsPerInk[kBlack],
        pass.firstRow, pass.lastRow);
  } else {
    Say(pass.headerOffset, pos_ - pass.headerOffset,
        "pass %u%s: feed %lld (%u F), paper at %.4f inch; %u slots, all blank",
        pass.number + 1, pass.held ? " (held)" : "", static_cast<long long>(pass.feed),
        pass.feedCommands, Inches(pass.position), total);
  }
  return true;
}

void Decoder::FinishJpeg(PageState& page, uint64_t endOffset) {
  const JpegScan& scan = page.jpeg;
  // A scan that failed has its own fault offset. Otherwise the image is merely incomplete, and the
  // fault is placed at the block that ends the page.
  if (const char* fault = JpegScanFinish(scan)) {
    Problem(scan.state == JpegScan::State::kFailed ? scan.faultOffset : endOffset,
            "JPEG image of page %u: %s", page.index + 1, fault);
  } else if (!scan.baseline) {
    Problem(endOffset, "JPEG image of page %u is not a baseline JPEG", page.index + 1);
  }
  // The sizes can be compared only if the frame was found. This is independent of the check above,
  // so a broken image may give two problems.
  if (scan.sawFrame &&
      (scan.width != page.setup.jpegWidth || scan.height != page.setup.jpegHeight)) {
    Problem(endOffset, "JPEG image of page %u is %u x %u pixels; \"p\" announced %u x %u",
            page.index + 1, scan.width, scan.height, page.setup.jpegWidth, page.setup.jpegHeight);
  }
}

// A block here has a header of 4 bytes, the code, the length and a flag, one more than the records
// of a raster pass. Blocks may divide the JPEG data anywhere, as the scan state in the page
// carries over from one to the next.
bool Decoder::ParseJpegBody(PageState& page) {
  uint64_t runStart = pos_;
  uint32_t largest = 0;
  for (;;) {
    if (!Has(1)) {
      char what[64];
      std::snprintf(what, sizeof what, "JPEG page %u", page.index + 1);
      return Truncated(what, page.setup.offset);
    }
    if (Byte(0) != kCmdRecord) {
      return Stop(pos_, "JPEG page %u: \"G\" data block expected, found %02X", page.index + 1,
                  Byte(0));
    }
    if (!Has(4)) return Truncated("a JPEG data block header", pos_);
    const uint16_t n = Word(1);
    const uint8_t flag = Byte(3);
    // Length and flag both have to match: an empty block with the data flag is consumed like any
    // other, and a block with data and the end flag is reported and still taken as data.
    if (n == 0 && flag == kJpegPageEnd) {
      if (page.jpegBlocks > 0) {
        Say(runStart, pos_ - runStart, "G x%u: JPEG data, %llu bytes in blocks of up to %u bytes",
            page.jpegBlocks, static_cast<unsigned long long>(page.jpegBytes), largest);
      }
      const JpegScan& s = page.jpeg;
      if (s.sawFrame) {
        Say(pos_, 0, "JPEG image: %u x %u pixels, %u components%s", s.width,
            s.height, s.components, s.baseline ? ", baseline" : "");
      }
      Say(pos_, 4, "G 00 00 FF: end of JPEG page %u", page.index + 1);
      FinishJpeg(page, pos_);
      pos_ += 4;
      return true;
    }
    if (flag != kJpegBlockData) {
      Problem(pos_, "JPEG data block with flag %02X (00 expected)", flag);
    }
    // Neither a wrong flag nor too large a block stops the decoder, because the length still leads
    // to the next header.
    if (n > kMaxJpegBlock) {
      Problem(pos_, "JPEG data block of %u bytes (at most %u)", n, kMaxJpegBlock);
    }
    if (!Has(4 + size_t{n})) return Truncated("a JPEG data block", pos_);
    if (page.jpegBlocks == 0) runStart = pos_;
    // The last argument is the block's offset in the stream, which lets a fault in the image be
    // reported as a stream offset.
    JpegScanFeed(page.jpeg, data_ + pos_ + 4, n, pos_ + 4);
    sink_.JpegBlock(page, pos_ + 4, n);
    if (sink_.describeSlots) Say(pos_, 4 + size_t{n}, "  G: %u bytes of JPEG data", n);
    ++page.jpegBlocks;
    page.jpegBytes += n;
    if (n > largest) largest = n;
    pos_ += 4 + size_t{n};
  }
}

// Returns the summary on all paths; whether decoding broke off or reached the job end is recorded
// there. The second byte after 1B separates a page from the job end.
DecodeSummary Decoder::Run() {
  if (!ParseJobStart()) return summary_;
  for (;;) {
    if (!Has(1)) {
      Stop(size_, "the stream ends without the job end (1B 40 and %zu zero bytes)",
           kJobZeroBytes);
      return summary_;
    }
    if (LooksAt({kEsc, kModeSelectCode})) {
      if (!ParsePage()) return summary_;
    } else if (LooksAt({kEsc, kResetCode})) {
      ParseJobEnd();
      return summary_;
    } else if (Byte(0) == kCmdRelease) {
      if (!summary_.holdMode) {
        Problem(pos_, "\"t\" in a job that does not hold page tails");
      } else if (!previous_.exists) {
        Problem(pos_, "\"t\" before the first page");
      } else if (previous_.released) {
        Problem(pos_, "second \"t\" after page %u", previous_.index + 1);
      }
      // Marks the finished page as released without touching releasedInPage, by which
      // CheckPageOrder recognises a "t" that came too late for a held form feed. It is set after a
      // reported problem too, so the next page is not reported again for lacking a "t".
      previous_.released = true;
      previous_.releaseOffset = pos_;
      Say(pos_, 1, "t: the next page starts");
      ++pos_;
    } else {
      Stop(pos_, "unexpected byte %02X between pages (page start 1B 7C or job end 1B 40 expected)",
           Byte(0));
      return summary_;
    }
  }
}

// Learns the line length of each page: the length most of its records
// expand to.
class LineSurvey : public StreamSink {
 public:
  // Indexed by page; 0 stands for a page without usable records.
  std::vector<uint16_t> lengths;

  void PageStart(const PageState& page) override {
    // Settling twice does no harm, as the tally is empty after the first time.
    Settle();
    current_ = page.index;
    tally_.clear();
  }
  void PageEnd(const PageState&) override { Settle(); }
  void Record(const PageState&, const PassInfo&, const RecordInfo& record) override {
    // The length of a faulty record says nothing about the line, so it gets no vote.
    if (record.expanded.fault != ZeroRunFault::kNone) return;
    for (auto& t : tally_) {
      if (t.first == record.expanded.length) {
        ++t.second;
        return;
      }
    }
    // At most eight different lengths are tallied per page; a ninth is ignored, which bounds the
    // search made for each record.
    if (tally_.size() < kTallies) tally_.emplace_back(record.expanded.length, 1u);
  }

 private:
  static constexpr size_t kTallies = 8;
  // Limits the list to 2^20 entries; pages beyond that fall back on their first good record.
  static constexpr uint32_t kMaxPages = 1u << 20;

  void Settle() {
    if (tally_.empty() || current_ >= kMaxPages) return;
    std::pair<uint32_t, uint32_t> best = tally_.front();
    for (const auto& t : tally_) {
      // The strict comparison gives a tie to the length that was seen first.
      if (t.second > best.second) best = t;
    }
    // Fills pages that were skipped with 0, which ParsePass treats as not known.
    if (lengths.size() <= current_) lengths.resize(current_ + 1, 0);
    lengths[current_] = static_cast<uint16_t>(best.first);
    tally_.clear();
  }

  uint32_t current_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> tally_;
};

}  // namespace

DecodeSummary DecodeStream(const uint8_t* data, size_t size, StreamSink& sink,
                           const DecodeOptions& options) {
  Decoder decoder(data, size, sink, options);
  return decoder.Run();
}

// Decodes twice so that one odd record at the start of a page does not set the length for all
// others. With records of 100, 200 and 200 bytes a single decoding would report the two of 200;
// with the survey only the one of 100 is reported. The survey's own problems are dropped, and the
// summary is that of the second decoding.
DecodeSummary AnalyzeStream(const uint8_t* data, size_t size, StreamSink& sink) {
  LineSurvey survey;
  (void)DecodeStream(data, size, survey);
  DecodeOptions options;
  // The options point into the survey, which must therefore live until the second decoding has
  // returned.
  options.pageLineBytes = &survey.lengths;
  return DecodeStream(data, size, sink, options);
}

}  // namespace unprint
