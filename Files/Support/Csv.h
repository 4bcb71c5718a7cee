// Reading comma-separated text into a new grid. Every cell a field reaches
// holds a string; the file's bytes are taken as they are.
#pragma once

#include <cstdint>

// Result of CSV_LoadGrid when no grid was made.
constexpr int32_t kCsvNoGrid = -1;

// Finds the file (save area first, then the bundle area), creates a grid of
// (fields of the first line) x (non-empty lines) and fills it. -1 for a
// missing or empty file or one of nothing but line breaks.
int32_t CSV_LoadGrid(const char* fileName);
// Same, from text already in memory (`length` bytes; a zero byte ends it
// early). The text is copied, never changed.
int32_t CSV_LoadGridFromText(const char* text, int64_t length);
// Parses every line into the grid named by `handle`: 1, or 0 when the handle
// names no grid.
int32_t CSV_FillGrid(char** lines, int32_t lineCount, int32_t handle);
// Number of fields of one line by the quote rules of the field parser.
int32_t CSV_CountColumns(const char* line);

// interface settled
