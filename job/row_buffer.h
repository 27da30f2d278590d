#pragma once
// The row buffer: the raw RGB rows of the band being read and rendered.
#include <cstdint>

// Makes room for `rows` rows of `bytesPerRow` bytes; 0, or 1 with a message.
[[nodiscard]] int AllocRowBuffer(int32_t bytesPerRow, int32_t rows);
// The band is done; the memory stays mapped for the next band.
void FreeRowBuffer();
// The rows of the band being processed; null when none is held.
uint8_t* CurrentRowBuffer();
// Unmaps the memory at the end of the job.
void ReleaseRowBlock();
