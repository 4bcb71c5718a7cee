// The four arrow buttons and their parent obj_arrow_abstract. Each arrow
// places itself at its screen edge in its create event and binds `pressed`,
// which grows the arrow and makes the controller's move of its direction; the
// parent's click and the arrow's keys only call `pressed`, and the parent's
// step shrinks a grown arrow back to scale 1.
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/CtrlShared.h"

namespace
{

// What an arrow's place is computed from: the globals screenWidth and
// screenHeight and the arrow's sprite size at creation.
struct ArrowMeasures
{
    // The two screen sizes are script globals, so they must be set before an arrow is created; the
    // two sprite sizes belong to the instance itself.
    double screenWidth;
    double screenHeight;
    double spriteWidth;
    double spriteHeight;
};

using ArrowCoordinate = double (*)(const ArrowMeasures& m);

// Gap between an arrow and the screen edge it sits at.
constexpr double kEdgeGap = 3;

// For a screen 400 wide and a sprite 20 wide and 40 high this gives 200 - 10 + 20 = 210.
double CentredX(const ArrowMeasures& m)
{
    return m.screenWidth / 2 - m.spriteHeight / 4 + m.spriteWidth;
}
// The down arrow is turned by 90 degrees, so its sprite width runs vertically and counts here. On
// a screen 300 high with a sprite 20 wide, y is 300 - 10 - 3 = 287.
double BottomY(const ArrowMeasures& m)
{
    return m.screenHeight - m.spriteWidth / 2 - kEdgeGap;
}
// The mirror of BottomY with the screen height dropped: a sprite 20 wide gives 10 + 3 = 13.
double TopY(const ArrowMeasures& m)
{
    return m.spriteWidth / 2 + kEdgeGap;
}
// Uses a quarter of the sprite height: a sprite 40 high gives 10 + 3 = 13.
double LeftX(const ArrowMeasures& m)
{
    return m.spriteHeight / 4 + kEdgeGap;
}
// LeftX measured from the other edge: 400 - 10 - 3 = 387 for a sprite 40 high on a screen 400
// wide.
double RightX(const ArrowMeasures& m)
{
    return m.screenWidth - m.spriteHeight / 4 - kEdgeGap;
}
// A screen 300 high and a sprite 20 wide give 150 - 10 = 140.
double MiddleY(const ArrowMeasures& m)
{
    return m.screenHeight / 2 - m.spriteWidth / 2;
}

// Everything in which one arrow differs from another; ArrowCreate and ArrowPressed read it, so the
// four arrows share their code.
struct ArrowRow
{
    // Both units are indexes into the unit table, used for the names that the create event and
    // `pressed` report in a stack trace.
    GameUnit createUnit;
    GameUnit pressedUnit;
    ScriptRefCompiledFunction pressed;
    const NameRef* move; // the controller's method of the arrow's direction
    ArrowCoordinate x;
    ArrowCoordinate y;
    double angle; // the shared sprite points left at angle 0
};

// The values index kArrows, so their order must match its rows. A kind added without a row would
// leave a zeroed row, whose null pointers ArrowCreate and ArrowPressed would follow.
enum ArrowKind : int32_t
{
    kArrowDown,
    kArrowUp,
    kArrowLeft,
    kArrowRight,
    kArrowKindCount
};

// Angles turn counter-clockwise from the left-pointing sprite: 90 points down, 180 right, 270 up.
// `move` holds the address of a NameRef, so its content is read at the press and not when the
// table is built.
const ArrowRow kArrows[kArrowKindCount] = {
    {kGameUnit_Object_obj_arrowdown_Create_0, kGameUnit_Script_pressed_vls_Object_obj_arrowdown_Create_0,
     &vls_Script_pressed_vls_Object_obj_arrowdown_Create_0, &GameVar::down, &CentredX, &BottomY, 90},
    {kGameUnit_Object_obj_arrowup_Create_0, kGameUnit_Script_pressed_vls_Object_obj_arrowup_Create_0,
     &vls_Script_pressed_vls_Object_obj_arrowup_Create_0, &GameVar::up, &CentredX, &TopY, 270},
    {kGameUnit_Object_obj_arrowleft_Create_0, kGameUnit_Script_pressed_vls_Object_obj_arrowleft_Create_0,
     &vls_Script_pressed_vls_Object_obj_arrowleft_Create_0, &GameVar::left, &LeftX, &MiddleY, 0},
    {kGameUnit_Object_obj_arrowright_Create_0, kGameUnit_Script_pressed_vls_Object_obj_arrowright_Create_0,
     &vls_Script_pressed_vls_Object_obj_arrowright_Create_0, &GameVar::right, &RightX, &MiddleY, 180},
};

// Scale of a pressed arrow, the shrink of each step and the rest scale.
constexpr double kPressedScale = 2;
// A full shrink from 2 to 1 takes ten steps.
constexpr double kShrinkStep = 0.1;
constexpr double kRestScale = 1;

// `unit` indexes the table directly and must be one of its entries.
const char* UnitName(GameUnit unit)
{
    return GameCode_UnitTable()[unit].name;
}

void SetBuiltinReal(CInstance* self, const NameRef& variable, double value)
{
    GameCode_SetBuiltin(self, variable, RValue_MakeReal(value));
}

// The built-in compared with `number` as script code compares: -1, 0 or 1,
// equal within the engine's epsilon.
int32_t CompareBuiltin(CInstance* self, const NameRef& variable, double number)
{
    return GameCode_CompareReal(GameCode_BuiltinReal(self, variable), number);
}

// Reads all four values afresh at each call, though a coordinate function needs only some of them.
// sprite_width and sprite_height include the instance's scale, so the place has to be measured
// before a press grows the arrow: at scale 2 a sprite 20 wide reads as 40, and BottomY would give
// 277 instead of 287.
ArrowMeasures MeasuresOf(CInstance* self)
{
    return {GameCode_GlobalReal(GameVar::screenWidth), GameCode_GlobalReal(GameVar::screenHeight),
            GameCode_BuiltinReal(self, GameBuiltinVar::sprite_width),
            GameCode_BuiltinReal(self, GameBuiltinVar::sprite_height)};
}

// The line marks carry the script's line numbers and stand before the statement they belong to, so
// that an error is reported at the right line.
void ArrowCreate(CInstance* self, const ArrowRow& arrow)
{
    ZK_GAME_UNIT(UnitName(arrow.createUnit));
    ZK_GAME_LINE(1);
    SetBuiltinReal(self, GameBuiltinVar::x, arrow.x(MeasuresOf(self)));
    ZK_GAME_LINE(2);
    SetBuiltinReal(self, GameBuiltinVar::y, arrow.y(MeasuresOf(self)));
    ZK_GAME_LINE(3);
    SetBuiltinReal(self, GameBuiltinVar::image_angle, arrow.angle);
    ZK_GAME_LINE(4);
    // Stores the row's function under the one name `pressed`. This is what lets the parent's click
    // event reach the right direction without knowing which arrow it runs on.
    GameCode_BindInstanceMethod(self, GameVar::pressed, arrow.pressed);
}

// Sets the scale instead of multiplying it, so a press during the shrink starts again from 2 and
// never reaches 4.
RValue* ArrowPressed(CInstance* self, RValue* result, const ArrowRow& arrow)
{
    ZK_GAME_UNIT(UnitName(arrow.pressedUnit));
    *result = RValue_MakeUndefined();
    ZK_GAME_LINE(1);
    SetBuiltinReal(self, GameBuiltinVar::image_xscale, kPressedScale);
    ZK_GAME_LINE(2);
    SetBuiltinReal(self, GameBuiltinVar::image_yscale, kPressedScale);
    ZK_GAME_LINE(3);
    // Runs last, when the arrow already has its pressed scale. The row picks the method by name,
    // for instance `down` for the down arrow.
    Ctrl_CallMethod(self, *arrow.move, {});
    return result;
}

// The click and key events: `pressed()` of the instance itself.
void CallOwnPressed(CInstance* self, GameUnit unit)
{
    // The unit names the event that called, so a trace tells a click from either key although all
    // of them run this function.
    ZK_GAME_UNIT(UnitName(unit));
    ZK_GAME_LINE(1);
    // Looked up on the instance, so the create event must have bound `pressed` before.
    GameCode_CallOwnMethod(self, GameVar::pressed, {});
}

// Passes the event on to the parent object; the unit only names the object whose event this is.
void PreCreate(CInstance* self, CInstance* other, GameUnit unit)
{
    ZK_GAME_UNIT(UnitName(unit));
    ZK_GAME_LINE(1);
    GameCode_EventInherited(self, other);
}

} // namespace

