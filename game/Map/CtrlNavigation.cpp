// The controller's navigation methods: fnc_start builds the 16 x 8 grid of
// cell records when the player leaves the title; the four moves step one
// screen with wrap-around; posCheck brings the map, the sound, the name and
// link and the entry button in line with the current screen; and the arrow
// buttons come and go with fnc_spawnArrows and fnc_despawnArrows.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "game/GameCode.h"
#include "game/GameRefs.h"
#include "game/GameUnits.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

namespace
{

constexpr int32_t kGridColumns = 16;
constexpr int32_t kGridRows = 8;
constexpr int32_t kLastColumn = kGridColumns - 1;
constexpr int32_t kLastRow = kGridRows - 1;
// `right` wraps when the column is above this (the last column).
constexpr int32_t kRightWrapAbove = kLastColumn - 1;
constexpr double kNoEntry = -1;
// The " X , " text of the position line; it sits right before " Y " in the
// game's text list.
constexpr int32_t kTextColumnLabel = kGameText_XLabel;
constexpr double kNoDungeon = -1;

constexpr double kMusicPriority = 1;
constexpr double kEffectPriority = 0;

// Where fnc_start puts the overworld's objects.
constexpr double kNameBoxX = 260;
constexpr double kNameBoxY = 235;
constexpr double kNameBoxDepth = 3;
constexpr int32_t kMapChangeSlot = 4;
constexpr double kMapDepth = 2;
constexpr double kRecordDepth = 0;
constexpr double kArrowDepth = -100;
// The entry button posCheck offers on an entrance screen.
constexpr double kEntryButtonX = 251;
constexpr double kEntryButtonY = 230;

struct Screen
{
    int32_t column;
    int32_t row;
};

// Entrance of dungeon n (1..9) is element n - 1.
const Screen kEntrances[kDungeonCount] = {
    {7, 3}, {12, 3}, {4, 7}, {5, 4}, {11, 0}, {2, 2}, {2, 4}, {13, 6}, {5, 0},
};

// On these the map music gives way to the special music.
const Screen kSpecialMusicScreens[] = {{3, 4}, {9, 3}};

// The arrows, in creation and destruction order.
struct Arrow
{
    const NameRef* variable;
    int32_t object;
};
const Arrow kArrows[] = {
    {&GameVar::a_down, kObj_obj_arrowdown},
    {&GameVar::a_up, kObj_obj_arrowup},
    {&GameVar::a_right, kObj_obj_arrowright},
    {&GameVar::a_left, kObj_obj_arrowleft},
};

struct Unit
{
    CInstance* self;
    CInstance* other;
    StackTraceScope* frame;
    int32_t line = 0;

    void Next() { frame->SetLine(++line); }
};

RValue Real(double x)
{
    return RValue_MakeReal(x);
}

// The value `@@This@@` gives: the instance itself.
RValue InstanceValue(CInstance* instance)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = instance;
    return value;
}

double Own(CInstance* self, const NameRef& variable)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(self, variable);
    return RValue_ToReal(&value.value);
}

// target.variable, read as compiled code reads a variable through a value;
// the result is the caller's.
RValue GetOn(const RValue& target, const NameRef& variable)
{
    RValue out = RValue_MakeUndefined();
    Variable_GetFromValue(&target, variable.id, kArrayWholeValueIndex, &out, false, false);
    return out;
}

void SetOn(const RValue& target, const NameRef& variable, const RValue& value)
{
    RValue copy = value;
    Variable_SetOnValue(&target, variable.id, kArrayWholeValueIndex, &copy);
}

// instance_create_depth(x, y, depth, object); the id is the caller's.
RValue Create(Unit& unit, double x, double y, double depth, int32_t object)
{
    return GameCode_Call(unit.self, unit.other, GameFn::instance_create_depth,
                         {Real(x), Real(y), Real(depth), Real(object)});
}

// variable = instance_create_depth(...); variable.ctrl = self.
void CreateOwned(Unit& unit, const NameRef& variable, double x, double y, double depth, int32_t object)
{
    unit.Next();
    HeldValue created;
    created.value = Create(unit, x, y, depth, object);
    GameCode_SetInstanceVariable(unit.self, variable, created.value);
    unit.Next();
    SetOn(created.value, GameVar::ctrl, InstanceValue(unit.self));
}

// The controller's own method of that name.
void CallOwnMethod(CInstance* self, const NameRef& method)
{
    HeldValue function;
    function.value = GameCode_GetInstanceVariable(self, method);
    HeldValue ignored;
    ignored.value = GameCode_CallMethodValue(self, self, function.value, {});
}

