// The direct forms compiled game code calls in place of the built-in
// registry, and the commands' start-up, reset and release.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Variables.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Run/InstanceCommandsInternal.h"

namespace
{
// Gives compiled game code entry points with plain arguments that pass on to the matching
// commands. A few do more on the way: they turn a new instance into its id, present a single
// instance as its own target, or read values and fill in defaults. Reset and release of the
// commands' shared state are also passed on from here.
constexpr int32_t kDefaultDestroyTarget = kTargetSelf;
constexpr bool kDefaultRunDestroyEvent = true;
} // namespace

void InstanceCommands_DestroyById(int32_t instanceId)
{
    CInstance* instance = g_InstanceIdMap.Find(instanceId);
    if (instance != nullptr)
        CInstance_Destroy(instance);
}

bool Direct_InstanceExists(CInstance* self, CInstance* other, int32_t target)
{
    return Command_InstanceExists(self, other, target);
}

int32_t Direct_InstanceNumber(CInstance* self, CInstance* other, int32_t target)
{
    return Command_InstanceCount(self, other, target);
}

int32_t Direct_InstanceCreate(int32_t objectIndex, float x, float y)
{
    CInstance* instance = Command_InstanceCreate(objectIndex, x, y);
    // Failure is reported as -1 here, not as the -4 that the finding commands return.
    return instance != nullptr ? instance->id : kCommandFailed;
}

void Direct_InstanceDestroyOne(CInstance* instance, bool runDestroyEvent)
{
    // Null counts as not live, so it ends here as well.
    if (!Commands_IsLive(instance))
        return;
    // The one instance as its own target: the walk of Command_InstanceDestroy
    // with `self` standing for it.
    Command_InstanceDestroy(instance, nullptr, kTargetSelf, runDestroyEvent);
}

void Direct_InstanceDestroy(CInstance* self, CInstance* other, int32_t argumentCount, const RValue* arguments)
{
    // A null array counts as no arguments, whatever the count says. With one argument the target
    // is read and the flag stays true; with none, `self` is destroyed with its Destroy event.
    const bool hasTarget = argumentCount >= 1 && arguments != nullptr;
    const bool hasFlag = argumentCount >= 2 && arguments != nullptr;
    const int32_t target = hasTarget ? RValue_ToInt32(&arguments[0]) : kDefaultDestroyTarget;
    const bool runDestroyEvent = hasFlag ? RValue_ToBool(&arguments[1]) : kDefaultRunDestroyEvent;
    Command_InstanceDestroy(self, other, target, runDestroyEvent);
}

void Direct_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    Command_InstanceChange(instance, objectIndex, performEvents);
}

void Direct_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target)
{
    Command_InstanceActivateObject(self, other, target);
}

void Direct_RoomGotoNext()
{
    Command_RoomGotoNext();
}

void Direct_RoomGotoPrevious()
{
    Command_RoomGotoPrevious();
}

void Direct_RoomRestart()
{
    Command_RoomRestart();
}

void Direct_GameEnd(int32_t argumentCount, const RValue* arguments)
{
    Command_GameEndRequest(argumentCount, arguments);
}

void Direct_GameRestart()
{
    Command_GameRestart();
}

// ---- Start-up and reset ---------------------------------------------------------------------

void InstanceCommands_Reset()
{
    // Only state is reset; the cache arrays stay allocated until InstanceCommands_Free.
    GameEndState_Reset();
    InstanceCache_Reset();
}

void InstanceCommands_Free()
{
    // The game-end state is not touched, so a stored exit code is still there after the release.
    InstanceCache_Free();
}
