#pragma once
// What the Printer Application knows about the Kestrin models, read from the
// sources the CUPS driver's PPDs are made from: the model list, the paper
// table with the paper information file, and the filter's option table. The rest of papp/ reads these facts only through
// this adapter.
#include <string>
#include <vector>

struct CatalogModel {
  std::string driverName;  // PAPPL driver name: the lower-case model name
  std::string section;     // rc section name: the capital model name
  std::string makeModel;   // "Kestrin J110"
  std::string deviceId;    // "MFG:Kestrin;MDL:<model>;"
};

struct CatalogPaper {
  std::string keyword;            // PaperType of the bordered paper
  std::string borderlessKeyword;  // PaperType of its borderless variant, or empty
  std::string pwgName;            // PWG self-describing media name
  int widthHmm = 0;               // sheet size in hundredths of millimetres
  int lengthHmm = 0;
  int marginXHmm = 0;             // margins of the bordered paper's raster at 600 dpi
  int marginYHmm = 0;
};

struct CatalogMediaType {
  const char* ippKeyword;  // media-type value
  const char* rcKeyword;   // "Media" keyword of the rc file
};

enum class VendorKind { kKeyword, kBoolean, kInteger };

// One printer setting offered as an IPP vendor attribute.
struct VendorSetting {
  const char* ippName;  // attribute name; "-supported" and "-default" are added
  int optionId;         // OptionId of the filter's option table
  VendorKind kind;
};

const std::vector<CatalogModel>& CatalogModels();
const CatalogModel* FindCatalogModel(const std::string& driverName);

// The papers with raster sizes in `paperinf`; false with `error` set when a
// paper of the table has no size there.
bool LoadCatalogPapers(const char* paperinf, std::vector<CatalogPaper>* papers,
                       std::string* error);

const std::vector<CatalogMediaType>& CatalogMediaTypes();
const std::vector<VendorSetting>& VendorSettings();

// The IPP keywords of an enumerated option (or its two boolean keywords,
// off first) and the default; the IPP form of "QualityPrior" is
// "quality-prior".
std::vector<std::string> OptionIppKeywords(int optionId);
std::vector<std::string> OptionRcKeywords(int optionId);
int OptionDefaultIndex(int optionId);  // keyword index, or the number of a numeric option
const char* OptionRcKey(int optionId);
int OptionKeywordCount(int optionId);   // 0 for a numeric option
int OptionCount();