// string(value) through the engine's own conversion; the caller's.
RValue StringOf(Unit& unit, const RValue& value)
{
    return GameCode_Call(unit.self, unit.other, GameFn::string, {value});
}

void Append(RValue* text, int32_t constant)
{
    RValue_AddAssign(text, GameConst_Text(constant));
}

void Log(Unit& unit, const RValue& text)
{
    GameCode_CallVoid(unit.self, unit.other, GameFn::show_debug_message, {text});
}

void PlaySound(Unit& unit, int32_t sound, double priority, bool loop)
{
    GameCode_CallVoid(unit.self, unit.other, GameFn::audio_play_sound,
                      {Real(sound), Real(priority), RValue_MakeBool(loop)});
}

void StopAll(Unit& unit)
{
    GameCode_CallVoid(unit.self, unit.other, GameFn::audio_stop_all, {});
}

// The grid's cell (column, row): the id of that screen's record.
RValue GridCell(Unit& unit, const RValue& grid, const RValue& column, const RValue& row)
{
    return GameCode_Call(unit.self, unit.other, GameFn::ds_grid_get, {grid, column, row});
}

bool IsScreen(const RValue& column, const RValue& row, const Screen& screen)
{
    return RValue_EqualsInt(&column, screen.column) && RValue_EqualsInt(&row, screen.row);
}

bool IsSpecialMusicScreen(CInstance* self, const NameRef& columnVariable, const NameRef& rowVariable)
{
    HeldValue column;
    HeldValue row;
    column.value = GameCode_GetInstanceVariable(self, columnVariable);
    row.value = GameCode_GetInstanceVariable(self, rowVariable);
    for (const Screen& screen : kSpecialMusicScreens)
        if (IsScreen(column.value, row.value, screen))
            return true;
    return false;
}

// ---- fnc_start ----------------------------------------------------------------------------------

void PlaceMap(Unit& unit)
{
    CreateOwned(unit, GameVar::map, 0, 0, kMapDepth, kObj_obj_map);
    HeldValue map;
    map.value = GameCode_GetInstanceVariable(unit.self, GameVar::map);
    const double x = Own(unit.self, GameVar::marginX) - Own(unit.self, GameVar::posX) * Own(unit.self, GameVar::hStep);
    const double y = Own(unit.self, GameVar::marginY) - Own(unit.self, GameVar::posY) * Own(unit.self, GameVar::vStep);
    unit.Next();
    SetOn(map.value, GameVar::drawX, Real(x));
    SetOn(map.value, GameVar::mapX, Real(x));
    unit.Next();
    SetOn(map.value, GameVar::drawY, Real(y));
    SetOn(map.value, GameVar::mapY, Real(y));
    unit.Next();
    SetOn(map.value, GameVar::toDraw, *GameConst_Text(kGameText_Artist));
}

// A new array of the constants the callback gives for n = 1..count, made by
// the array-literal built-in (which takes raw copies).
void NewConstantArray(Unit& unit, RValue* out, const RValue* (*constant)(int32_t n))
{
    RValue* args[kDungeonCount];
    for (int32_t n = 1; n <= kDungeonCount; ++n)
        args[n - 1] = const_cast<RValue*>(constant(n));
    Code_CallBuiltin(unit.self, unit.other, out, kDungeonCount, GameFn::NewVLSArray.id, args);
}

void ReadTables(Unit& unit)
{
    unit.Next();
    HeldValue names;
    vls_Script_scr_artistArrayOverworld(unit.self, unit.other, &names.value, 0, nullptr);
    GameCode_SetInstanceVariable(unit.self, GameVar::artistArrayOverworld, names.value);
    unit.Next();
    HeldValue links;
    vls_Script_scr_artistURLArrayOverworld(unit.self, unit.other, &links.value, 0, nullptr);
    GameCode_SetInstanceVariable(unit.self, GameVar::artistArrayURLOverworld, links.value);
    unit.Next();
    HeldValue length;
    length.value = GameCode_Call(unit.self, unit.other, GameFn::array_length, {names.value});
    GameCode_SetInstanceVariable(unit.self, GameVar::artistArrayOverworldLength, length.value);

    unit.Next();
    HeldValue dungeonNames;
    NewConstantArray(unit, &dungeonNames.value, &GameConst_DungeonName);
    GameCode_SetInstanceVariable(unit.self, GameVar::artistArrayDungeon, dungeonNames.value);
    unit.Next();
    HeldValue dungeonLinks;
    NewConstantArray(unit, &dungeonLinks.value, &GameConst_DungeonLink);
    GameCode_SetInstanceVariable(unit.self, GameVar::artistArrayURLDungeon, dungeonLinks.value);
}

