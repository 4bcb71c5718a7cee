// The dispatch loop shared by the keyboard and mouse phases.
#pragma once

#include "Files/Run/Event.h"
#include "Files/Run/StepInternal.h"

#include <cstdint>

// Takes a fresh phase mark and raises (type, number) on every live instance
// of the listed objects created before it for which accept(instance) holds;
// each instance is both self and other.
template <typename Accept> void InputEvents_Dispatch(int32_t type, int32_t number, Accept&& accept)
{
    const int64_t mark = DispatchCounter_Advance();
    Step_ForEachWithEvent(type, number, mark,
                          [&](CInstance* instance)
                          {
                              if (accept(instance))
                                  PerformEventSafe(instance, instance, type, number);
                          });
}

inline void InputEvents_DispatchAll(int32_t type, int32_t number)
{
    InputEvents_Dispatch(type, number, [](CInstance*) { return true; });
}
