// The request of a CUPS job, built from the generated PPD of one model
// (ppdc from cups/kestrin.drv) with its defaults and the job's options, and
// the rc settings it gives (RcLines, the lines the filter logs).
#include "cups/job_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "frontend/job_request.h"
#include "src_header/kxfiletool/option_table.h"

// libcups 2.4 leaks an option list that _ppdCacheCreateWithPPD builds when
// cupsMarkOptions maps IPP attributes (media, print-color-mode) on a PPD,
// once per opened PPD. The leak checker is told to pass over that one; it
// needs whole stacks (slow unwinding) to see the libcups frame. Both hooks
// are read only by sanitizer builds.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:_ppdCacheCreateWithPPD\n"; }

namespace {

class JobSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(KX_TEST_PPD).empty()) GTEST_SKIP() << "ppdc is not installed";
    ppd_ = ppdOpenFile(KX_TEST_PPD);
    ASSERT_NE(ppd_, nullptr) << KX_TEST_PPD;
  }
  void TearDown() override {
    if (ppd_ != nullptr) ppdClose(ppd_);
  }
  // The rc lines of a job whose first page is at `rasterDpi` (0: none),
  // by key; "[section]" under the key "section".
  std::map<std::string, std::string> Rc(const char* options, int copies = 1, int rasterDpi = 0) {
    JobSettings settings;
    std::string error;
    EXPECT_TRUE(SettingsForJob(ppd_, copies, options, &settings, &error)) << error;
    settings.request.rasterDpi = rasterDpi;
    std::map<std::string, std::string> rc;
    for (const std::string& line : RcLines(settings.request)) {
      if (line.front() == '[') {
        rc["section"] = line.substr(1, line.size() - 2);
      } else {
        const size_t eq = line.find('=');
        EXPECT_NE(eq, std::string::npos) << line;
        EXPECT_EQ(rc.count(line.substr(0, eq)), 0u) << "repeated: " << line;
        rc[line.substr(0, eq)] = line.substr(eq + 1);
      }
    }
    return rc;
  }
  ppd_file_t* ppd_ = nullptr;
};

// The defaults of the PPD give the whole rc file, in the option table's
// order: the queue's model and all 22 options, grey off (ColorOrMono=Color
// is the PPD's default colour model).
TEST_F(JobSettingsTest, DefaultsGiveTheWholeRcFile) {
  JobSettings settings;
  std::string error;
  ASSERT_TRUE(SettingsForJob(ppd_, 1, "", &settings, &error)) << error;
  std::string rcText;
  for (const std::string& line : RcLines(settings.request)) rcText += line + "\n";
  EXPECT_EQ(rcText,
            "[KESTRIN-J530]\n"
            "Media=Plain\n"
            "RResolution=600x600dpi\n"
            "BiDirPrint=ON\n"
            "ReversePrinting=OFF\n"
            "MirrorPrint=False\n"
            "PaperType=Letter\n"
            "PaperThick=Regular\n"
            "Copies=1\n"
            "ColorOrMono=Color\n"
            "Collate=OFF\n"
            "Document=Photo\n"
            "ColorMatch=Natural\n"
            "JpegPrinting=Recommended\n"
            "HalfTone=Diffusion\n"
            "ColorEnhance=OFF\n"
            "SlowDrying=OFF\n"
            "Brightness=0\n"
            "Contrast=0\n"
            "RedKey=0\n"
            "GreenKey=0\n"
            "BlueKey=0\n"
            "Language=us\n");
  const PrintRequest& r = settings.request;
  EXPECT_EQ(r.model, "KESTRIN-J530");
  EXPECT_EQ(r.paperType, "Letter");
  EXPECT_EQ(r.resolution, "600x600dpi");
  EXPECT_EQ(r.rasterDpi, 0);
  EXPECT_EQ(r.quality, PrintQuality::kNormal);
  EXPECT_FALSE(r.mono);
  EXPECT_EQ(r.copies, 1);
  EXPECT_FALSE(r.collate);
  EXPECT_EQ(settings.paperText, "US Letter");
}

struct OptionCase {
  const char* options;  // the job's options (argv 5)
  const char* key;      // rc key
  const char* value;    // its value
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.options; }

