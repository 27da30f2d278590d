// Loading the colour table file of a table index from the model's directory.
// Kept apart from the file reader so that tools that read table files by
// path do not need the rc file information.
#include "color/color_tables.h"
#include "src_header/kxfiletool/kxfiletool.h"

const char* ColorTableModel() {
  const RcInfo* info = GetRcInfo();
  return info != nullptr ? info->printerModel : "";
}

int LoadColorTables(ColorContext* color, int tableIndex) {
  char path[kColorTablePathBytes] = {};
  if (!BuildColorTablePath(path, ColorTableModel(), tableIndex)) return 0;
  return ReadColorTableFile(color, path);
}
