/*
 * Gives a button its press feedback and takes it back over the following steps. The instance's two
 * scales are the only state between them: a press sets both, and each later step lowers both until
 * the x scale is no longer above rest.
 */
#include "game/Map/BtnPress.h"

#include "game/GameRefs.h"
#include "game/Map/CtrlShared.h"
#include "game/Map/GameAssets.h"

namespace
{

constexpr double kClickPriority = 0;
constexpr bool kClickLooped = false;

} // namespace

void Button_Click(CInstance* self, CInstance* other)
{
    Game_PlaySound(self, other, kSnd_click, kClickPriority, kClickLooped);
}

// Marks lines in the caller's unit and opens none of its own, so a trace shows the button's event.
void Button_Grow(StackTraceScope& unit, int32_t line, CInstance* self)
{
    unit.SetLine(line);
    GameCode_SetBuiltin(self, GameBuiltinVar::image_xscale, RValue_MakeReal(kButtonPressedScale));
    unit.SetLine(line + 1);
    GameCode_SetBuiltin(self, GameBuiltinVar::image_yscale, RValue_MakeReal(kButtonPressedScale));
}

void Button_ClickGrowAndCall(StackTraceScope& unit, CInstance* self, CInstance* other, const NameRef& method,
                             std::initializer_list<RValue> args)
{
    unit.SetLine(1);
    Button_Click(self, other);
    Button_Grow(unit, 2, self);
    unit.SetLine(4);
    Ctrl_CallMethod(self, method, args);
}

void Button_Shrink(StackTraceScope& unit, CInstance* self)
{
    unit.SetLine(1);
    if (GameCode_BuiltinReal(self, GameBuiltinVar::image_xscale) > kButtonRestScale)
    {
        unit.SetLine(2);
        GameCode_SetBuiltin(
            self, GameBuiltinVar::image_xscale,
            RValue_MakeReal(GameCode_BuiltinReal(self, GameBuiltinVar::image_xscale) - kButtonShrinkStep));
        unit.SetLine(3);
        GameCode_SetBuiltin(
            self, GameBuiltinVar::image_yscale,
            RValue_MakeReal(GameCode_BuiltinReal(self, GameBuiltinVar::image_yscale) - kButtonShrinkStep));
    }
}