class OptionTest : public JobSettingsTest, public testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, ReachesItsRcKey) {
  const OptionCase& c = GetParam();
  auto rc = Rc(c.options);
  EXPECT_EQ(rc[c.key], c.value) << c.options;
  EXPECT_EQ(rc.size(), 23u);  // the section and 22 options, whatever is chosen
}

INSTANTIATE_TEST_SUITE_P(
    Choices, OptionTest,
    testing::Values(
        OptionCase{"MediaType=Inkjet", "Media", "Inkjet"},
        OptionCase{"MediaType=KestrinGlossyR", "Media", "KestrinGlossyR"},
        OptionCase{"MediaType=Transparencies", "Media", "Transparencies"},
        OptionCase{"Resolution=150x150dpi", "RResolution", "150x150dpi"},
        OptionCase{"Resolution=300x300dpi", "RResolution", "300x300dpi"},
        OptionCase{"Resolution=1200x6000dpi", "RResolution", "1200x6000dpi"},
        OptionCase{"ColorModel=Gray", "ColorOrMono", "Mono"},
        OptionCase{"ColorModel=RGB", "ColorOrMono", "Color"},
        // The colour model the rasteriser is given: IPP's colour mode marks
        // it, yet never over the PPD's own choice.
        OptionCase{"print-color-mode=monochrome", "ColorOrMono", "Mono"},
        OptionCase{"ColorModel=Gray print-color-mode=color", "ColorOrMono", "Mono"},
        // IPP's print quality through the cupsPrintQuality presets.
        OptionCase{"print-quality=3", "RResolution", "150x150dpi"},
        OptionCase{"print-quality=4 Resolution=300x300dpi", "RResolution", "300x300dpi"},
        OptionCase{"print-quality=5", "RResolution", "1200x1200dpi"},
        OptionCase{"print-quality=5 Resolution=1200x2400dpi", "RResolution", "1200x2400dpi"},
        OptionCase{"cupsPrintQuality=High Resolution=150x150dpi", "RResolution", "1200x1200dpi"},
        // A colour adjustment turns the adjustments on by itself.
        OptionCase{"KxBrightness=10", "ColorEnhance", "ON"},
        OptionCase{"KxBlueKey=-10", "ColorEnhance", "ON"},
        OptionCase{"KxBrightness=0", "ColorEnhance", "OFF"},
        OptionCase{"KxColorMatch=Vivid", "ColorMatch", "Vivid"},
        OptionCase{"KxColorMatch=None", "ColorMatch", "None"},
        OptionCase{"KxHalftone=Dither", "HalfTone", "Dither"},
        OptionCase{"PageSize=A4", "PaperType", "A4"},
        OptionCase{"media=A4", "PaperType", "A4"},
        OptionCase{"PageSize=A4.Fullbleed", "PaperType", "KxA4_B"},
        OptionCase{"media=Postcard.Fullbleed", "PaperType", "KxHagaki_B"},
        OptionCase{"PageSize=EnvDL", "PaperType", "EnvDL"},
        OptionCase{"KxPaperThickness=Thick", "PaperThick", "Thick"},
        OptionCase{"KxBidirectional=False", "BiDirPrint", "OFF"},
        OptionCase{"KxReverse=True", "ReversePrinting", "ON"},
        OptionCase{"KxMirror=True", "MirrorPrint", "True"},
        OptionCase{"KxSlowDrying=True", "SlowDrying", "ON"},
        OptionCase{"KxJpegPrinting=SpeedPrior", "JpegPrinting", "SpeedPrior"},
        OptionCase{"KxJpegPrinting=QualityPrior", "JpegPrinting", "QualityPrior"},
        OptionCase{"KxColorEnhance=True", "ColorEnhance", "ON"},
        OptionCase{"KxBrightness=-20", "Brightness", "-20"},
        OptionCase{"KxContrast=100", "Contrast", "100"},
        OptionCase{"KxRedKey=10", "RedKey", "10"},
        OptionCase{"KxGreenKey=-100", "GreenKey", "-100"},
        OptionCase{"KxBlueKey=50", "BlueKey", "50"},
        OptionCase{"Collate=True", "Collate", "ON"},
        OptionCase{"collate=true", "Collate", "ON"},
        OptionCase{"Collate=False", "Collate", "OFF"},
        OptionCase{"multiple-document-handling=separate-documents-collated-copies", "Collate", "ON"},
        OptionCase{"multiple-document-handling=separate-documents-uncollated-copies", "Collate",
                   "OFF"}));

