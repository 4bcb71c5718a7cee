// What the PATH loader needs of the path table.
#pragma once

#include <cstdint>

class CPathData;

// A copy of `name` (engine allocator), or null for null.
char* PathTable_CopyName(const char* name);
// Empties the table and gives it `count` empty slots (capacity = count).
bool PathTable_SizeForLoad(int32_t count);
// Puts a loaded path and its name (the table takes both) into slot `index`,
// which must lie inside the table.
void PathTable_SetLoaded(int32_t index, CPathData* path, char* name);
