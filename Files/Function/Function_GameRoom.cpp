// The room and game built-ins: room changes, game end and restart, sleep, and
// the transition and scheduler rows this platform answers with fixed values.
#include "Files/Function/Function_Game.h"
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Run/InstanceCommands.h"
#include "Files/Support/Linux/Timing.h"

namespace
{

constexpr int kArgRoom = 0;
constexpr int kArgMilliseconds = 0;

// Room neighbours that do not exist.
constexpr double kNoRoom = -1.0;
// What transition_define, transition_exists and scheduler_resolution_get
// answer: transitions and the scheduler resolution are not available here.
constexpr double kNotAvailable = -1.0;

constexpr int32_t kMicrosecondsPerMillisecond = 1000;

} // namespace

int32_t Game_SleepMicroseconds(int32_t milliseconds)
{
    // Wrapping 32-bit product, computed unsigned so the wrap is defined.
    const uint32_t product = static_cast<uint32_t>(milliseconds) * static_cast<uint32_t>(kMicrosecondsPerMillisecond);
    return static_cast<int32_t>(product);
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgRoom + 1))
        return;
    Command_RoomGoto(ZkGI32(args, kArgRoom));
}

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomGotoPrevious();
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomGotoNext();
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kNoRoom);
    if (!GameBuiltin_Have(argc, kArgRoom + 1))
        return;
    GameBuiltin_SetReal(result, Command_RoomPrevious(ZkGI32(args, kArgRoom)));
}

void F_RoomNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, kNoRoom);
    if (!GameBuiltin_Have(argc, kArgRoom + 1))
        return;
    GameBuiltin_SetReal(result, Command_RoomNext(ZkGI32(args, kArgRoom)));
}

void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_RoomRestart();
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Command_GameEndRequest(argc, args);
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Command_GameRestart();
}

void F_TransitionDefine(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GameBuiltin_SetReal(result, kNotAvailable);
}

void F_TransitionExists(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GameBuiltin_SetReal(result, kNotAvailable);
}

void F_Sleep(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!GameBuiltin_Have(argc, kArgMilliseconds + 1))
        return;
    Timing_Sleep(Game_SleepMicroseconds(ZkGI32(args, kArgMilliseconds)), false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GameBuiltin_SetReal(result, kNotAvailable);
}
