// The gamepad built-ins that read and change controller mappings, and the
// option built-ins (pads here carry no options, so those always fail).
#include "Files/Function/Function_GamepadInternal.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/GamepadMapping.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace
{

constexpr const char* kSetOptionFailedFormat = "Failed to set option '%s' for gamepad %d.\n";
constexpr const char* kGetOptionFailedFormat = "Could not get option '%s' for gamepad %d.\n";

constexpr int kArgPad = 0;
constexpr int kArgMappingText = 1;
constexpr int kArgText = 0;
constexpr int kArgOptionName = 1;
constexpr int kArgOptionValue = 2;

// The written form of a mapping, appended to `out`.
void AppendText(std::string& out, const GamepadMapping* mapping)
{
    // The block that GamepadMapping_ToText hands back is owned here. It is copied into `out`
    // before ZK_FREE, and no pointer to it is kept.
    char* text = GamepadMapping_ToText(mapping);
    out += text;
    ZK_FREE(text);
}

} // namespace

// The pad's own mapping is deleted with it; database members stay in the list.
void F_GamepadRemoveMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Set before the lookup, so the script gets 0 whether or not the index names a pad.
    GamepadBuiltin_SetReal(result, 0.0);
    CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad != nullptr)
        pad->SetMapping(nullptr);
}

// The parsed mapping belongs to the pad alone; it is not added to the list.
void F_GamepadTestMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, 0.0);
    CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    // The mapping text is read and parsed only once the pad is known to exist; with a bad index,
    // argument 1 is not looked at.
    if (pad != nullptr)
        pad->SetMapping(GamepadMapping_Parse(ZkGS(args, kArgMappingText)));
}

// Every path sets the result exactly once, since GamepadBuiltin_SetText expects it undefined. The
// script gets one of two fixed texts or the mapping's written form.
void F_GamepadGetMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad == nullptr)
    {
        GamepadBuiltin_SetText(result, kGamepadIndexOutOfRange);
        return;
    }
    if (pad->Mapping() == nullptr)
    {
        GamepadBuiltin_SetText(result, kGamepadNoMapping);
        return;
    }
    std::string text;
    AppendText(text, pad->Mapping());
    // SetText copies the characters, so the local string may end with this call.
    GamepadBuiltin_SetText(result, text.c_str());
}

void F_GamepadGetGuid(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = GamepadBuiltin_Pad(args, kArgPad);
    if (pad == nullptr)
        GamepadBuiltin_SetText(result, kGamepadIndexOutOfRange);
    else
        GamepadBuiltin_SetText(result, pad->guidText != nullptr ? pad->guidText : kGamepadNoGuid);
}

// The result is 0 whatever becomes of the line, so a script cannot tell from it whether the
// mapping was taken.
void F_GamepadAddHardwareMappingFromString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, 0.0);
    GamepadMappings_AddLine(ZkGS(args, kArgText));
}

void F_GamepadAddHardwareMappingFromFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, GamepadMappings_AddFromFile(ZkGS(args, kArgText)));
}

// Newest first, each mapping followed by a line feed.
void F_GamepadGetHardwareMappings(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    std::string text;
    // Mappings are appended to one string: a list holding B and then A gives "B\nA\n", and an
    // empty list gives an empty string.
    for (const GamepadMapping* mapping = GamepadMappings_Head(); mapping != nullptr; mapping = mapping->next)
    {
        AppendText(text, mapping);
        text += '\n';
    }
    GamepadBuiltin_SetText(result, text.c_str());
}

void F_GamepadSetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GamepadBuiltin_SetReal(result, 0.0);
    // The index is read directly, not through GamepadBuiltin_Pad, because the failure message
    // below prints it.
    const int32_t index = ZkGI32(args, kArgPad);
    CGamepad* pad = Gamepad_Get(index);
    if (pad == nullptr)
        return;
    const char* name = ZkGS(args, kArgOptionName);
    // SetOption is tried only for a name that FindOption knows. An unknown name and a refused
    // value end in the same message, with the result still 0.
    if (pad->FindOption(name) < 0 || !pad->SetOption(name, args[kArgOptionValue]))
    {
        g_pConsole->Output(kSetOptionFailedFormat, name, index);
        return;
    }
    GamepadBuiltin_SetReal(result, 1.0);
}

// No default result is set here, unlike in F_GamepadSetOption: for a missing pad or an unknown
// option the result stays as it was on entry.
void F_GamepadGetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = ZkGI32(args, kArgPad);
    const CGamepad* pad = Gamepad_Get(index);
    if (pad == nullptr)
        return;
    const char* name = ZkGS(args, kArgOptionName);
    const int option = pad->FindOption(name);
    // A negative index means the name was not found; the upper bound keeps the access to `options`
    // below inside the pad's table.
    if (option < 0 || option >= pad->optionCount)
    {
        g_pConsole->Output(kGetOptionFailedFormat, name, index);
        return;
    }
    RValue_CopyFresh(&result, &pad->options[option].value);
}