// Element `index` of the controller's array variable, copied into `out`.
void CopyElement(CInstance* self, const NameRef& arrayVariable, int32_t index, RValue* out)
{
    HeldValue array;
    array.value = GameCode_GetInstanceVariable(self, arrayVariable);
    if (const RValue* element = RValue_ElementRef(&array.value, index))
        RValue_Assign(out, element);
}

// Steps 1-5 of one cell: the record, its fallback values, its table values
// when the tables reach it, its place in the grid, and its name in the log.
void MakeCell(Unit& unit, const RValue& grid, int32_t column, int32_t row)
{
    unit.Next();
    HeldValue record;
    record.value = Create(unit, 0, 0, kRecordDepth, kObj_obj_artistData);

    unit.Next();
    HeldValue name;
    RValue_Assign(&name.value, GameConst_Text(kGameText_Unknown));
    {
        HeldValue columnText;
        columnText.value = StringOf(unit, Real(column));
        RValue_AddAssign(&name.value, &columnText.value);
        Append(&name.value, kGameText_CommaSeparator);
        HeldValue rowText;
        rowText.value = StringOf(unit, Real(row));
        RValue_AddAssign(&name.value, &rowText.value);
    }
    SetOn(record.value, GameVar::artistName, name.value);
    SetOn(record.value, GameVar::link, *GameConst_PlaceholderLink());
    SetOn(record.value, GameVar::entry, Real(kNoEntry));

    unit.Next();
    const int32_t index = row * kGridColumns + column;
    if (index < Own(unit.self, GameVar::artistArrayOverworldLength))
    {
        HeldValue element;
        CopyElement(unit.self, GameVar::artistArrayOverworld, index, &element.value);
        SetOn(record.value, GameVar::artistName, element.value);
        CopyElement(unit.self, GameVar::artistArrayURLOverworld, index, &element.value);
        SetOn(record.value, GameVar::link, element.value);
        for (int32_t n = 1; n <= kDungeonCount; ++n)
            if (kEntrances[n - 1].column == column && kEntrances[n - 1].row == row)
                SetOn(record.value, GameVar::entry, Real(n));
    }

    unit.Next();
    GameCode_CallVoid(unit.self, unit.other, GameFn::ds_grid_add, {grid, Real(column), Real(row), record.value});

    unit.Next();
    HeldValue stored;
    stored.value = GridCell(unit, grid, Real(column), Real(row));
    HeldValue storedName;
    storedName.value = GetOn(stored.value, GameVar::artistName);
    Log(unit, storedName.value);
}

void BuildGrid(Unit& unit)
{
    unit.Next();
    HeldValue grid;
    grid.value = GameCode_Call(unit.self, unit.other, GameFn::ds_grid_create, {Real(kGridColumns), Real(kGridRows)});
    GameCode_SetInstanceVariable(unit.self, GameVar::mapData, grid.value);
    // Column by column: the grid fills, and the names reach the log, in this
    // order.
    for (int32_t i = 0; i < kGridColumns; ++i)
        for (int32_t j = 0; j < kGridRows; ++j)
            MakeCell(unit, grid.value, i, j);
}

// ---- posCheck ---------------------------------------------------------------------------------

// string(a) + first + string(b) + second, logged.
void LogPair(Unit& unit, const NameRef& a, int32_t first, const NameRef& b, int32_t second)
{
    HeldValue valueA;
    HeldValue valueB;
    valueA.value = GameCode_GetInstanceVariable(unit.self, a);
    valueB.value = GameCode_GetInstanceVariable(unit.self, b);
    HeldValue text;
    text.value = StringOf(unit, valueA.value);
    Append(&text.value, first);
    HeldValue textB;
    textB.value = StringOf(unit, valueB.value);
    RValue_AddAssign(&text.value, &textB.value);
    Append(&text.value, second);
    Log(unit, text.value);
}

void ScrollMap(Unit& unit)
{
    HeldValue map;
    map.value = GameCode_GetInstanceVariable(unit.self, GameVar::map);
    unit.Next();
    SetOn(map.value, GameVar::mapX,
          Real(Own(unit.self, GameVar::marginX) - Own(unit.self, GameVar::posX) * Own(unit.self, GameVar::hStep)));
    unit.Next();
    SetOn(map.value, GameVar::mapY,
          Real(Own(unit.self, GameVar::marginY) - Own(unit.self, GameVar::posY) * Own(unit.self, GameVar::vStep)));
}

