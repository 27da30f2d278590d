// The one mapping of what a user asks to the job's option values.
#include "frontend/job_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_test_support.h"
#include "base/process_test_support.h"
#include "src_header/kxfiletool/option_table.h"

namespace {

PrintRequest Request() {
  PrintRequest r;
  r.model = "KX-J110";
  r.paperType = "A4";
  return r;
}

struct ResolutionCase {
  const char* chosen;  // the driver's resolution choice, "" for none
  int rasterDpi;       // 0: pages not known yet
  PrintQuality quality;
  const char* expected;
};

TEST(JobResolution, PresetsChoicesAndThePagesRaster) {
  const ResolutionCase cases[] = {
      // Normal keeps what was chosen, or what the pages are rendered at.
      {"", 0, PrintQuality::kNormal, "600x600dpi"},
      {"300x300dpi", 0, PrintQuality::kNormal, "300x300dpi"},
      {"1200x2400dpi", 600, PrintQuality::kNormal, "1200x2400dpi"},
      {"", 150, PrintQuality::kNormal, "150x150dpi"},
      {"", 300, PrintQuality::kNormal, "300x300dpi"},
      {"", 600, PrintQuality::kNormal, "600x600dpi"},
      {"", 1200, PrintQuality::kNormal, "600x600dpi"},
      {"no-such", 300, PrintQuality::kNormal, "300x300dpi"},
      {"no-such", 0, PrintQuality::kNormal, "600x600dpi"},
      // A choice the pages were not rendered for gives way to the pages.
      {"600x600dpi", 300, PrintQuality::kNormal, "300x300dpi"},
      {"150x150dpi", 600, PrintQuality::kNormal, "600x600dpi"},
      // Draft is the 150-dpi mode, through either front end.
      {"600x600dpi", 0, PrintQuality::kDraft, "150x150dpi"},
      {"", 150, PrintQuality::kDraft, "150x150dpi"},
      // ... but a page already rendered at 600 dpi is not printed as 150.
      {"", 600, PrintQuality::kDraft, "600x600dpi"},
      {"600x600dpi", 600, PrintQuality::kDraft, "600x600dpi"},
      // High is the 1200x1200-dpi mode from 600-dpi pages; a 1200-dpi mode
      // chosen stays.
      {"600x600dpi", 0, PrintQuality::kHigh, "1200x1200dpi"},
      {"", 600, PrintQuality::kHigh, "1200x1200dpi"},
      {"1200x6000dpi", 600, PrintQuality::kHigh, "1200x6000dpi"},
      {"", 300, PrintQuality::kHigh, "300x300dpi"},
  };
  for (const ResolutionCase& c : cases) {
    PrintRequest r = Request();
    r.resolution = c.chosen;
    r.rasterDpi = c.rasterDpi;
    r.quality = c.quality;
    EXPECT_EQ(JobResolution(r), c.expected)
        << c.chosen << " " << c.rasterDpi << " quality " << static_cast<int>(c.quality);
  }
}

TEST(JobOptionValues, DefaultsFromTheOptionTableAndTheRequestsOwnFields) {
  PrintRequest r = Request();
  r.mono = true;
  r.copies = 3;
  r.collate = true;
  r.values[OPT_MEDIA] = "KestrinGlossy";
  const std::vector<std::string> v = JobOptionValues(r);
  ASSERT_EQ(v.size(), static_cast<size_t>(kOptionCount));
  EXPECT_EQ(v[OPT_PAPER_TYPE], "A4");
  EXPECT_EQ(v[OPT_COLOR_OR_MONO], "Mono");
  EXPECT_EQ(v[OPT_COPIES], "3");
  EXPECT_EQ(v[OPT_COLLATE], "ON");
  EXPECT_EQ(v[OPT_MEDIA], "KestrinGlossy");
  for (const OptionFacts& o : kOptionTable) {
    if (o.id == OPT_PAPER_TYPE || o.id == OPT_COLOR_OR_MONO || o.id == OPT_COPIES ||
        o.id == OPT_COLLATE || o.id == OPT_MEDIA || o.id == OPT_RESOLUTION) {
      continue;
    }
    const std::string def = o.choices.empty() ? std::to_string(o.defaultValue) : o.defaultKeyword;
    EXPECT_EQ(v[static_cast<size_t>(o.id)], def) << o.key;
  }
  r.copies = 0;  // no copies asked for is one copy
  EXPECT_EQ(JobOptionValues(r)[OPT_COPIES], "1");
}

// A colour adjustment asked for is applied without a second switch; zero
// adjustments leave the switch as asked.
TEST(JobOptionValues, AnAdjustmentTurnsColourAdjustmentOn) {
  struct Case {
    int option;
    const char* value;
    const char* enhance;  // "" : the default
    const char* expected;
  };
  const Case cases[] = {
      {OPT_BRIGHTNESS, "10", "", "ON"},  {OPT_CONTRAST, "-20", "", "ON"},
      {OPT_RED_KEY, "5", "OFF", "ON"},   {OPT_GREEN_KEY, "1", "", "ON"},
      {OPT_BLUE_KEY, "-100", "", "ON"},  {OPT_BRIGHTNESS, "0", "", "OFF"},
      {OPT_BRIGHTNESS, "0", "ON", "ON"}, {OPT_BRIGHTNESS, "", "", "OFF"},
  };
  for (const Case& c : cases) {
    PrintRequest r = Request();
    r.values[static_cast<size_t>(c.option)] = c.value;
    r.values[OPT_COLOR_ENHANCE] = c.enhance;
    EXPECT_EQ(JobOptionValues(r)[OPT_COLOR_ENHANCE], c.expected) << c.option << "=" << c.value;
  }
}

// The typed settings are those of the rc file written from the request:
// every option's keyword, number and the model, read by the rc reader.
TEST(FillJobOptions, EqualsTheRcFileOfTheRequest) {
  const std::string dir = MakeTempDir("job_request");
  PrintRequest r = Request();
  r.quality = PrintQuality::kHigh;
  r.mono = true;
  r.copies = 2;
  r.values[OPT_HALFTONE] = "Dither";
  r.values[OPT_BRIGHTNESS] = "30";
  r.values[OPT_JPEG_PRINTING] = "SpeedPrior";
  std::string text;
  for (const std::string& line : RcLines(r)) text += line + "\n";
  WriteFile(dir + "/job.rc", text);

  RcInfo fromFile{};
  InitRcInfo(&fromFile, nullptr);
  ASSERT_EQ(ReadRcFile((dir + "/job.rc").c_str(), &fromFile), 0);
  RcInfo typed{};
  InitRcInfo(&typed, nullptr);
  ASSERT_EQ(FillJobOptions(r, &typed), 0);
  EXPECT_STREQ(typed.printerName, fromFile.printerName);
  EXPECT_STREQ(typed.printerModel, fromFile.printerModel);
  for (int i = 0; i < kOptionCount; ++i) {
    EXPECT_EQ(typed.params[i].nIndex, fromFile.params[i].nIndex) << typed.params[i].key;
    EXPECT_EQ(typed.params[i].numValue, fromFile.params[i].numValue) << typed.params[i].key;
  }
  EXPECT_STREQ(LookupOptionKeyword("RResolution", &typed), "1200x1200dpi");
  EXPECT_STREQ(LookupOptionKeyword("ColorEnhance", &typed), "ON");
}

TEST(FillJobOptions, ABadModelNameIsTheRcFilesError) {
  MessageLog log;
  RcInfo info{};
  InitRcInfo(&info, &log.sink);
  PrintRequest r = Request();
  r.model = "";
  EXPECT_EQ(FillJobOptions(r, &info), 5);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].level, MessageLevel::kError);
  EXPECT_EQ(log.entries[0].code, 5);
}

}  // namespace
