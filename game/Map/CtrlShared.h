// What the controller's units share, and the call every other object makes
// of the controller through its `ctrl` variable.
#pragma once

#include "game/GameCode.h"

#include <cstdint>
#include <initializer_list>

// variable = instance_create_depth(x, y, depth, object); variable.ctrl = self.
// Two statements: each is numbered by unit.Next().
void Ctrl_CreateOwned(GameUnitLines& unit, const NameRef& variable, double x, double y, double depth, int32_t object);

// ctrl.<method>(args...) from `self`: the controller's method runs with the
// controller as self and `self` as other. No controller, or a controller
// without the method, fails with the engine's own report, as the script's
// member read does.
void Ctrl_CallMethod(CInstance* self, const NameRef& method, std::initializer_list<RValue> args);

// audio_play_sound(sound, priority, loop), its voice id dropped.
void Game_PlaySound(CInstance* self, CInstance* other, int32_t sound, double priority, bool loop);
