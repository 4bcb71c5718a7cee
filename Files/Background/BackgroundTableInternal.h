// What the run-time background operations do to the background table itself.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class CBackgroundImage;

// Name of a slot added at run time, with its index.
constexpr const char* kBackgroundNewNameFormat = "__newbackground%d";
constexpr size_t kBackgroundNewNameSize = 32;

// Appends a slot holding `background` (owned from now on) under the name
// "__newbackground<index>"; returns the new index.
int32_t Background_AppendSlot(CBackgroundImage* background);
// The background of slot `index`, after putting a new empty one into the slot
// when it held none; null for an index outside the table.
CBackgroundImage* Background_FillSlot(int32_t index);
// Destroys the slot's background and frees its name; the slot stays, empty.
// False for an index outside the table or an empty slot.
bool Background_EmptySlot(int32_t index);
