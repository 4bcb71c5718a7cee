#include "game/Map/BtnPress.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "game/GameRefs.h"
#include "game/Map/GameAssets.h"

namespace
{

constexpr double kClickPriority = 0;
constexpr bool kClickLooped = false;

double BuiltinReal(CInstance* self, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetBuiltin(self, variable);
    return RValue_ToReal(&value.value);
}

void CallAndDrop(CInstance* self, const RValue& method, std::initializer_list<RValue> args)
{
    HeldValue result;
    result.value = GameCode_CallMethodValue(self, self, method, args);
}

} // namespace

void Button_BindPress(CInstance* self, ScriptRefCompiledFunction press)
{
    HeldValue method;
    RValue_NewMethod(&method.value, press, self);
    GameCode_SetInstanceVariable(self, GameVar::press, method.value);
}

void Button_CallOwnPress(CInstance* self)
{
    HeldValue method;
    method.value = GameCode_GetInstanceVariable(self, GameVar::press);
    CallAndDrop(self, method.value, {});
}

void Button_Click(CInstance* self, CInstance* other)
{
    GameCode_CallVoid(self, other, GameFn::audio_play_sound,
                      {RValue_MakeReal(kSnd_click), RValue_MakeReal(kClickPriority), RValue_MakeBool(kClickLooped)});
}

void Button_Grow(StackTraceScope& unit, int32_t line, CInstance* self)
{
    unit.SetLine(line);
    GameCode_SetBuiltin(self, GameBuiltinVar::image_xscale, RValue_MakeReal(kButtonPressedScale));
    unit.SetLine(line + 1);
    GameCode_SetBuiltin(self, GameBuiltinVar::image_yscale, RValue_MakeReal(kButtonPressedScale));
}

void Button_CallController(CInstance* self, const NameRef& method, std::initializer_list<RValue> args)
{
    HeldValue controller;
    controller.value = GameCode_GetInstanceVariable(self, GameVar::ctrl);
    // A controller without the method (or no controller) fails here with the
    // engine's own report, as the script's member read does.
    HeldValue function;
    Variable_GetFromValue(&controller.value, method.id, kArrayWholeValueIndex, &function.value, false, false);
    CallAndDrop(self, function.value, args);
}

void Button_ClickGrowAndCall(StackTraceScope& unit, CInstance* self, CInstance* other, const NameRef& method,
                             std::initializer_list<RValue> args)
{
    unit.SetLine(1);
    Button_Click(self, other);
    Button_Grow(unit, 2, self);
    unit.SetLine(4);
    Button_CallController(self, method, args);
}

void Button_Shrink(StackTraceScope& unit, CInstance* self)
{
    unit.SetLine(1);
    if (BuiltinReal(self, GameBuiltinVar::image_xscale) > kButtonRestScale)
    {
        unit.SetLine(2);
        GameCode_SetBuiltin(self, GameBuiltinVar::image_xscale,
                            RValue_MakeReal(BuiltinReal(self, GameBuiltinVar::image_xscale) - kButtonShrinkStep));
        unit.SetLine(3);
        GameCode_SetBuiltin(self, GameBuiltinVar::image_yscale,
                            RValue_MakeReal(BuiltinReal(self, GameBuiltinVar::image_yscale) - kButtonShrinkStep));
    }
}
