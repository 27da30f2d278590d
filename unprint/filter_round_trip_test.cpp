// Round trips through the real filter: build/kxfilter prints a test image,
// kxunprint checks the stream and draws it back. Every run must end with
// status 0 and an inked stream, every stream must pass the check, every
// raster line must land once, and the drawn page must be as dark where the
// image is dark.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/process_test_support.h"
#include "unprint/render.h"
#include "unprint/report.h"

namespace unprint {
namespace {

// What one run of the filter needs: rc settings, the paper raster at 600
// dots per inch, and the page image.
struct FilterJob {
  std::string rcOptions;   // key=value lines of the rc file
  std::string paper = "A4";
  uint32_t width600 = 600, height600 = 480;
  // RGB of pixel (x, y) of the page at the job's resolution.
  std::function<void(uint32_t x, uint32_t y, uint8_t* rgb)> pixel;
};

uint32_t ScaleFor(const std::string& rcOptions) {
  if (rcOptions.find("RResolution=150x150dpi") != std::string::npos) return 4;
  if (rcOptions.find("RResolution=300x300dpi") != std::string::npos) return 2;
  return 1;
}

// Runs build/kxfilter on one page; its exit status, stream and messages.
ProcessResult RunFilter(const FilterJob& job) {
  const std::string d = MakeTempDir("round_trip");
  const uint32_t scale = ScaleFor(job.rcOptions);
  const uint32_t w = job.width600 / scale, h = job.height600 / scale;
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  ppm.reserve(ppm.size() + size_t{w} * h * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t rgb[3];
      job.pixel(x, y, rgb);
      ppm.append(reinterpret_cast<const char*>(rgb), 3);
    }
  }
  WriteFile(d + "/rc", "[KestrinTest]\n" + job.rcOptions);
  WriteFile(d + "/paperinf", job.paper + ":\t" + std::to_string(job.width600) + "\t" +
                                 std::to_string(job.height600) + "\n");
  WriteFile(d + "/page.ppm", ppm);
  ProcessResult run = RunProcess(BuiltProgram("kxfilter"),
                                 {"-pi", d + "/paperinf", "-rc", d + "/rc", d + "/page.ppm"}, "");
  for (const char* name : {"/rc", "/paperinf", "/page.ppm"}) std::remove((d + name).c_str());
  rmdir(d.c_str());
  return run;
}

struct RoundTripMode {
  const char* name;
  const char* rc;
  uint32_t height600 = 480;  // page height in 1/600 inch
};

const RoundTripMode kModes[] = {
    {"150 dpi colour, held tails", "RResolution=150x150dpi\nColorOrMono=Color\nPaperType=A4\n"},
    {"150 dpi monochrome", "RResolution=150x150dpi\nColorOrMono=Mono\nPaperType=Legal\n"},
    {"300 dpi colour", "RResolution=300x300dpi\nColorOrMono=Color\n"},
    {"600 dpi colour", "RResolution=600x600dpi\nColorOrMono=Color\n"},
    {"600 dpi monochrome", "RResolution=600x600dpi\nColorOrMono=Mono\n"},
    {"600 dpi dither", "RResolution=600x600dpi\nColorOrMono=Color\nColorMatch=Vivid\nHalfTone=Dither\n"},
    {"1200 dpi colour", "RResolution=1200x1200dpi\nColorOrMono=Color\n"},
    {"1200 dpi glossy, raster", "RResolution=1200x1200dpi\nColorOrMono=Color\nMedia=Glossy\nJpegPrinting=QualityPrior\n"},
    {"2400 dpi colour", "RResolution=1200x2400dpi\nColorOrMono=Color\n"},
    {"6000 dpi colour", "RResolution=1200x6000dpi\nColorOrMono=Color\n"},
    // Envelopes print staggered: the last sweeps of the page feed by whole
    // nozzle rows less and print lower in the head. The heights (1/600 inch)
    // end the page at different points of the pass cycle, which feeds 376:
    // before any pass was sent (100), 104 to 107 lines into the long pass of
    // the second cycle (480 to 483), right after the long pass and after
    // each short pass (749 to 752).
    {"600 dpi envelope", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n"},
    {"600 dpi envelope, 481", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 481},
    {"600 dpi envelope, 482", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 482},
    {"600 dpi envelope, 483", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 483},
    {"600 dpi envelope, 100", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 100},
    {"600 dpi envelope, 749", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 749},
    {"600 dpi envelope, 750", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 750},
    {"600 dpi envelope, 751", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 751},
    {"600 dpi envelope, 752", "RResolution=600x600dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 752},
    {"600 dpi monochrome envelope", "RResolution=600x600dpi\nColorOrMono=Mono\nPaperType=EnvDL\n", 483},
    {"150 dpi envelope", "RResolution=150x150dpi\nColorOrMono=Color\nPaperType=EnvDL\n"},
    {"150 dpi envelope, 376", "RResolution=150x150dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 376},
    {"300 dpi envelope", "RResolution=300x300dpi\nColorOrMono=Color\nPaperType=EnvDL\n"},
    {"300 dpi envelope, 374", "RResolution=300x300dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 374},
    {"300 dpi envelope, 376", "RResolution=300x300dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 376},
    {"1200 dpi envelope", "RResolution=1200x1200dpi\nColorOrMono=Color\nPaperType=EnvDL\n"},
    {"1200 dpi envelope, 373", "RResolution=1200x1200dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 373},
    {"1200 dpi envelope, 375", "RResolution=1200x1200dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 375},
    {"1200 dpi envelope, 376", "RResolution=1200x1200dpi\nColorOrMono=Color\nPaperType=EnvDL\n", 376},
    {"600 dpi transparency", "RResolution=600x600dpi\nColorOrMono=Color\nMedia=Transparencies\n"},
    {"1200 dpi JPEG", "RResolution=1200x1200dpi\nColorOrMono=Color\nMedia=KestrinGlossy\n"},
};

std::string PaperOf(const std::string& rc) {
  const size_t at = rc.find("PaperType=");
  if (at == std::string::npos) return "Letter";
  return rc.substr(at + 10, rc.find('\n', at) - at - 10);
}

FilterJob Job(const RoundTripMode& m, std::function<void(uint32_t, uint32_t, uint8_t*)> pixel) {
  FilterJob job;
  job.rcOptions = m.rc;
  job.paper = PaperOf(m.rc);
  job.height600 = m.height600;
  job.pixel = std::move(pixel);
  return job;
}

std::string FaultText(const std::vector<Fault>& faults) {
  std::string text;
  for (const Fault& f : faults) text += std::to_string(f.offset) + ": " + f.message + "\n";
  return text;
}

// Prints a page of a cyan, a black and a dark grey stripe: every raster line
// has cyan and black dots, so every line must be printed by exactly one cyan
// record and one black record (times the masked repeats of its line), and
// no record may land on a line below the page twice. Blank slots print
// nothing and may pass over lines printed before.
void CheckEveryLineLandsOnce(const RoundTripMode& m) {
  FilterJob job = Job(m, nullptr);
  const uint32_t w = job.width600 / ScaleFor(job.rcOptions);
  job.pixel = [w](uint32_t x, uint32_t, uint8_t* rgb) {
    const uint8_t grey = x < 2 * w / 3 ? 0 : 60;
    rgb[0] = x < w / 3 ? 0 : grey;
    rgb[1] = rgb[2] = x < w / 3 ? 255 : grey;
  };
  const ProcessResult run = RunFilter(job);
  ASSERT_EQ(run.status, 0) << m.name << ": " << run.err;
  ASSERT_FALSE(run.out.empty()) << m.name << ": the filter wrote no command stream";
  DecodeSummary summary;
  const std::vector<Fault> faults = CollectFaults(run.out.data(), run.out.size(), &summary);
  EXPECT_TRUE(faults.empty()) << m.name << "\n" << FaultText(faults);
  EXPECT_EQ(summary.pages, 1u) << m.name;

  RenderOptions options;
  options.keepPixels = true;
  RenderSummary rendered;
  (void)RenderStream(run.out.data(), run.out.size(), options, nullptr, &rendered);
  ASSERT_EQ(rendered.pages.size(), 1u) << m.name;
  const RenderedPage& page = rendered.pages[0];
  ASSERT_TRUE(page.drawn) << m.name << ": " << page.note;
  if (page.kind != PageKind::kRaster) return;
  ASSERT_GE(page.lastInkLine, 0) << m.name << ": the filter put no ink on the page";
  // One 600-dpi row of the image is 40 units of paper feed.
  const uint32_t lines = job.height600 * 40 / page.feedUnit;
  ASSERT_GE(page.lines, lines) << m.name;
  const bool colour = std::string(m.rc).find("ColorOrMono=Color") != std::string::npos;
  for (uint32_t L = 0; L < lines; ++L) {
    ASSERT_EQ(page.blackHits[L], 1) << m.name << " line " << L;
    if (colour) {
      ASSERT_EQ(page.colourHits[L], 1) << m.name << " line " << L;
    }
  }
  for (uint32_t L = lines; L < page.lines; ++L) {
    ASSERT_LE(page.blackHits[L], 1) << m.name << " line " << L;
    ASSERT_LE(page.colourHits[L], 1) << m.name << " line " << L;
  }
}

TEST(FilterRoundTrip, StreamsPassTheCheckAndEveryLineLandsOnce) {
  for (const RoundTripMode& m : kModes) {
    CheckEveryLineLandsOnce(m);
    if (HasFatalFailure()) return;
  }
}

// A grey ramp from dark (left) to light (right): the drawn page is darker
// where the image is darker.
TEST(FilterRoundTrip, DarknessFollowsTheImage) {
  for (const RoundTripMode& m : kModes) {
    FilterJob job = Job(m, nullptr);
    const uint32_t w = job.width600 / ScaleFor(job.rcOptions);
    job.pixel = [w](uint32_t x, uint32_t, uint8_t* rgb) {
      rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>(20 + 215 * x / (w - 1));
    };
    const ProcessResult run = RunFilter(job);
    ASSERT_EQ(run.status, 0) << m.name << ": " << run.err;
    ASSERT_FALSE(run.out.empty()) << m.name << ": the filter wrote no command stream";
    RenderOptions options;
    options.keepPixels = true;
    options.previewDpi = 50;
    RenderSummary rendered;
    (void)RenderStream(run.out.data(), run.out.size(), options, nullptr, &rendered);
    ASSERT_EQ(rendered.pages.size(), 1u) << m.name;
    const RenderedPage& page = rendered.pages[0];
    ASSERT_TRUE(page.drawn) << m.name << ": " << page.note;
    if (page.kind == PageKind::kRaster) {
      ASSERT_GE(page.lastInkLine, 0) << m.name << ": the filter put no ink on the page";
    }
    // Mean brightness of four vertical bands of the drawn image (a raster
    // line is the image row rounded up to whole bytes).
    double band[4] = {};
    uint32_t count[4] = {};
    const uint32_t pw = page.previewWidth;
    for (uint32_t y = 0; y < page.previewHeight; ++y) {
      for (uint32_t x = 0; x < pw; ++x) {
        const uint32_t b = x * 4 / pw;
        const uint8_t* p = &page.preview[(size_t{y} * pw + x) * 3];
        band[b] += (p[0] + p[1] + p[2]) / 3.0;
        ++count[b];
      }
    }
    for (int b = 0; b < 4; ++b) band[b] /= std::max<uint32_t>(1, count[b]);
    EXPECT_LT(band[0], band[1]) << m.name;
    EXPECT_LT(band[1], band[2]) << m.name;
    EXPECT_LT(band[2], band[3]) << m.name;
  }
}

}  // namespace
}  // namespace unprint
