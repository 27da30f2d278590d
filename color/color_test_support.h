#pragma once
// Test fixture of the colour stage: a zero-filled page setup and colour
// record with the job work memory that colour conversion uses (tone table,
// derived curves, colour table buffer), sized as the job loop allocates it.
#include <cstdint>
#include <memory>
#include <vector>

#include "color/color.h"
#include "color/color_tables.h"
#include "color/color_context.h"

struct ColorJob {
  ColorJob();
  ColorStageContext* operator->() { return ctx.get(); }
  ColorStageContext* get() { return ctx.get(); }

  // Built-in tables for the current settings, output curves and tone curves,
  // as the first band of a job without a colour table file.
  void UseBuiltIn(int natural);
  // The same with the tables read from the file at `path`; the result of
  // ReadColorTableFile.
  int LoadFrom(const char* path, int natural);
  InkValues Convert(uint8_t r, uint8_t g, uint8_t b);
  const uint8_t* ToneCurve(int index) const { return tone.data() + 256 * index; }

  std::unique_ptr<ColorStageContext> ctx;
  std::vector<uint8_t> tone;
  std::vector<uint16_t> derived;
  std::vector<uint16_t> tables;  // colorTableBuffer, 16-bit aligned
};
