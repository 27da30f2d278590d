// The CUPS filter's job in-process: CUPS raster pages printed through a
// FilterJob give the stream the job writes for the same pixels placed on
// the paper's raster (centred: cropped evenly, padded white, the odd pixel
// to the right and bottom), whatever the raster format; broken, cut and
// refused raster fail with the CUPS lines the scheduler shows; collated
// copies replay the whole document.
#include "cups/raster_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <cups/raster.h>

#include "base/process_test_support.h"
#include "settings/settings.h"

namespace {

// The paper's raster at the pages' 150 dpi; the paper file gives it at 600.
constexpr int kPaperWidth = 13;
constexpr int kPaperHeight = 9;

// A page: its raster format and size.
struct TestPage {
  int width;
  int height;
  cups_cspace_t space = CUPS_CSPACE_RGB;
  int bitsPerColor = 8;
  int colors = 3;  // colours per pixel (chunky)
  cups_order_t order = CUPS_ORDER_CHUNKED;
  unsigned dpi = 150;
};

// Sample value of a line byte: never 0xFF, so padding shows.
uint8_t Sample(int x, int y, int c) {
  return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) % 240);
}

// The line byte at `b` of line `y`: a pixel's colour `b % colors` of
// pixel `b / colors`, or eight 1-bit pixels.
uint8_t LineByte(const TestPage& p, int b, int y) {
  return p.bitsPerColor == 1 ? Sample(b, y, 0) : Sample(b / p.colors, y, b % p.colors);
}

// The RGB value the page's pixel (x, y) prints with.
uint8_t PagePixel(const TestPage& p, int x, int y, int c) {
  if (p.bitsPerColor == 1) return (Sample(x / 8, y, 0) & (0x80 >> (x % 8))) != 0 ? 0 : 255;
  if (p.colors == 3) return Sample(x, y, c);
  if (p.space == CUPS_CSPACE_K) return static_cast<uint8_t>(255 - Sample(x, y, 0));
  return Sample(x, y, 0);
}

ssize_t AppendBytes(void* context, unsigned char* data, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
  return static_cast<ssize_t>(length);
}

// The pages as a CUPS raster stream (compressed, as Ghostscript writes for
// the scheduler, unless `mode` says otherwise); `rows` of the last page
// are written when not negative (a stream cut inside its last page).
std::string Raster(const std::vector<TestPage>& pages, int rows = -1,
                   cups_mode_t mode = CUPS_RASTER_WRITE_COMPRESSED) {
  std::string bytes;
  cups_raster_t* r = cupsRasterOpenIO(AppendBytes, &bytes, mode);
  for (size_t i = 0; i < pages.size(); ++i) {
    const TestPage& p = pages[i];
    cups_page_header2_t h{};
    h.cupsWidth = static_cast<unsigned>(p.width);
    h.cupsHeight = static_cast<unsigned>(p.height);
    h.cupsBitsPerColor = static_cast<unsigned>(p.bitsPerColor);
    h.cupsBitsPerPixel = static_cast<unsigned>(p.bitsPerColor * p.colors);
    h.cupsBytesPerLine = static_cast<unsigned>((p.width * p.bitsPerColor * p.colors + 7) / 8);
    h.cupsColorSpace = p.space;
    h.cupsColorOrder = p.order;
    h.HWResolution[0] = h.HWResolution[1] = p.dpi;
    EXPECT_TRUE(cupsRasterWriteHeader2(r, &h));
    const int height = i + 1 == pages.size() && rows >= 0 ? rows : p.height;
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    for (int y = 0; y < height; ++y) {
      for (size_t b = 0; b < line.size(); ++b) line[b] = LineByte(p, static_cast<int>(b), y);
      EXPECT_EQ(cupsRasterWritePixels(r, line.data(), h.cupsBytesPerLine), h.cupsBytesPerLine);
    }
  }
  cupsRasterClose(r);
  return bytes;
}

// The paper's raster for page `p` whose column `left` and line `top` fall
// on the raster's first column and row (negative: white before the page),
// of which `lines` came (-1: all).
std::string Placed(const TestPage& p, int left, int top, int lines = -1) {
  const int height = lines >= 0 ? lines : p.height;
  std::string rows;
  for (int y = top; y < top + kPaperHeight; ++y) {
    for (int x = left; x < left + kPaperWidth; ++x) {
      const bool inside = x >= 0 && x < p.width && y >= 0 && y < height;
      for (int c = 0; c < 3; ++c) rows += static_cast<char>(inside ? PagePixel(p, x, y, c) : 0xFF);
    }
  }
  return rows;
}

