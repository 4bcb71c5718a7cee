// The pads_natives program's pad: the replay device source and its plugging
// schedule (see PadsNatives.h).
#pragma once

#include <cstdint>

// Makes the replay source the gamepad layer's device source (once).
void PadsNativesReplay_Install();
// Plugs or unplugs the pad when `step` is one of the schedule's steps.
void PadsNativesReplay_AtStep(int32_t step);