// Copies come from argv 4; below 1 is one copy.
TEST_F(JobSettingsTest, CopiesFromTheCommandLine) {
  const std::vector<std::pair<int, std::string>> cases = {{1, "1"}, {20, "20"}, {0, "1"}, {-3, "1"}};
  for (const auto& [copies, expected] : cases) EXPECT_EQ(Rc("", copies)["Copies"], expected) << copies;
  JobSettings settings;
  std::string error;
  ASSERT_TRUE(SettingsForJob(ppd_, 3, "Collate=True", &settings, &error));
  EXPECT_EQ(settings.request.copies, 3);
  EXPECT_TRUE(settings.request.collate);
}

// The quality preset marked is the request's; the resolution of the
// first page decides with it: a preset prints at its resolution when the
// pages were rendered for it, and gives way to the pages' otherwise.
TEST_F(JobSettingsTest, QualityPresetWithTheFirstPagesResolution) {
  struct Case {
    const char* options;
    PrintQuality quality;
    int rasterDpi;
    const char* resolution;
  };
  const Case cases[] = {
      {"print-quality=3", PrintQuality::kDraft, 150, "150x150dpi"},
      {"print-quality=3 Resolution=600x600dpi", PrintQuality::kDraft, 150, "150x150dpi"},
      {"print-quality=3", PrintQuality::kDraft, 600, "600x600dpi"},
      {"cupsPrintQuality=Draft", PrintQuality::kDraft, 150, "150x150dpi"},
      {"print-quality=4 Resolution=300x300dpi", PrintQuality::kNormal, 300, "300x300dpi"},
      {"print-quality=5", PrintQuality::kHigh, 600, "1200x1200dpi"},
      {"print-quality=5 Resolution=1200x6000dpi", PrintQuality::kHigh, 600, "1200x6000dpi"},
  };
  for (const Case& c : cases) {
    JobSettings settings;
    std::string error;
    ASSERT_TRUE(SettingsForJob(ppd_, 1, c.options, &settings, &error)) << error;
    EXPECT_EQ(settings.request.quality, c.quality) << c.options;
    EXPECT_EQ(Rc(c.options, 1, c.rasterDpi)["RResolution"], c.resolution)
        << c.options << " at " << c.rasterDpi << " dpi";
  }
}

// Several options at once each reach their key.
TEST_F(JobSettingsTest, OptionsTogether) {
  auto rc = Rc("media=A5 Resolution=300x300dpi MediaType=Glossy print-color-mode=monochrome "
               "KxHalftone=Dither KxSlowDrying=True",
               2);
  EXPECT_EQ(rc["PaperType"], "A5");
  EXPECT_EQ(rc["RResolution"], "300x300dpi");
  EXPECT_EQ(rc["Media"], "Glossy");
  EXPECT_EQ(rc["ColorOrMono"], "Mono");
  EXPECT_EQ(rc["HalfTone"], "Dither");
  EXPECT_EQ(rc["SlowDrying"], "ON");
  EXPECT_EQ(rc["Copies"], "2");
}