// ---- obj_arrow_abstract -------------------------------------------------------------------

void vls_Object_obj_arrow_abstract_Step_0(CInstance* self, CInstance*)
{
    ZK_GAME_UNIT("vls_Object_obj_arrow_abstract_Step_0");
    ZK_GAME_LINE(1);
    // Only the x scale is tested. The y scale can follow it because ArrowPressed and this event
    // always write both to the same value.
    if (CompareBuiltin(self, GameBuiltinVar::image_xscale, kRestScale) > 0)
    {
        ZK_GAME_LINE(2);
        SetBuiltinReal(self, GameBuiltinVar::image_xscale,
                       GameCode_BuiltinReal(self, GameBuiltinVar::image_xscale) - kShrinkStep);
        ZK_GAME_LINE(3);
        SetBuiltinReal(self, GameBuiltinVar::image_yscale,
                       GameCode_BuiltinReal(self, GameBuiltinVar::image_yscale) - kShrinkStep);
    }
    ZK_GAME_LINE(4);
    // Reads the scale again after the subtraction, so an overshoot is corrected within the same
    // step: 1.05 becomes 0.95 and then 1. Ten subtractions from 2 end within rounding of 1, which
    // compares as equal, so neither branch runs from then on.
    if (CompareBuiltin(self, GameBuiltinVar::image_xscale, kRestScale) < 0)
    {
        ZK_GAME_LINE(5);
        SetBuiltinReal(self, GameBuiltinVar::image_xscale, kRestScale);
        ZK_GAME_LINE(6);
        SetBuiltinReal(self, GameBuiltinVar::image_yscale, kRestScale);
    }
}

