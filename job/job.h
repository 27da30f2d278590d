#pragma once
// The entry point, the page reader and the job loop.
#include <cstdint>
#include <cstdio>

struct FilterOptions;
struct JobState;

[[nodiscard]] int FilterMain(int argc, char** argv);
[[nodiscard]] int ParseCommandLine(int argc, char** argv, FilterOptions* options);

// 0: a header was read; 1: the input ended before any header byte;
// -1: the header is invalid or the input ended inside it.
[[nodiscard]] int ReadPpmHeader(FILE* input);

[[nodiscard]] int PrintJob(FilterOptions* options);
[[nodiscard]] int BeginPage(FilterOptions* options, int sheet, JobState* job);
[[nodiscard]] int TransferPageBands(FilterOptions* options, JobState* job);
int FinishPage(JobState* job);
[[nodiscard]] int CreateTempFile(char* path, int size);
[[nodiscard]] int AllocRowBuffer(int32_t bytesPerRow, int32_t rows);
void FreeRowBuffer();
// The raw RGB rows of the band being processed; null when none is held.
uint8_t* CurrentRowBuffer();

// Termination. The SIGTERM handler only records the request; the sequence
// (form feed, end of job, release, exit status 0) runs at the next safe
// point, where the job loop or a rendering stage calls PollTermination.
void PollTermination();
bool TerminationRequested();

// Makes the job loop behave as if its records could not be allocated.
void SetJobRecordAllocFailureForTesting(bool fail);
