// The room transitions' own helpers shared by their source files.
#pragma once

#include <cstdint>

class CInstance;

// The list keeps each listed instance alive with a collector root of its
// own, apart from the roots of the rooms the instance leaves and enters.
//
// Appends an instance with a copy of its layer's name (null for none); false
// when memory runs out (the instance is then not carried).
bool PersistentList_Append(CInstance* instance, const char* layerName);
// Empties the list, letting go of its instances, and frees the names; the
// capacity goes back to 10. Instances still listed when a new game starts
// belong to no room: the collector then frees them.
void PersistentList_Reset();
// As Reset, and frees the list's storage (end of the run).
void PersistentList_Free();
// Whether frames run the game (set when the first room starts, cleared when
// the game ends).
void Run_MarkStarted(bool started);