int AppendOutput(void* context, const uint8_t* data, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), length);
  return 0;
}
void IgnoreMessage(void*, const FilterMessage&) {}

// What a run of the CUPS job gave.
struct CupsRun {
  int status = -1;
  std::string out;
  std::vector<std::string> lines;  // CupsLine of every message
  struct Sheet {
    int sheet;
    int page;  // of the document
    int copy;
  };
  std::vector<Sheet> sheets;
  RasterDocument* document = nullptr;

  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool HasPrefix(const std::string& start) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

void KeepLine(void* context, const FilterMessage& message) {
  static_cast<CupsRun*>(context)->lines.push_back(CupsLine(message));
}
void KeepSheet(void* context, int sheet, int page, int copyIndex) {
  auto* run = static_cast<CupsRun*>(context);
  const RasterDocument::Sheet s = run->document->SheetOf(page, copyIndex);
  run->sheets.push_back({sheet, s.page, s.copy});
}

class RasterJobTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("cups_job");
    tmp_ = MakeTempDir("cups_job_tmp");
    paper_ = dir_ + "/paperinf";
    WriteFile(paper_, "A6:test sheet\t" + std::to_string(kPaperWidth * 4) + "\t" +
                          std::to_string(kPaperHeight * 4) + "\n");
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    request_.model = "KX-TEST";
    request_.paperType = "A6";
  }
  void TearDown() override { ::unsetenv("TMPDIR"); }

  // The CUPS job on `raster`, its document printed `collatedCopies` times.
  CupsRun Run(const std::string& raster, int collatedCopies = 1) {
    const std::string input = dir_ + "/input.ras";
    WriteFile(input, raster);
    const int fd = ::open(input.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    CupsRun run;
    RasterDocument document(fd, collatedCopies);
    run.document = &document;
    JobCallbacks callbacks{};
    callbacks.output = OutputSink{AppendOutput, nullptr, &run.out, false};
    callbacks.messages = MessageSink{KeepLine, &run};
    callbacks.sheetPrinted = KeepSheet;
    callbacks.sheetPrintedContext = &run;
    run.status = PrintRasterJob(&document, request_, paper_.c_str(), callbacks);
    run.document = nullptr;
    ::close(fd);
    return run;
  }

  // The stream of a job with the same settings (the pages at 150 dpi)
  // given `pages` as rows of the paper's raster.
  std::string Reference(const std::vector<std::string>& pages) {
    std::string out;
    JobCallbacks callbacks{};
    callbacks.output = OutputSink{AppendOutput, nullptr, &out, false};
    callbacks.messages = MessageSink{IgnoreMessage, nullptr};
    FilterJob job(callbacks);
    PrintRequest request = request_;
    request.rasterDpi = 150;
    FilterOptions* options = job.options();
    EXPECT_EQ(FillJobOptions(request, &options->rcInfo), 0);
    options->paperInfoPath = paper_.c_str();
    EXPECT_EQ(ApplySettings(options), 0);
    EXPECT_EQ(options->pixelsPerRow, kPaperWidth);
    EXPECT_EQ(options->rowsPerPage, kPaperHeight);
    EXPECT_TRUE(job.Start());
    for (const std::string& page : pages) {
      EXPECT_TRUE(job.BeginPage());
      EXPECT_TRUE(job.WritePage(reinterpret_cast<const uint8_t*>(page.data()), page.size()));
      EXPECT_TRUE(job.EndPage());
    }
    EXPECT_EQ(job.Finish(), 0);
    return out;
  }

  std::string dir_, tmp_, paper_;
  PrintRequest request_;
};

// ---- placement and formats ------------------------------------------------

