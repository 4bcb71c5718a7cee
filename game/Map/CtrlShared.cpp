/*
 * Thin helpers over the engine calls: creation of an object linked back to its creator, a method
 * call made through that link, and sound playback with plain C++ arguments wrapped as script
 * values.
 */
#include "game/Map/CtrlShared.h"

#include "game/GameRefs.h"

void Ctrl_CreateOwned(GameUnitLines& unit, const NameRef& variable, double x, double y, double depth, int32_t object)
{
    // The line number advances before each statement; the local keeps the new instance for the
    // second.
    unit.Next();
    HeldValue created;
    created.value = GameCode_Create(unit.self, unit.other, x, y, depth, object);
    GameCode_SetInstanceVariable(unit.self, variable, created.value);
    unit.Next();
    GameCode_SetMember(created.value, GameVar::ctrl, GameCode_InstanceValue(unit.self));
}

void Ctrl_CallMethod(CInstance* self, const NameRef& method, std::initializer_list<RValue> args)
{
    HeldValue ctrl;
    ctrl.value = GameCode_GetInstanceVariable(self, GameVar::ctrl);
    GameCode_CallMember(self, ctrl.value, method, args);
}

void Game_PlaySound(CInstance* self, CInstance* other, int32_t sound, double priority, bool loop)
{
    GameCode_CallVoid(self, other, GameFn::audio_play_sound,
                      {RValue_MakeReal(sound), RValue_MakeReal(priority), RValue_MakeBool(loop)});
}
