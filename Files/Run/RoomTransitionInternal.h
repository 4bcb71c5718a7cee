// The room transitions' own helpers shared by their source files.
#pragma once

#include <cstdint>

class CInstance;

// Appends an instance with a copy of its layer's name (null for none); false
// when memory runs out (the instance is then not carried).
bool PersistentList_Append(CInstance* instance, const char* layerName);
// Empties the list and frees the names; the capacity goes back to 10.
void PersistentList_Reset();
// Frees the list's storage (end of the run).
void PersistentList_Free();
// Instances still carried when a new game starts (or the run ends) belong
// to no room: their roots go, so the collector frees them; then Reset.
void PersistentList_DropAll();
// Whether frames run the game (set when the first room starts, cleared when
// the game ends).
void Run_MarkStarted(bool started);