// A size the printer lacks is named, and printed on the page size marked
// instead (the default); sizes it has, by any name, are not.
TEST_F(JobSettingsTest, UnsupportedSizeIsNamed) {
  struct Case {
    const char* options;
    const char* unsupported;
  };
  const Case cases[] = {
      {"media=A3", "A3"},
      {"media=iso_a3_297x420mm", "iso_a3_297x420mm"},
      {"media=A3,photographic ipp-attribute-fidelity=true", "A3"},
      {"PageSize=Tabloid", "Tabloid"},
      {"media=A4", ""},
      {"media=iso_a4_210x297mm", ""},
      {"media=na_letter_8.5x11in", ""},
      {"media=A4.Fullbleed", ""},
      {"media=photographic", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    JobSettings settings;
    std::string error;
    ASSERT_TRUE(SettingsForJob(ppd_, 1, c.options, &settings, &error)) << error;
    EXPECT_EQ(settings.unsupportedSize, c.unsupported) << c.options;
    if (settings.unsupportedSize.empty()) continue;
    EXPECT_EQ(settings.request.paperType, "Letter") << c.options;
    EXPECT_EQ(settings.paperText, "US Letter") << c.options;
  }
  JobSettings settings;
  std::string error;
  ASSERT_TRUE(SettingsForJob(ppd_, 1, "media=A3 ipp-attribute-fidelity=true", &settings, &error));
  EXPECT_TRUE(settings.fidelity);
  ASSERT_TRUE(SettingsForJob(ppd_, 1, "media=A3", &settings, &error));
  EXPECT_FALSE(settings.fidelity);
}

// The PPD that ppdc makes of cups/kestrin.drv and the filter's mapping
// both follow the option table: every option offered has the table's
// choices, texts and default in the PPD, and every choice marked on the
// PPD reaches the rc file as the table's keyword.
TEST_F(JobSettingsTest, PpdChoicesAreTheOptionTables) {
  for (const OptionFacts& o : kOptionTable) {
    if (o.ppdUse != PpdUse::kOption) continue;
    SCOPED_TRACE(o.key);
    const ppd_option_t* option = ppdFindOption(ppd_, o.ppdOption);
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->text, o.text);
    if (o.choices.empty()) {
      const int count = (o.maximum - o.minimum) / o.step + 1;
      ASSERT_EQ(option->num_choices, count);
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(std::string(option->choices[i].choice), std::to_string(o.minimum + i * o.step));
      }
      EXPECT_EQ(std::string(option->defchoice), std::to_string(o.defaultValue));
      continue;
    }
    ASSERT_EQ(option->num_choices, static_cast<int>(o.choices.size()));
    const char* def = o.ppdDefault != nullptr ? o.ppdDefault : o.defaultKeyword;
    for (size_t i = 0; i < o.choices.size(); ++i) {
      EXPECT_STREQ(option->choices[i].choice, o.choices[i].ppdChoice);
      EXPECT_STREQ(option->choices[i].text, o.choices[i].text);
      if (std::string(o.choices[i].keyword) == def) {
        EXPECT_STREQ(option->defchoice, o.choices[i].ppdChoice);
      }
    }
  }
  // The page sizes are the paper table's, with its default.
  const ppd_option_t* size = ppdFindOption(ppd_, "PageSize");
  ASSERT_NE(size, nullptr);
  const OptionFacts& paper = *FindOption("PaperType");
  ASSERT_EQ(size->num_choices, static_cast<int>(paper.choices.size()));
  for (const OptionChoice& c : paper.choices) {
    const ppd_attr_t* attr = ppdFindAttr(ppd_, "KxPaperType", c.ppdChoice);
    ASSERT_NE(attr, nullptr) << c.ppdChoice;
    EXPECT_STREQ(attr->value, c.keyword);
  }
  EXPECT_STREQ(size->defchoice, FindChoice(paper, paper.defaultKeyword)->ppdChoice);
}

// Every PPD choice (and the page sizes) maps back to the table's keyword;
// an option the PPD does not offer gets the rc default.
TEST_F(JobSettingsTest, MarkedChoicesReachTheOptionTablesKeywords) {
  for (const OptionFacts& o : kOptionTable) {
    SCOPED_TRACE(o.key);
    switch (o.ppdUse) {
      case PpdUse::kNone:
        EXPECT_EQ(Rc("")[o.key], o.defaultKeyword);
        break;
      case PpdUse::kApart:
        for (const OptionChoice& c : o.choices) {
          EXPECT_EQ(Rc((std::string(o.ppdOption) + "=" + c.ppdChoice).c_str())[o.key], c.keyword);
        }
        break;
      case PpdUse::kOption:
        if (o.choices.empty()) {
          for (int v = o.minimum; v <= o.maximum; v += o.step) {
            EXPECT_EQ(Rc((std::string(o.ppdOption) + "=" + std::to_string(v)).c_str())[o.key],
                      std::to_string(v));
          }
          break;
        }
        for (const OptionChoice& c : o.choices) {
          EXPECT_EQ(Rc((std::string(o.ppdOption) + "=" + c.ppdChoice).c_str())[o.key], c.keyword)
              << c.ppdChoice;
        }
        break;
    }
  }
}

}  // namespace
