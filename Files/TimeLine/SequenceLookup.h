// Sequences (asset type 11) and animation curves (asset type 12) as assets:
// whether an index is a live asset, its name, the asset bearing a name; the
// binding of the function names the game data gives sequences and moments to
// method values, run once by the game preparation.
#pragma once

#include <cstdint>

// 0 <= index < the table's capacity and the slot holds a sequence (curve).
bool Sequence_Exists(int32_t index);
// The name; null for a bad index, a free slot or no name.
const char* Sequence_GetName(int32_t index);
// The id of the first sequence, in slot order, named exactly `name` (bytes
// compared, case counts); -1 when none.
int32_t Sequence_Find(const char* name);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);
int32_t AnimCurve_Find(const char* name);

// For every sequence of the table: each event handler of index 0 to 6 whose
// function the built-in "method" turns into a method (bound to nothing)
// becomes the value of the event member of that index (event_create ...
// event_async_system); indices outside 0..6 are skipped. Each moment key
// that still has a function name gets, when a script function has that
// name, the method of it in its member "event"; found or not, the name is
// then freed, so a second run binds nothing more. Always true.
bool Sequence_PrepareEvents();
