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

// The run-time messages of the job loop, each one line on standard error
// with its prefix ("ERROR: ", "INFO: ", "DEBUG: ") as the spooler reads it.
enum JobMessage : int {
  MSG_START_JOB_FAILED,     // the start-job operation failed
  MSG_START_PAGE_FAILED,    // the start-page operation failed
  MSG_COPY_READ_FAILED,     // a band could not be read back from the copy file
  MSG_READ_PIXELS_FAILED,   // the input ended before a band's first byte
  MSG_COPY_WRITE_FAILED,    // a band could not be written to the copy file
  MSG_COPY_CREATE_FAILED,   // the copy file could not be created
  MSG_PRINTER_READY,        // the closing message of a job with pages
  MSG_NO_PAGES,             // the closing message of a job without pages
  MSG_INVALID_PARAMETERS,   // a row buffer of rows without bytes
  MSG_NO_ROW_MEMORY,        // the row buffer could not be allocated
  MSG_NO_GRAY_MEMORY,       // the grey memory of a band could not be allocated
  MSG_LAST = MSG_NO_GRAY_MEMORY,
};

// Writes the line of `message` to standard error.
void ReportJobMessage(JobMessage message);

// Receives each error line exactly as it would be written ("Error: ... !!"),
// without its newline. A program that runs the filter in-process (the CUPS
// raster filter) sets one to pass the lines on in its own form.
using ErrorLineSink = void (*)(const char* line);
// Null restores standard error.
void SetErrorLineSink(ErrorLineSink sink);
