// Shared between the FilterHost's object code and its drawing sequences.
#pragma once

#include "Files/Shader/FilterHost.h"

// The Draw event (type 8, number 0): the only event the layer methods act in.
constexpr int32_t kFilterHostEventType = 8;
constexpr int32_t kFilterHostEventNumber = 0;

// Frees the three per-parameter handle arrays; handleCount becomes 0.
void FilterHost_FreeHandles(FilterHost* host);
