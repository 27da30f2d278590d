#include "page/print_context.h"

#include <new>

PrintContext* AllocPrintContext() { return new (std::nothrow) PrintContext{}; }

void FreePrintContext(PrintContext* ctx) { delete ctx; }
