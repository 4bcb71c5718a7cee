// Helpers shared by the resource built-in files.
#include "Files/Function/Function_ResourceInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Room/Room.h"

namespace
{

// Handlers use these helpers to store results and to check argument counts. The one piece of
// shared state is this hook table, which starts empty and links sprite playback to sequences; a
// separate walk over the current room marks the instances that show a changed sprite.
ResourceSequenceHooks g_SequenceHooks{};

} // namespace

void ResourceBuiltin_SetReal(RValue& result, double x)
{
    const RValue value = RValue_MakeReal(x);
    RValue_Assign(&result, &value);
}

void ResourceBuiltin_SetString(RValue& result, const char* text)
{
    RValue_SetString(&result, text);
}

bool ResourceBuiltin_Need(int argc, int needed)
{
    // Surplus arguments are accepted; just a shortage raises the error.
    if (argc >= needed)
        return true;
    const char* name = g_pCurrentBuiltinName != nullptr ? g_pCurrentBuiltinName : kNoCurrentBuiltinName;
    RaiseRuntimeError("%s() - wrong number of arguments", name);
    return false;
}

void Resource_SetSequenceHooks(const ResourceSequenceHooks* hooks)
{
    // Null restores the empty table, so later null tests on a hook skip the call.
    g_SequenceHooks = hooks != nullptr ? *hooks : ResourceSequenceHooks{};
}

const ResourceSequenceHooks& Resource_SequenceHooks()
{
    return g_SequenceHooks;
}

void Sprite_MarkInstancesDirty(int32_t spriteIndex)
{
    CRoomRecord* room = Room_Current();
    if (room == nullptr)
        return;
    // Deactivated instances are marked too, so they are not left out when they become active
    // again.
    for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
        for (CInstance* instance = list; instance != nullptr; instance = instance->roomNext)
            if (instance->spriteIndex == spriteIndex)
                instance->MarkDirty();
}
