// Shared between the engine's own source files.
#pragma once

// Reads (and so clears) the mixer's error word and prints it with `place`
// when it is set.
void Audio_ReportMixerError(const char* place);