struct PlacementCase {
  const char* name;
  TestPage page;
  int left;  // the page column on the paper raster's first column
  int top;   // the page line on its first row
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public RasterJobTest, public testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, PrintsThePageCentredOnThePapersRaster) {
  const PlacementCase& c = GetParam();
  const CupsRun run = Run(Raster({c.page, c.page}));
  EXPECT_EQ(run.status, 0) << run.All();
  const std::string page = Placed(c.page, c.left, c.top);
  EXPECT_TRUE(run.out == Reference({page, page})) << c.name;
  EXPECT_TRUE(run.Has("INFO: Printing page 2")) << run.All();
  EXPECT_TRUE(run.Has("DEBUG: page 2 is " + std::to_string(c.page.width) + "x" +
                      std::to_string(c.page.height) + ", the paper's raster 13x9"))
      << run.All();
  EXPECT_TRUE(run.Has("DEBUG: rc: RResolution=150x150dpi")) << run.All();
  EXPECT_FALSE(run.HasPrefix("ERROR: ")) << run.All();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PlacementTest,
    testing::Values(
        PlacementCase{"equal", {13, 9}, 0, 0},
        // One pixel more or less: the whole difference on the right and bottom.
        PlacementCase{"a row and a column less: padded right and bottom", {12, 8}, 0, 0},
        PlacementCase{"a row and a column more: cropped right and bottom", {14, 10}, 0, 0},
        PlacementCase{"two more: cropped one each side", {15, 11}, 1, 1},
        PlacementCase{"two less: padded one each side", {11, 7}, -1, -1},
        PlacementCase{"three more: the odd one cropped right and bottom", {16, 12}, 1, 1},
        PlacementCase{"three less: the odd one padded right and bottom", {10, 6}, -1, -1},
        PlacementCase{"wider and shorter", {20, 5}, 3, -2},
        PlacementCase{"narrower and taller", {4, 30}, -4, 10},
        PlacementCase{"grey", {13, 9, CUPS_CSPACE_W, 8, 1}, 0, 0},
        PlacementCase{"sRGB grey, padded", {11, 7, CUPS_CSPACE_SW, 8, 1}, -1, -1},
        PlacementCase{"black, cropped", {15, 12, CUPS_CSPACE_K, 8, 1}, 1, 1},
        PlacementCase{"1-bit black", {13, 9, CUPS_CSPACE_K, 1, 1}, 0, 0},
        // Cropped columns start inside a byte of 1-bit pixels.
        PlacementCase{"1-bit black, wider", {24, 9, CUPS_CSPACE_K, 1, 1}, 5, 0},
        PlacementCase{"sRGB colour, padded", {12, 9, CUPS_CSPACE_SRGB}, 0, 0},
        PlacementCase{"Adobe RGB", {13, 9, CUPS_CSPACE_ADOBERGB}, 0, 0},
        // Lines long enough that libcups reads one in several pieces.
        PlacementCase{"wide and tall", {30001, 70}, 14994, 30}),
    [](const testing::TestParamInfo<PlacementCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// The paper's raster follows the resolution of the first page: the job
// prints at the mode of the pages' resolution when nothing else is chosen.
TEST_F(RasterJobTest, TheFirstPageGivesTheResolution) {
  const TestPage page{26, 18, CUPS_CSPACE_RGB, 8, 3, CUPS_ORDER_CHUNKED, 300};
  const CupsRun run = Run(Raster({page}));
  EXPECT_EQ(run.status, 0) << run.All();
  EXPECT_TRUE(run.Has("DEBUG: rc: RResolution=300x300dpi")) << run.All();
  EXPECT_TRUE(run.Has("DEBUG: page 1 is 26x18, the paper's raster 26x18")) << run.All();
  EXPECT_EQ(run.sheets.size(), 1u);
}

// ---- refused, cut and broken raster ---------------------------------------

struct FailureCase {
  const char* name;
  std::vector<TestPage> pages;
  int rowsOfLast;       // -1: whole pages
  int sheets;           // sheets printed
  const char* message;  // the start of an ERROR: line
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailureTest : public RasterJobTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, FailsTheJobWithAnErrorLine) {
  const FailureCase& c = GetParam();
  const CupsRun run = Run(Raster(c.pages, c.rowsOfLast, CUPS_RASTER_WRITE));
  EXPECT_EQ(run.status, 1) << c.name;
  EXPECT_EQ(static_cast<int>(run.sheets.size()), c.sheets) << c.name;
  EXPECT_TRUE(run.HasPrefix(std::string("ERROR: ") + c.message)) << run.All();
  if (c.sheets == 0) {
    EXPECT_TRUE(run.Has("ERROR: No pages found!")) << run.All();
    EXPECT_TRUE(run.out.empty());
  }
  // A page cut short prints what came, the rest of it white, after the
  // pages before it.
  if (c.rowsOfLast >= 0) {
    std::vector<std::string> pages;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      pages.push_back(Placed(c.pages[i], 0, 0, i + 1 == c.pages.size() ? c.rowsOfLast : -1));
    }
    EXPECT_TRUE(run.out == Reference(pages)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Raster, FailureTest,
    testing::Values(
        FailureCase{"16 bits per colour", {{13, 9, CUPS_CSPACE_RGB, 16, 3}}, -1, 0,
                    "Page 1 has an unsupported raster format (colour space 1, 16 bits per colour"},
        FailureCase{"CMYK after a good page", {{13, 9}, {13, 9, CUPS_CSPACE_CMYK, 8, 4}}, -1, 1,
                    "Page 2 has an unsupported raster format (colour space 6"},
        FailureCase{"2-bit black", {{13, 9, CUPS_CSPACE_K, 2, 1}}, -1, 0,
                    "Page 1 has an unsupported raster format (colour space 3, 2 bits"},
        FailureCase{"banded RGB", {{13, 9, CUPS_CSPACE_RGB, 8, 3, CUPS_ORDER_BANDED}}, -1, 0,
                    "Page 1 has an unsupported raster format"},
        FailureCase{"cut inside the first page", {{13, 9}}, 3, 1,
                    "The raster data of page 1 ended after 3 of 9 lines"},
        FailureCase{"cut after the second page's header", {{13, 9}, {13, 9}}, 0, 2,
                    "The raster data of page 2 ended after 0 of 9 lines"}),
    [](const testing::TestParamInfo<FailureCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// A stream that is not raster, and raster whose page header is broken
// (its line length does not match its width), after a good page or alone.
TEST_F(RasterJobTest, BrokenStreamsFail) {
  const CupsRun noise = Run(std::string(3000, 'x'));
  EXPECT_EQ(noise.status, 1);
  EXPECT_EQ(noise.sheets.size(), 0u);
  EXPECT_TRUE(noise.Has("ERROR: The input is not a CUPS raster stream")) << noise.All();
  EXPECT_TRUE(noise.Has("ERROR: No pages found!")) << noise.All();
  EXPECT_TRUE(noise.out.empty());

  for (int good : {0, 1}) {
    // Uncompressed raster: each page is its header (1796 bytes) and its
    // lines, so the header of the page after `good` pages is found by
    // counting; its cupsBytesPerLine (word 34 after 256 bytes of strings)
    // is made one more than its width gives.
    const std::vector<TestPage> pages(static_cast<size_t>(good) + 1, TestPage{13, 9});
    std::string bytes = Raster(pages, -1, CUPS_RASTER_WRITE);
    const size_t at = 4 + static_cast<size_t>(good) * (1796 + 13 * 3 * 9) + 256 + 34 * 4;
    uint32_t bytesPerLine = 0;
    std::memcpy(&bytesPerLine, bytes.data() + at, 4);
    ASSERT_EQ(bytesPerLine, 39u);
    bytesPerLine += 1;
    std::memcpy(bytes.data() + at, &bytesPerLine, 4);
    const CupsRun run = Run(bytes);
    EXPECT_EQ(run.status, 1) << "after " << good << " pages";
    EXPECT_EQ(static_cast<int>(run.sheets.size()), good);
    EXPECT_TRUE(run.Has("ERROR: Page " + std::to_string(good + 1) + " has a broken raster header"))
        << run.All();
  }
}

// ---- settings --------------------------------------------------------------

// A paper information file that cannot give the paper's raster fails the
// job before anything is printed, with the message of the settings error as
// a CUPS line, whether the input has a page or none (the settings are
// applied all the same); a document's fault is then not reported.
TEST_F(RasterJobTest, SettingsErrorsAreReportedWithOrWithoutAPage) {
  struct Case {
    const char* name;
    const char* paperFile;  // null: no file
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"no file", nullptr, 1,
       "ERROR: Unable to read the paper information file, which gives the raster size of each "
       "paper, at " + dir_ + "/missing: No such file or directory"},
      {"too wide", "A6:test\t24000\t36\n", ERR_OUT_OF_RANGE, "ERROR: A6 :out of setting range"},
      {"no such paper", "A4:test\t52\t36\n", ERR_PAPER_NOT_FOUND,
       "ERROR: A6: paper info not found in paperinf"},
      {"no tab", "A6:test 52 36\n", ERR_PAPERINF_FORMAT,
       "ERROR: A6 :invalid format found in paperinf"},
  };
  for (const Case& c : cases) {
    if (c.paperFile != nullptr) {
      WriteFile(paper_, c.paperFile);
    } else {
      paper_ = dir_ + "/missing";
    }
    for (const std::string& input : {Raster({{13, 9}}), std::string(3000, 'x')}) {
      const CupsRun run = Run(input);
      EXPECT_EQ(run.status, c.status) << c.name;
      EXPECT_TRUE(run.out.empty()) << c.name;
      std::vector<std::string> errors;
      for (const std::string& l : run.lines) {
        if (l.rfind("ERROR: ", 0) == 0) errors.push_back(l);
      }
      EXPECT_EQ(errors, std::vector<std::string>{c.line}) << c.name << "\n" << run.All();
      // The settings were logged first, as the job would have used them.
      EXPECT_TRUE(run.Has("DEBUG: rc: [KX-TEST]")) << run.All();
    }
  }
}

// Every message level has its CUPS prefix; the settings errors lose the
// filter's own "Error: " and " !!".
TEST(CupsLineTest, EachLevelHasItsPrefix) {
  std::vector<std::string> lines;
  const MessageSink sink{[](void* context, const FilterMessage& m) {
                           static_cast<std::vector<std::string>*>(context)->push_back(CupsLine(m));
                         },
                         &lines};
  ReportError(&sink, ERR_OUT_OF_RANGE, "A4");
  ReportError(&sink, ERR_NO_MEMORY, nullptr);
  ReportJobMessage(&sink, MSG_PRINTER_READY);
  ReportJobMessage(&sink, MSG_READ_PIXELS_FAILED);
  ReportLine(&sink, MessageLevel::kWarning, 0, "WARNING: The paper size A3 is not offered");
  ReportLine(&sink, MessageLevel::kDebug, 0, "DEBUG: rc: Media=Plain");
  ReportOutputFailure(&sink, ENOSPC);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "ERROR: A4 :out of setting range",
                       "ERROR: memory allocation failed",
                       "INFO: The printer is ready to print.",
                       "ERROR: Reading pixels failed",
                       "WARNING: The paper size A3 is not offered",
                       "DEBUG: rc: Media=Plain",
                       "ERROR: Writing to the printer failed: No space left on device",
                   }));
}

// ---- copies ----------------------------------------------------------------

// Collated copies replay the whole document, counted on as pages of the
// job, each sheet named by its page of the document and its copy; the file
// that held the document is gone. Uncollated copies are the job's own, page
// by page.
TEST_F(RasterJobTest, CopiesCollatedAndUncollated) {
  const TestPage a{13, 9};
  const TestPage b{13, 9, CUPS_CSPACE_W, 8, 1};
  const std::string pa = Placed(a, 0, 0);
  const std::string pb = Placed(b, 0, 0);

  request_.copies = 3;
  request_.collate = true;
  const CupsRun collated = Run(Raster({a, b}), 3);
  EXPECT_EQ(collated.status, 0) << collated.All();
  EXPECT_TRUE(collated.out == Reference({pa, pb, pa, pb, pa, pb}));
  std::vector<std::array<int, 3>> sheets;
  for (const CupsRun::Sheet& s : collated.sheets) sheets.push_back({s.sheet, s.page, s.copy});
  EXPECT_EQ(sheets, (std::vector<std::array<int, 3>>{
                        {1, 1, 1}, {2, 2, 1}, {3, 1, 2}, {4, 2, 2}, {5, 1, 3}, {6, 2, 3}}));
  EXPECT_TRUE(collated.Has("INFO: Printing copy 2 of 3")) << collated.All();
  EXPECT_TRUE(collated.Has("INFO: Printing copy 3 of 3")) << collated.All();
  EXPECT_TRUE(collated.Has("INFO: Printing page 6")) << collated.All();
  EXPECT_TRUE(ListDir(tmp_).empty());

  request_.copies = 2;
  request_.collate = false;
  const CupsRun uncollated = Run(Raster({a, b}), 1);
  EXPECT_EQ(uncollated.status, 0) << uncollated.All();
  EXPECT_TRUE(uncollated.out == Reference({pa, pb}));
  sheets.clear();
  for (const CupsRun::Sheet& s : uncollated.sheets) sheets.push_back({s.sheet, s.page, s.copy});
  EXPECT_EQ(sheets, (std::vector<std::array<int, 3>>{{1, 1, 1}, {2, 1, 2}, {3, 2, 1}, {4, 2, 2}}));
  EXPECT_FALSE(uncollated.HasPrefix("INFO: Printing copy")) << uncollated.All();
  EXPECT_TRUE(ListDir(tmp_).empty());
}

// A collated document cut short is not replayed: the job fails after its
// first copy.
TEST_F(RasterJobTest, ACutDocumentIsNotReplayed) {
  request_.copies = 2;
  request_.collate = true;
  const CupsRun run = Run(Raster({{13, 9}, {13, 9}}, 4), 2);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.sheets.size(), 2u);
  EXPECT_FALSE(run.HasPrefix("INFO: Printing copy")) << run.All();
  EXPECT_TRUE(ListDir(tmp_).empty());
}

}  // namespace
