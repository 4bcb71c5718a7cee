// Shared by the two files of the gamepad built-ins: the handlers of each file
// and the helpers both use. The one registration table is in
// Function_Gamepad.cpp.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

class CGamepad;
class CInstance;

#define ZK_GAMEPAD_HANDLER(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// Function_GamepadMapping.cpp: mappings and options.
ZK_GAMEPAD_HANDLER(F_GamepadRemoveMapping);
ZK_GAMEPAD_HANDLER(F_GamepadTestMapping);
ZK_GAMEPAD_HANDLER(F_GamepadGetMapping);
ZK_GAMEPAD_HANDLER(F_GamepadGetGuid);
ZK_GAMEPAD_HANDLER(F_GamepadAddHardwareMappingFromString);
ZK_GAMEPAD_HANDLER(F_GamepadAddHardwareMappingFromFile);
ZK_GAMEPAD_HANDLER(F_GamepadGetHardwareMappings);
ZK_GAMEPAD_HANDLER(F_GamepadSetOption);
ZK_GAMEPAD_HANDLER(F_GamepadGetOption);

#undef ZK_GAMEPAD_HANDLER

// The texts of the mapping and GUID queries.
constexpr const char* kGamepadIndexOutOfRange = "device index out of range";
constexpr const char* kGamepadNoMapping = "no mapping";
constexpr const char* kGamepadNoGuid = "none";

// The pad named by argument `index`, or null outside the pad table.
CGamepad* GamepadBuiltin_Pad(const RValue* args, int index);
void GamepadBuiltin_SetReal(RValue& result, double x);
// The result (undefined on entry) becomes a string holding a copy of `text`.
void GamepadBuiltin_SetText(RValue& result, const char* text);
