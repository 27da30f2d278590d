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

// How much a message matters to the person printing.
enum class MessageLevel { kDebug, kInfo, kWarning, kError };

// One message of a job as a front end receives it: its level and code, so
// that no front end has to read them out of the text, and the text both as
// the line kxfilter writes on standard error and as the bare message.
struct FilterMessage {
  MessageLevel level;
  int code;          // the filter error code (1..12), EXIT_OUTPUT_FAILED, or 0
  int jobMessage;    // the JobMessage of a job loop message, -1 for the others
  const char* line;  // the whole line without its newline ("Error: ... !!", "ERROR: ...")
  const char* text;  // the message alone: no "Error: "/"ERROR: "/"INFO: "/"DEBUG: ", no " !!"
};

// Where the messages of a job go. A null sink, or one without `emit`,
// writes each line to standard error as kxfilter does.
struct MessageSink {
  void (*emit)(void* context, const FilterMessage& message);
  void* context;
};

// Reports "ERROR: Writing to the printer failed: " and the text of `errnum`
// and returns EXIT_OUTPUT_FAILED.
int ReportOutputFailure(const MessageSink* sink, int errnum);

// Reports the message of `code` (the form with the name when `name` is not
// null and the code has one) and returns `code`. Code 0 and codes outside
// the table report nothing.
int ReportError(const MessageSink* sink, int code, const char* name);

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

// Reports the line of `message`.
void ReportJobMessage(const MessageSink* sink, JobMessage message);

// Reports a line of the front end's own ("INFO: Printing page 2"), with the
// level and code given; the bare text is the line without its prefix.
void ReportLine(const MessageSink* sink, MessageLevel level, int code, const char* line);
