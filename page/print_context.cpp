/*
 * Creates the context without throwing, and frees it with two heap blocks it owns.
 */
#include "page/print_context.h"

#include <cstdlib>
#include <new>

PrintContext* AllocPrintContext() { return new (std::nothrow) PrintContext{}; }

void FreePrintContext(PrintContext* ctx) {
  if (ctx == nullptr) return;
  std::free(ctx->colourLineWork);
  std::free(ctx->rowInks);
  delete ctx;
}
