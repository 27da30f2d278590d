// The printer models this filter supports: the Kestrin family.
#include "src_header/kxfiletool/kxfiletool.h"

// The section name of the rc file is matched against this list in order:
// the first entry whose capital or lower-case form occurs anywhere inside
// the name wins. A name that contains another listed name (KESTRIN-J530W
// contains KESTRIN-J530, KESTRIN-P100 contains KESTRIN-P10) must therefore
// come before it, or a section for the longer name would resolve to the
// shorter one. Names hold no blanks: the reader removes every blank from the
// section header before it matches.
//
// The lower-case form names the model's directory of colour tables.
//
// Series: J everyday inkjet, P photo, W wide format, M mobile, S studio,
// D document, E high-capacity ink tanks.
const ModelName kModelList[] = {
    {"KESTRIN-J110", "kestrin-j110"},
    {"KESTRIN-J120", "kestrin-j120"},
    {"KESTRIN-J130", "kestrin-j130"},
    {"KESTRIN-J210", "kestrin-j210"},
    {"KESTRIN-J220", "kestrin-j220"},
    {"KESTRIN-J230", "kestrin-j230"},
    {"KESTRIN-J310", "kestrin-j310"},
    {"KESTRIN-J320", "kestrin-j320"},
    {"KESTRIN-J330", "kestrin-j330"},
    {"KESTRIN-J350W", "kestrin-j350w"},
    {"KESTRIN-J350", "kestrin-j350"},
    {"KESTRIN-J530W", "kestrin-j530w"},
    {"KESTRIN-J530", "kestrin-j530"},
    {"KESTRIN-J550W", "kestrin-j550w"},
    {"KESTRIN-J550", "kestrin-j550"},
    {"KESTRIN-J570", "kestrin-j570"},
    {"KESTRIN-J730", "kestrin-j730"},
    {"KESTRIN-J750", "kestrin-j750"},
    {"KESTRIN-J770", "kestrin-j770"},
    {"KESTRIN-P100", "kestrin-p100"},
    {"KESTRIN-P10", "kestrin-p10"},
    {"KESTRIN-P200", "kestrin-p200"},
    {"KESTRIN-P20", "kestrin-p20"},
    {"KESTRIN-P300X", "kestrin-p300x"},
    {"KESTRIN-P300", "kestrin-p300"},
    {"KESTRIN-P500", "kestrin-p500"},
    {"KESTRIN-P700", "kestrin-p700"},
    {"KESTRIN-P900", "kestrin-p900"},
    {"KESTRIN-W820", "kestrin-w820"},
    {"KESTRIN-W840", "kestrin-w840"},
    {"KESTRIN-W860", "kestrin-w860"},
    {"KESTRIN-W880PRO", "kestrin-w880pro"},
    {"KESTRIN-W880", "kestrin-w880"},
    {"KESTRIN-M20", "kestrin-m20"},
    {"KESTRIN-M25", "kestrin-m25"},
    {"KESTRIN-M40", "kestrin-m40"},
    {"KESTRIN-S12", "kestrin-s12"},
    {"KESTRIN-S14", "kestrin-s14"},
    {"KESTRIN-S16", "kestrin-s16"},
    {"KESTRIN-S18", "kestrin-s18"},
    {"KESTRIN-D410", "kestrin-d410"},
    {"KESTRIN-D420", "kestrin-d420"},
    {"KESTRIN-D430", "kestrin-d430"},
    {"KESTRIN-D440", "kestrin-d440"},
    {"KESTRIN-D610", "kestrin-d610"},
    {"KESTRIN-D620", "kestrin-d620"},
    {"KESTRIN-E100", "kestrin-e100"},
    {"KESTRIN-E150", "kestrin-e150"},
    {"KESTRIN-E200", "kestrin-e200"},
    {"KESTRIN-E250", "kestrin-e250"},
    {"KESTRIN-E300", "kestrin-e300"},
    {"", ""},
};

int ModelCount() {
  int count = 0;
  while (kModelList[count].upper[0] != '\0') ++count;
  return count;
}
