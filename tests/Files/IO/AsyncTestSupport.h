// Shared helpers of the asynchronous-event and HTTP tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/Async.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsMap.h"

// Start-up as the engine does it: the locks exist before any thread uses them.
inline void AsyncTest_Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    DsMutex_Init();
    Wire_DsLockHooks();
    Async_Init();
    Buffer_RegisterBuiltins();
}

inline std::vector<std::string> AsyncTest_MapKeys(int32_t handle)
{
    std::vector<std::string> keys;
    CDS_Map* map = DsMap_Get(handle);
    if (map == nullptr)
        return keys;
    for (RValue* key = map->FindFirst(); key != nullptr; key = map->FindNext(key))
        keys.push_back(RValue_StringText(key));
    return keys;
}

inline const RValue* AsyncTest_MapValue(int32_t handle, const char* key)
{
    CDS_Map* map = DsMap_Get(handle);
    if (map == nullptr)
        return nullptr;
    RValue keyValue = RValue_MakeUndefined();
    RValue_InitString(&keyValue, key);
    DsMapPair* pair = map->Find(&keyValue);
    RValue_DropRef(&keyValue);
    return pair != nullptr ? &pair->value : nullptr;
}

// The real (or bool) held under the key; NaN when there is none.
inline double AsyncTest_MapReal(int32_t handle, const char* key)
{
    const RValue* value = AsyncTest_MapValue(handle, key);
    if (value == nullptr || (RValue_Kind(value) != kRValueReal && RValue_Kind(value) != kRValueBool))
        return std::nan("");
    return value->val;
}

// The string held under the key; "<none>" when there is no string.
inline std::string AsyncTest_MapString(int32_t handle, const char* key)
{
    const RValue* value = AsyncTest_MapValue(handle, key);
    if (value == nullptr || RValue_Kind(value) != kRValueString)
        return "<none>";
    return RValue_StringText(value);
}
