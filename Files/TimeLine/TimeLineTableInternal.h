// What the TMLN loader needs of the timeline table.
#pragma once

#include <cstdint>

class CTimeLine;

// Empties the table and gives it `count` empty slots. False when out of
// memory (the table is then empty).
bool TimeLineTable_SizeForLoad(int32_t count);
// Puts a loaded timeline (the table takes it) and its name into slot
// `index`, which must lie inside the table. The name points into the game
// data's image and is never freed.
void TimeLineTable_SetLoaded(int32_t index, CTimeLine* timeline, const char* imageName);
