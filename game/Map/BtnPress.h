// What the six buttons share. Each button's create event binds a method
// `press` to the instance; its mouse event (6, 4) and its key events only call
// that method; `press` gives the feedback (a click, growth to twice the size)
// and acts, mostly through a method of the controller in `ctrl`; the step
// event shrinks the button back by a tenth a step.
#pragma once

#include "Files/Code/RValue.h"
#include "Files/Code/StackTrace.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"

#include <cstdint>
#include <initializer_list>

class CInstance;

// The scale a press sets, the step's shrink and the scale below which the
// step leaves the button alone.
constexpr double kButtonPressedScale = 2;
constexpr double kButtonShrinkStep = 0.1;
constexpr double kButtonRestScale = 1;

// The click sound: sound 2, priority 0, not looped.
void Button_Click(CInstance* self, CInstance* other);
// image_xscale = 2, then image_yscale = 2, at lines `line` and `line` + 1.
void Button_Grow(StackTraceScope& unit, int32_t line, CInstance* self);
// Click, grow, then the controller's method: the whole press of the
// fullscreen, filter and map-art buttons (lines 1 to 4).
void Button_ClickGrowAndCall(StackTraceScope& unit, CInstance* self, CInstance* other, const NameRef& method,
                             std::initializer_list<RValue> args);
// The step event: while image_xscale is above 1, both scales lose 0.1. Only
// the x scale is tested, and nothing snaps the scale back to exactly 1.
void Button_Shrink(StackTraceScope& unit, CInstance* self);

// The units of a button's events other than its create event.
#define ZK_BUTTON_PRESS_EVENT_UNIT(object, event)                                                                      \
    void vls_Object_##object##_##event(CInstance* self, CInstance*)                                                    \
    {                                                                                                                  \
        ZK_GAME_UNIT("vls_Object_" #object "_" #event);                                                                \
        ZK_GAME_LINE(1);                                                                                               \
        GameCode_CallOwnMethod(self, GameVar::press, {});                                                              \
    }

#define ZK_BUTTON_STEP_UNIT(object)                                                                                    \
    void vls_Object_##object##_Step_0(CInstance* self, CInstance*)                                                     \
    {                                                                                                                  \
        ZK_GAME_UNIT("vls_Object_" #object "_Step_0");                                                                 \
        Button_Shrink(zkGameUnitFrame, self);                                                                          \
    }

#define ZK_BUTTON_PRECREATE_UNIT(object)                                                                               \
    void vls_Object_##object##_PreCreate_0(CInstance* self, CInstance* other)                                          \
    {                                                                                                                  \
        ZK_GAME_UNIT("vls_Object_" #object "_PreCreate_0");                                                            \
        ZK_GAME_LINE(1);                                                                                               \
        GameCode_EventInherited(self, other);                                                                          \
    }

// Step, left press on the instance, one key, pre-create.
#define ZK_BUTTON_EVENT_UNITS(object, key)                                                                             \
    ZK_BUTTON_STEP_UNIT(object)                                                                                        \
    ZK_BUTTON_PRESS_EVENT_UNIT(object, Mouse_4)                                                                        \
    ZK_BUTTON_PRESS_EVENT_UNIT(object, KeyPress_##key)                                                                 \
    ZK_BUTTON_PRECREATE_UNIT(object)
