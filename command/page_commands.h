#pragma once
// The page start commands whose parameters follow from the print context.
// Each returns the command's bytes; the page sequences write them in order.
#include <cstdint>

struct PrintContext;
struct BandBuffer;

struct CommandBytes {
  uint8_t bytes[9];
  uint8_t length;  // 0: the command is not sent
};

CommandBytes ResolutionCommand(const PrintContext* ctx);  // "R"
CommandBytes DirectionCommand(const PrintContext* ctx);   // "D"
CommandBytes ThicknessCommand(const PrintContext* ctx);   // "N" 04
CommandBytes MediaCommand(const PrintContext* ctx);       // "N" 05
CommandBytes RasterFormatCommand(const PrintContext* ctx);  // "P"
CommandBytes FeedCodeCommand(const PrintContext* ctx);    // "T"
CommandBytes PaperSizeCommand(const PrintContext* ctx);   // "s"
CommandBytes MarginCommand(const PrintContext* ctx);      // "S"
CommandBytes PageSideCommand(const PrintContext* ctx);    // "2R", only under its condition
CommandBytes SpecialPaperCommand(const PrintContext* ctx);  // "y"
CommandBytes JpegQualityCommand(const PrintContext* ctx);   // "q"
CommandBytes JpegImageSizeCommand(const PrintContext* ctx, const BandBuffer* band);  // "p"
CommandBytes JpegColorCommand(const PrintContext* ctx);     // "I0" / "I1"
CommandBytes JpegFlagsCommand(const PrintContext* ctx);     // "h"
