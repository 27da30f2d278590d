// Placeholder until the settings readers are built.
#include "settings/settings.h"

int ReadSettings(FilterOptions*) { return 0; }
int FillFilterOptions(RcInfo*, FilterOptions*) { return 0; }
int ReadPaperInfo(const char*, FilterOptions*, RcInfo*) { return 0; }
int16_t LookupPaperCode(const char*, int* borderless) {
  *borderless = 0;
  return kUnknownPaperCode;
}
void BuildDeviceSettings(const FilterOptions*, JobState*) {}
