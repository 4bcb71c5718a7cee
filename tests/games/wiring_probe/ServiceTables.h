// What the wiring_probe test program reports: every member of every services
// table of the engine that is still null once the runner has started. The
// program's global script prints one line per member,
// "null hook: <table>.<member>", then the totals line.
#pragma once

#include <cstdint>

constexpr const char* kWiringProbeNullLine = "null hook: ";
constexpr const char* kWiringProbeDoneLine = "wiring probe: walked";

// Calls `visit` for each null member, in table order; counts the tables and
// members walked.
void WiringProbe_ForEachNull(void (*visit)(const char* table, const char* member, void* context), void* context,
                             int32_t* tables, int32_t* members);
