// scr_windowSetup and scr_windowResizeRatio: the window shows the 480 x 270
// view at the largest whole scale that fits the display less a border; and
// the global body of their file.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Variables.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"

namespace
{

// All sizes here are in view pixels before scaling: at scale 3 the 480 x 270 view fills 1440 x
// 810.
constexpr double kViewWidth = 480;
constexpr double kViewHeight = 270;
// Taken once from the display's width and once from its height, not once per side: a 1920 x 1080
// display leaves 1900 x 1060 for the window.
constexpr double kBorderSafe = 20;
constexpr double kFirstScale = 1;
// The loop tries i = 2 .. 19; the scale chosen is i - 1.
constexpr int32_t kFirstTry = 2;
constexpr int32_t kTryLimit = 20;

// Writes one element of a per-view port array, at the index view_current holds at the time of the
// call.
void SetViewPort(CInstance* self, const NameRef& port, double size)
{
    HeldValue current;
    current.value = GameCode_GetBuiltin(self, GameBuiltinVar::view_current);
    RValue value = RValue_MakeReal(size);
    Variable_SetBuiltin(self, port.id, RValue_ToInt32(&current.value), &value);
}

// One side over the limit is enough, and an exact fit still passes. With 1900 x 1060 to fill,
// scale 3 passes (1440 x 810), while scale 4 fails on width alone, as 1920 > 1900.
bool TooLarge(int32_t scale)
{
    return GameCode_GlobalReal(GameVar::screenWidth) * scale >
               GameCode_GlobalReal(GameVar::physical_display_width) - GameCode_GlobalReal(GameVar::screen_bordersafe) ||
           GameCode_GlobalReal(GameVar::screenHeight) * scale >
               GameCode_GlobalReal(GameVar::physical_display_height) - GameCode_GlobalReal(GameVar::screen_bordersafe);
}

// The counter lives in the instance's `i`, as the script keeps it; the loop
// itself counts locally so that an instance that cannot hold variables still
// ends it.
void ChooseScale(GameUnitLines& unit)
{
    int32_t i = kFirstTry;
    for (; i < kTryLimit; ++i)
    {
        unit.Next();
        // Stored before the test, so after an early return the instance's i holds the scale that
        // failed, one above the scale chosen.
        GameCode_SetInstanceVariable(unit.self, GameVar::i, RValue_MakeReal(i));
        if (TooLarge(i))
        {
            // The scale below the first failure. If 2 already fails the result is 1, which is
            // never tested itself, so the scale cannot drop to 0 on a small display.
            GameCode_SetGlobalReal(GameVar::screenScale, i - 1);
            return;
        }
    }
    GameCode_SetInstanceVariable(unit.self, GameVar::i, RValue_MakeReal(i));
}

} // namespace

// Reads screenWidth, screenHeight and screen_bordersafe from the globals, so these must be set
// before it runs.
RValue* vls_Script_scr_windowResizeRatio(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_windowResizeRatio");
    *result = RValue_MakeUndefined();
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    // TooLarge reads the display size from these two globals, so both are refreshed before
    // ChooseScale.
    GameCode_SetGlobalReal(GameVar::physical_display_width,
                           GameCode_CallReal(self, other, GameFn::display_get_width, {}));
    unit.Next();
    GameCode_SetGlobalReal(GameVar::physical_display_height,
                           GameCode_CallReal(self, other, GameFn::display_get_height, {}));
    ChooseScale(unit);

    const double width = GameCode_GlobalReal(GameVar::screenWidth) * GameCode_GlobalReal(GameVar::screenScale);
    const double height = GameCode_GlobalReal(GameVar::screenHeight) * GameCode_GlobalReal(GameVar::screenScale);
    unit.Next();
    // The view port and the window get the same size, so each view pixel covers a whole square of
    // window pixels.
    SetViewPort(self, GameBuiltinVar::view_wport, width);
    unit.Next();
    SetViewPort(self, GameBuiltinVar::view_hport, height);
    unit.Next();
    GameCode_CallVoid(self, other, GameFn::window_set_size, {RValue_MakeReal(width), RValue_MakeReal(height)});
    return result;
}

RValue* vls_Script_scr_windowSetup(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_scr_windowSetup");
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    // Without linear filtering the enlarged pixels keep hard edges.
    GameCode_CallVoid(self, other, GameFn::gpu_set_tex_filter, {RValue_MakeBool(false)});
    ZK_GAME_LINE(2);
    GameCode_CallVoid(self, other, GameFn::window_set_fullscreen, {RValue_MakeBool(false)});
    ZK_GAME_LINE(3);
    GameCode_CallVoid(self, other, GameFn::window_center, {});
    ZK_GAME_LINE(4);
    // This global and the next three are the input of scr_windowResizeRatio, called last.
    GameCode_SetGlobalReal(GameVar::screenWidth, kViewWidth);
    ZK_GAME_LINE(5);
    GameCode_SetGlobalReal(GameVar::screenHeight, kViewHeight);
    ZK_GAME_LINE(6);
    GameCode_SetGlobalReal(GameVar::screen_bordersafe, kBorderSafe);
    ZK_GAME_LINE(7);
    GameCode_SetGlobalReal(GameVar::screenScale, kFirstScale);
    ZK_GAME_LINE(8);
    // Receives the undefined result of the call, which nothing reads.
    HeldValue ignored;
    vls_Script_scr_windowResizeRatio(self, other, &ignored.value, 0, nullptr);
    return result;
}

RValue* vls_GlobalScript_scr_windowSetup(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_GlobalScript_scr_windowSetup");
    ZK_GAME_LINE(1);
    GameCode_BindGlobalMethod(GameVar::scr_windowSetup, &vls_Script_scr_windowSetup, nullptr);
    ZK_GAME_LINE(2);
    GameCode_BindGlobalMethod(GameVar::scr_windowResizeRatio, &vls_Script_scr_windowResizeRatio, nullptr);
    *result = RValue_MakeUndefined();
    return result;
}