// The record of the current screen, mapData[posX, posY]; the caller's.
RValue CurrentRecord(Unit& unit)
{
    HeldValue grid;
    HeldValue column;
    HeldValue row;
    grid.value = GameCode_GetInstanceVariable(unit.self, GameVar::mapData);
    column.value = GameCode_GetInstanceVariable(unit.self, GameVar::posX);
    row.value = GameCode_GetInstanceVariable(unit.self, GameVar::posY);
    return GridCell(unit, grid.value, column.value, row.value);
}

void TakeScreen(Unit& unit, const RValue& record)
{
    unit.Next();
    HeldValue name;
    name.value = GetOn(record, GameVar::artistName);
    GameCode_SetInstanceVariable(unit.self, GameVar::nameArtist, name.value);
    unit.Next();
    HeldValue link;
    link.value = GetOn(record, GameVar::link);
    GameCode_SetInstanceVariable(unit.self, GameVar::link, link.value);
    unit.Next();
    HeldValue logged;
    logged.value = GetOn(record, GameVar::artistName);
    Log(unit, logged.value);
}

void SwitchMusic(Unit& unit)
{
    unit.Next();
    if (IsSpecialMusicScreen(unit.self, GameVar::posX, GameVar::posY))
    {
        StopAll(unit);
        PlaySound(unit, kSnd_special, kMusicPriority, true);
    }
    unit.Next();
    if (IsSpecialMusicScreen(unit.self, GameVar::previousPosX, GameVar::previousPosY))
    {
        StopAll(unit);
        PlaySound(unit, kSnd_map, kMusicPriority, true);
    }
}

void OfferEntry(Unit& unit, const RValue& record)
{
    unit.Next();
    if (GameCode_CallReal(unit.self, unit.other, GameFn::instance_exists, {Real(kObj_obj_entryButton)}) > 0.5)
    {
        GameCode_CallVoid(unit.self, unit.other, GameFn::instance_destroy, {Real(kObj_obj_entryButton)});
        GameCode_SetInstanceVariable(unit.self, GameVar::dungeon, Real(kNoDungeon));
    }
    unit.Next();
    HeldValue entry;
    entry.value = GetOn(record, GameVar::entry);
    if (RValue_EqualsInt(&entry.value, static_cast<int32_t>(kNoEntry)))
        return;
    CreateOwned(unit, GameVar::entryButton, kEntryButtonX, kEntryButtonY, Own(unit.self, GameVar::bzSpacing),
                kObj_obj_entryButton);
    HeldValue button;
    button.value = GameCode_GetInstanceVariable(unit.self, GameVar::entryButton);
    unit.Next();
    SetOn(button.value, GameVar::dungeon, entry.value);
    unit.Next();
    GameCode_SetInstanceVariable(unit.self, GameVar::dungeon, entry.value);
}

// ---- Moves ------------------------------------------------------------------------------------------

double StepForward(double now)
{
    return now + 1;
}

double StepBack(double now)
{
    return now - 1;
}

double FirstRowOrColumn(double)
{
    return 0;
}

double LastRow(double)
{
    return kLastRow;
}

double LastColumn(double)
{
    return kLastColumn;
}

// One move: the coordinate it changes, the test of that coordinate against
// `bound`, and the new value when the test holds and otherwise.
struct Move
{
    const char* unitName;
    const NameRef* coordinate;
    bool (*test)(const RValue* value, int32_t n);
    int32_t bound;
    double (*whenHolds)(double now);
    double (*otherwise)(double now);
};

const Move kDown = {"vls_Script_down_vls_Object_CTRL_Create_0",
                    &GameVar::posY,
                    &RValue_LessThanInt,
                    kLastRow,
                    &StepForward,
                    &FirstRowOrColumn};
const Move kUp = {
    "vls_Script_up_vls_Object_CTRL_Create_0", &GameVar::posY, &RValue_GreaterThanInt, 0, &StepBack, &LastRow};
const Move kLeft = {
    "vls_Script_left_vls_Object_CTRL_Create_0", &GameVar::posX, &RValue_GreaterThanInt, 0, &StepBack, &LastColumn};
