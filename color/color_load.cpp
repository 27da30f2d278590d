// Loading the colour table file of a table index from the model's directory.
// The model is the job's, set in the colour record when the job starts.
#include "color/color_tables.h"

const char* ColorTableModel(const ColorContext* color) {
  return color->printerModel != nullptr ? color->printerModel : "";
}

int LoadColorTables(ColorContext* color, int tableIndex) {
  char path[kColorTablePathBytes] = {};
  if (!BuildColorTablePath(path, ColorTableModel(color), tableIndex)) return 0;
  return ReadColorTableFile(color, path);
}
