#pragma once
// The page start commands whose parameters follow from the print context.
// Each returns the command's bytes; the page sequences write them in order.
#include <cstdint>

#include "command/command_context.h"
#include "page/page_context.h"

struct BandBuffer;

struct CommandBytes {
  uint8_t bytes[9];
  uint8_t length;  // 0: the command is not sent
};

CommandBytes ResolutionCommand(const PageSetup* page);  // "R"
CommandBytes DirectionCommand(const PageSetup* page);   // "D"
CommandBytes ThicknessCommand(const PageSetup* page);   // "N" 04
CommandBytes MediaCommand(const PageSetup* page);       // "N" 05
CommandBytes RasterFormatCommand(const PageSetup* page);  // "P"
CommandBytes FeedCodeCommand(const PageSetup* page);    // "T"
CommandBytes PaperSizeCommand(const PageSetup* page);   // "s"
CommandBytes MarginCommand(const PageSetup* page);      // "S"
CommandBytes PageSideCommand(const PageSetup* page);    // "2R", only under its condition
CommandBytes SpecialPaperCommand(const PageSetup* page);  // "y"
CommandBytes JpegQualityCommand(const PageSetup* page);   // "q"
CommandBytes JpegImageSizeCommand(const PageSetup* page, const BandBuffer* band);  // "p"
CommandBytes JpegColorCommand(const PageSetup* page);     // "I0" / "I1"
CommandBytes JpegFlagsCommand(const PageSetup* page);     // "h"
