#include "frontend/job_request.h"

#include <cstring>
#include <string_view>

#include "base/errors.h"
#include "src_header/kxfiletool/option_table.h"

namespace {

bool IsAdjustment(int id) {
  return id == OPT_BRIGHTNESS || id == OPT_CONTRAST || id == OPT_RED_KEY || id == OPT_GREEN_KEY ||
         id == OPT_BLUE_KEY;
}

// The dots per inch of the page images a resolution choice asks the
// rasteriser for: the first number after "HWResolution[" in its PostScript
// code, the one place the fact is written.
constexpr int DpiOfCode(std::string_view code) {
  constexpr std::string_view kKey = "HWResolution[";
  const size_t at = code.find(kKey);
  if (at == std::string_view::npos) return 0;
  int dpi = 0;
  for (size_t i = at + kKey.size(); i < code.size() && code[i] >= '0' && code[i] <= '9'; ++i) {
    dpi = dpi * 10 + (code[i] - '0');
  }
  return dpi;
}

constexpr const OptionFacts& kResolutionOption = kOptionTable[OPT_RESOLUTION];
static_assert(DpiOfCode(kResolutionOption.choices[0].code) == 150, "the first resolution is 150 dpi");

const QualityPreset* PresetFor(PrintQuality quality) {
  const char* name = quality == PrintQuality::kDraft  ? "Draft"
                     : quality == PrintQuality::kHigh ? "High"
                                                      : nullptr;
  if (name == nullptr) return nullptr;
  for (const QualityPreset& p : kQualityPresets) {
    if (std::strcmp(p.ppdChoice, name) == 0) return &p;
  }
  return nullptr;
}

// The value of option `o` when the request leaves it open: the rc default.
std::string DefaultValue(const OptionFacts& o) {
  return o.choices.empty() ? std::to_string(o.defaultValue) : std::string(o.defaultKeyword);
}

}  // namespace

int RasterDpiOf(const std::string& resolution) {
  const OptionChoice* c = FindChoice(kResolutionOption, resolution);
  return c != nullptr ? DpiOfCode(c->code) : 0;
}

std::string ResolutionForDpi(int dpi) {
  // The choice whose pages are nearest in resolution; of equals the first
  // (600x600dpi before the 1200-dpi modes that print from 600-dpi pages).
  const OptionChoice* best = nullptr;
  int bestDistance = 0;
  for (const OptionChoice& c : kResolutionOption.choices) {
    const int distance = std::abs(DpiOfCode(c.code) - dpi);
    if (best == nullptr || distance < bestDistance) {
      best = &c;
      bestDistance = distance;
    }
  }
  return best->keyword;
}

std::string JobResolution(const PrintRequest& request) {
  std::string chosen = request.resolution;
  // The pages decide where they are known: a resolution whose pages are
  // not the ones that came (a rasteriser that rendered at another
  // resolution) would print them at the wrong size.
  if (request.rasterDpi > 0 && RasterDpiOf(chosen) != request.rasterDpi) {
    chosen = ResolutionForDpi(request.rasterDpi);
  }
  if (RasterDpiOf(chosen) == 0) chosen = kResolutionOption.defaultKeyword;
  const QualityPreset* preset = PresetFor(request.quality);
  if (preset == nullptr) return chosen;
  // High keeps a 1200-dpi mode chosen already.
  if (request.quality == PrintQuality::kHigh && chosen.rfind("1200x", 0) == 0) return chosen;
  // The pages must be what the preset prints from, when the pages are known.
  if (request.rasterDpi > 0 && RasterDpiOf(preset->resolution) != request.rasterDpi) return chosen;
  return preset->resolution;
}

std::vector<std::string> JobOptionValues(const PrintRequest& request) {
  std::vector<std::string> values(kOptionCount);
  bool adjusted = false;
  for (const OptionFacts& o : kOptionTable) {
    std::string& v = values[static_cast<size_t>(o.id)];
    switch (o.id) {
      case OPT_PAPER_TYPE: v = request.paperType; break;
      case OPT_RESOLUTION: v = JobResolution(request); break;
      case OPT_COLOR_OR_MONO: v = request.mono ? "Mono" : "Color"; break;
      case OPT_COPIES: v = std::to_string(request.copies < 1 ? 1 : request.copies); break;
      case OPT_COLLATE: v = request.collate ? "ON" : "OFF"; break;
      default: v = request.values[static_cast<size_t>(o.id)]; break;
    }
    if (v.empty()) v = DefaultValue(o);
    if (IsAdjustment(o.id) && ParseDecimal16(v.c_str()) != 0) adjusted = true;
  }
  if (adjusted) values[OPT_COLOR_ENHANCE] = "ON";
  return values;
}

int FillJobOptions(const PrintRequest& request, RcInfo* info) {
  ResetRcInfo(info);
  if (const int status = SetRcModel(info, request.model.c_str()); status != 0) return status;
  const std::vector<std::string> values = JobOptionValues(request);
  for (const OptionFacts& o : kOptionTable) {
    const char* v = values[static_cast<size_t>(o.id)].c_str();
    // A value that is none of the option's keywords leaves the default,
    // as the rc reader leaves it.
    if (o.choices.empty()) {
      (void)SetNumericalParam(o.id, v, info);
    } else {
      (void)SetEnumParam(o.id, v, info);
    }
  }
  return 0;
}

std::vector<std::string> RcLines(const PrintRequest& request) {
  std::vector<std::string> lines{"[" + request.model + "]"};
  const std::vector<std::string> values = JobOptionValues(request);
  for (const OptionFacts& o : kOptionTable) {
    lines.push_back(std::string(o.key) + "=" + values[static_cast<size_t>(o.id)]);
  }
  return lines;
}
