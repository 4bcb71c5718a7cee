// The native calls of the pads_natives test program, run once at its first
// step; each result is logged as one "natives: ..." line (see PadsNatives.h).
#pragma once

#include "games/pads_natives/PadsNatives.h"

class CInstance;

void PadsNatives_RunCalls(CInstance* self);