// Left press on the instance. The arrows define no mouse event of their own here and inherit this
// one, which then calls the `pressed` bound by the child.
void vls_Object_obj_arrow_abstract_Mouse_4(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrow_abstract_Mouse_4);
}

void vls_Object_obj_arrow_abstract_PreCreate_0(CInstance* self, CInstance* other)
{
    PreCreate(self, other, kGameUnit_Object_obj_arrow_abstract_PreCreate_0);
}

// ---- obj_arrowdown --------------------------------------------------------------------------

void vls_Object_obj_arrowdown_Create_0(CInstance* self, CInstance*)
{
    ArrowCreate(self, kArrows[kArrowDown]);
}

// Key code 40 is the down arrow key.
void vls_Object_obj_arrowdown_KeyPress_40(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowdown_KeyPress_40);
}

// Key code 83 is S, the second key for the same move.
void vls_Object_obj_arrowdown_KeyPress_83(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowdown_KeyPress_83);
}

void vls_Object_obj_arrowdown_PreCreate_0(CInstance* self, CInstance* other)
{
    PreCreate(self, other, kGameUnit_Object_obj_arrowdown_PreCreate_0);
}

// Has the script function signature so that it can be bound as a method; it takes no arguments and
// ignores the count and the array.
RValue* vls_Script_pressed_vls_Object_obj_arrowdown_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                                             RValue**)
{
    return ArrowPressed(self, result, kArrows[kArrowDown]);
}

// ---- obj_arrowup ------------------------------------------------------------------------------

void vls_Object_obj_arrowup_Create_0(CInstance* self, CInstance*)
{
    ArrowCreate(self, kArrows[kArrowUp]);
}

// Key code 38 is the up arrow key, and 87 below is W.
void vls_Object_obj_arrowup_KeyPress_38(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowup_KeyPress_38);
}

void vls_Object_obj_arrowup_KeyPress_87(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowup_KeyPress_87);
}

void vls_Object_obj_arrowup_PreCreate_0(CInstance* self, CInstance* other)
{
    PreCreate(self, other, kGameUnit_Object_obj_arrowup_PreCreate_0);
}

RValue* vls_Script_pressed_vls_Object_obj_arrowup_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                                           RValue**)
{
    return ArrowPressed(self, result, kArrows[kArrowUp]);
}

// ---- obj_arrowleft ----------------------------------------------------------------------------

void vls_Object_obj_arrowleft_Create_0(CInstance* self, CInstance*)
{
    ArrowCreate(self, kArrows[kArrowLeft]);
}

// Key code 37 is the left arrow key, and 65 below is A.
void vls_Object_obj_arrowleft_KeyPress_37(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowleft_KeyPress_37);
}

void vls_Object_obj_arrowleft_KeyPress_65(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowleft_KeyPress_65);
}

void vls_Object_obj_arrowleft_PreCreate_0(CInstance* self, CInstance* other)
{
    PreCreate(self, other, kGameUnit_Object_obj_arrowleft_PreCreate_0);
}

RValue* vls_Script_pressed_vls_Object_obj_arrowleft_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                                             RValue**)
{
    return ArrowPressed(self, result, kArrows[kArrowLeft]);
}

// ---- obj_arrowright ---------------------------------------------------------------------------

void vls_Object_obj_arrowright_Create_0(CInstance* self, CInstance*)
{
    ArrowCreate(self, kArrows[kArrowRight]);
}

// Key code 39 is the right arrow key, and 68 below is D.
void vls_Object_obj_arrowright_KeyPress_39(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowright_KeyPress_39);
}

void vls_Object_obj_arrowright_KeyPress_68(CInstance* self, CInstance*)
{
    CallOwnPressed(self, kGameUnit_Object_obj_arrowright_KeyPress_68);
}

void vls_Object_obj_arrowright_PreCreate_0(CInstance* self, CInstance* other)
{
    PreCreate(self, other, kGameUnit_Object_obj_arrowright_PreCreate_0);
}

RValue* vls_Script_pressed_vls_Object_obj_arrowright_Create_0(CInstance* self, CInstance*, RValue* result, int32_t,
                                                              RValue**)
{
    return ArrowPressed(self, result, kArrows[kArrowRight]);
}
