// Placeholder until page setup is built.
#include "page/page_setup.h"

#include "page/print_context.h"

void SetupPrintContext(JobState*) {}
void ComposePrintMode(PrintContext*) {}
int JpegAllowed(const PrintContext*) { return 0; }
uint8_t ComputeRasterLayout(const PrintContext*) { return 0; }
void SetupHoldMode(PrintContext*) {}
