#pragma once
// Filter error codes and their messages, in one table (errors.cpp) that is
// checked against this list at compile time.

enum FilterError : int {
  ERR_NONE = 0,
  ERR_OPEN_FILE = 1,
  ERR_INVALID_OPTION = 2,
  ERR_EXCEPTION = 3,
  ERR_SECTION_NOT_FOUND = 4,
  ERR_PRINTER_NAME = 5,
  ERR_PAPERINF_FORMAT = 6,
  ERR_PAPER_NOT_FOUND = 7,
  ERR_MODEL_NOT_SUPPORTED = 8,
  ERR_NO_MEMORY = 9,
  ERR_PRINT_PHASE = 10,
  ERR_PROHIBITED_ITEM = 11,
  ERR_OUT_OF_RANGE = 12,
  ERR_LAST = ERR_OUT_OF_RANGE,
};

// The exit status of a job whose command stream could not be written to the
// printer. It is not an error code of the table: its message names the
// system's cause.
constexpr int EXIT_OUTPUT_FAILED = 13;
static_assert(EXIT_OUTPUT_FAILED > ERR_LAST, "the output failure status is no error code");

// Writes "ERROR: Writing to the printer failed: " and the text of `errnum`
// to standard error and returns EXIT_OUTPUT_FAILED.
int ReportOutputFailure(int errnum);

// Writes the message of `code` to standard error (the form with the name
// when `name` is not null and the code has one) and returns `code`.
// Code 0 and codes outside the table write nothing.
int ReportError(int code, const char* name);

// Receives each error line exactly as it would be written ("Error: ... !!"),
// without its newline. A program that runs the filter in-process (the CUPS
// raster filter) sets one to pass the lines on in its own form.
using ErrorLineSink = void (*)(const char* line);
// Null restores standard error.
void SetErrorLineSink(ErrorLineSink sink);