const Move kRight = {"vls_Script_right_vls_Object_CTRL_Create_0",
                     &GameVar::posX,
                     &RValue_GreaterThanInt,
                     kRightWrapAbove,
                     &FirstRowOrColumn,
                     &StepForward};

void CopyOwn(CInstance* self, const NameRef& to, const NameRef& from)
{
    HeldValue value;
    value.value = GameCode_GetInstanceVariable(self, from);
    GameCode_SetInstanceVariable(self, to, value.value);
}

RValue* RunMove(const Move& move, CInstance* self, CInstance* other, RValue* result)
{
    ZK_GAME_UNIT(move.unitName);
    *result = RValue_MakeUndefined();
    Unit unit{self, other, &zkGameUnitFrame};

    unit.Next();
    CopyOwn(self, GameVar::previousPosY, GameVar::posY);
    unit.Next();
    CopyOwn(self, GameVar::previousPosX, GameVar::posX);
    unit.Next();
    HeldValue current;
    current.value = GameCode_GetInstanceVariable(self, *move.coordinate);
    const double now = RValue_ToReal(&current.value);
    const double next = move.test(&current.value, move.bound) ? move.whenHolds(now) : move.otherwise(now);
    GameCode_SetInstanceVariable(self, *move.coordinate, Real(next));
    unit.Next();
    CallOwnMethod(self, GameVar::posCheck);
    return result;
}

} // namespace

RValue* vls_Script_fnc_start_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                      RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_start_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    Unit unit{self, other, &zkGameUnitFrame};

    unit.Next();
    StopAll(unit);
    unit.Next();
    PlaySound(unit, kSnd_map, kMusicPriority, true);
    unit.Next();
    CallOwnMethod(self, GameVar::fnc_spawnArrows);

    CreateOwned(unit, GameVar::namebox, kNameBoxX, kNameBoxY, kNameBoxDepth, kObj_obj_name);
    const double changeX = GameCode_GlobalReal(GameVar::screenWidth) - Own(self, GameVar::bxSpacing) * kMapChangeSlot -
                           Own(self, GameVar::wxPadding);
    CreateOwned(unit, GameVar::objchange, changeX, Own(self, GameVar::wyPadding), Own(self, GameVar::bzSpacing),
                kObj_obj_mapchange);
    PlaceMap(unit);

    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::link, *GameConst_PlaceholderLink());
    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::entryButton, RValue_MakeBool(false));
    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::dungeon, Real(kNoDungeon));

    ReadTables(unit);
    BuildGrid(unit);

    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::state, *GameConst_Text(kGameText_Map));
    unit.Next();
    CallOwnMethod(self, GameVar::posCheck);
    return result;
}

RValue* vls_Script_down_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    return RunMove(kDown, self, other, result);
}

RValue* vls_Script_up_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    return RunMove(kUp, self, other, result);
}

RValue* vls_Script_left_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    return RunMove(kLeft, self, other, result);
}

RValue* vls_Script_right_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t, RValue**)
{
    return RunMove(kRight, self, other, result);
}

RValue* vls_Script_posCheck_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                     RValue**)
{
    ZK_GAME_UNIT("vls_Script_posCheck_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    Unit unit{self, other, &zkGameUnitFrame};

    unit.Next();
    LogPair(unit, GameVar::previousPosX, kGameText_PrevX, GameVar::previousPosY, kGameText_PrevY);
    unit.Next();
    LogPair(unit, GameVar::posX, kTextColumnLabel, GameVar::posY, kGameText_YLabel);
    ScrollMap(unit);
    unit.Next();
    PlaySound(unit, kSnd_move, kEffectPriority, false);

    HeldValue record;
    record.value = CurrentRecord(unit);
    TakeScreen(unit, record.value);
    SwitchMusic(unit);
    OfferEntry(unit, record.value);
    return result;
}

RValue* vls_Script_fnc_spawnArrows_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                            RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_spawnArrows_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    Unit unit{self, other, &zkGameUnitFrame};
    for (const Arrow& arrow : kArrows)
        CreateOwned(unit, *arrow.variable, 0, 0, kArrowDepth, arrow.object);
    return result;
}

RValue* vls_Script_fnc_despawnArrows_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result,
                                                              int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_despawnArrows_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    Unit unit{self, other, &zkGameUnitFrame};
    for (const Arrow& arrow : kArrows)
    {
        unit.Next();
        HeldValue id;
        id.value = GameCode_GetInstanceVariable(self, *arrow.variable);
        GameCode_CallVoid(self, other, GameFn::instance_destroy, {id.value});
    }
    return result;
}
