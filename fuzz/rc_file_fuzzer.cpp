#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/harnesses.h"
#include "fuzz/memory_stream.h"
#include "base/job_state.h"
#include "settings/raster_limits.h"
#include "settings/settings.h"
#include "src_header/kxfiletool/kxfiletool.h"

namespace {

// A paper file with an A4-sized line for every paper the option table knows,
// so that whatever paper the rc file chooses is found.
const std::string& EveryPaper() {
  static const std::string text = [] {
    std::string t;
    RcInfo defaults{};
    InitRcInfo(&defaults, nullptr);
    const OptionParam& paper = defaults.params[OPT_PAPER_TYPE];
    for (int i = 0; i < paper.count; ++i) t += std::string(paper.keywords[i]) + ":x\t4760\t6814\n";
    return t;
  }();
  return text;
}

// The option table after any rc file: every enumerated option on one of its
// keywords, with the inner value of that keyword. (Looking every option up
// by key as well would be 22 x 22 string compares per input, most of the
// harness's time, for what FillFilterOptionsFrom already does by key.)
void CheckOptionTable(const RcInfo* info) {
  for (int i = 0; i < info->paramCount; ++i) {
    const OptionParam& param = info->params[i];
    if (param.count == 0) {
      if (param.nIndex != -1) std::abort();
      (void)GetNumericalParam(i, info);
      continue;
    }
    if (param.nIndex < 0 || param.nIndex >= param.count) std::abort();
    if (GetPjpInnerValue(i, info) != param.innerValues[param.nIndex]) std::abort();
  }
}

}  // namespace

int FuzzRcFile(const uint8_t* data, size_t size) {
  // The rc file is read into the options' rc information, as ReadSettings
  // reads it.
  FilterOptions options{};
  RcInfo* info = &options.rcInfo;
  ResetRcInfo(info);
  FILE* stream = OpenMemoryStream(data, size);
  if (stream == nullptr) return 0;
  const int status = ReadRcStream(stream, "fuzz.rc", info);
  std::fclose(stream);
  if (status != 0 && status != 5) std::abort();
  CheckOptionTable(info);
  if (status != 0) return 0;

  // The settings that follow from the file, as the filter derives them.
  const std::string& papers = EveryPaper();
  FILE* paperStream =
      OpenMemoryStream(reinterpret_cast<const uint8_t*>(papers.data()), papers.size());
  if (paperStream == nullptr) return 0;
  int settings = FillFilterOptionsFrom(paperStream, "fuzz.paperinf", info, &options);
  std::fclose(paperStream);
  if (settings == 0) settings = CheckRasterLimits(&options, LookupOptionKeyword("PaperType", info));
  if (settings != 0) return 0;
  JobState job{};
  DeviceSettings device{};
  job.device = &device;
  BuildDeviceSettings(&options, &job);
  return 0;
}
