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
#include "game/Map/CtrlShared.h"
#include "game/Map/GameAssets.h"
#include "game/Map/GameConstants.h"

namespace
{

// The grid has 128 cells, with posX in 0..15 and posY in 0..7. The overworld tables are read at
// row * 16 + column, so another width would shift which screen each name and link belongs to.
constexpr int32_t kGridColumns = 16;
constexpr int32_t kGridRows = 8;
constexpr int32_t kLastColumn = kGridColumns - 1;
constexpr int32_t kLastRow = kGridRows - 1;
// `right` wraps when the column is above this (the last column).
constexpr int32_t kRightWrapAbove = kLastColumn - 1;
// Dungeon numbers start at 1, so -1 cannot be mistaken for one. OfferEntry takes it as a screen
// without a button.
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
// Lower depths are drawn in front in GameMaker, so the arrows stay above the map (2) and the name
// box (3).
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
    // The controller variable that holds this arrow's instance, written by fnc_spawnArrows and
    // read back by fnc_despawnArrows. Both walk the same table, so an arrow added there is both
    // created and removed.
    const NameRef* variable;
    int32_t object;
};
const Arrow kArrows[] = {
    {&GameVar::a_down, kObj_obj_arrowdown},
    {&GameVar::a_up, kObj_obj_arrowup},
    {&GameVar::a_right, kObj_obj_arrowright},
    {&GameVar::a_left, kObj_obj_arrowleft},
};

// string(value) through the engine's own conversion; the caller's.
RValue StringOf(GameUnitLines& unit, const RValue& value)
{
    return GameCode_Call(unit.self, unit.other, GameFn::string, {value});
}

void Append(RValue* text, int32_t constant)
{
    RValue_AddAssign(text, GameConst_Text(constant));
}

void Log(GameUnitLines& unit, const RValue& text)
{
    GameCode_CallVoid(unit.self, unit.other, GameFn::show_debug_message, {text});
}

void StopAll(GameUnitLines& unit)
{
    GameCode_CallVoid(unit.self, unit.other, GameFn::audio_stop_all, {});
}

// The grid's cell (column, row): the id of that screen's record.
RValue GridCell(GameUnitLines& unit, const RValue& grid, const RValue& column, const RValue& row)
{
    // Column comes first: with the arguments swapped, column 15 would fall outside the 8 rows.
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

// Where the map stands on one axis for the current screen:
// margin - position * step.
double MapOffset(CInstance* self, const NameRef& margin, const NameRef& position, const NameRef& step)
{
    // The map moves against the player: with a margin of 10 and a step of 100, column 0 gives 10
    // and column 3 gives -290.
    return GameCode_InstanceReal(self, margin) -
           GameCode_InstanceReal(self, position) * GameCode_InstanceReal(self, step);
}

// ---- fnc_start ----------------------------------------------------------------------------------

void PlaceMap(GameUnitLines& unit)
{
    // Ctrl_CreateOwned leaves the new instance in the controller's `map`, from where it is read
    // back. The position below needs posX, posY, the margins and the steps, so they must be set
    // before fnc_start runs.
    Ctrl_CreateOwned(unit, GameVar::map, 0, 0, kMapDepth, kObj_obj_map);
    HeldValue map;
    map.value = GameCode_GetInstanceVariable(unit.self, GameVar::map);
    const double x = MapOffset(unit.self, GameVar::marginX, GameVar::posX, GameVar::hStep);
    const double y = MapOffset(unit.self, GameVar::marginY, GameVar::posY, GameVar::vStep);
    unit.Next();
    GameCode_SetMember(map.value, GameVar::drawX, RValue_MakeReal(x));
    GameCode_SetMember(map.value, GameVar::mapX, RValue_MakeReal(x));
    unit.Next();
    GameCode_SetMember(map.value, GameVar::drawY, RValue_MakeReal(y));
    GameCode_SetMember(map.value, GameVar::mapY, RValue_MakeReal(y));
    unit.Next();
    // `change` knows two texts, and the map starts on this one, so the first call of `change`
    // switches to the original art.
    GameCode_SetMember(map.value, GameVar::toDraw, *GameConst_Text(kGameText_Artist));
}

// A new array of the constants the callback gives for n = 1..count, made by
// the array-literal built-in (which takes raw copies).
void NewConstantArray(GameUnitLines& unit, RValue* out, const RValue* (*constant)(int32_t n))
{
    RValue* args[kDungeonCount];
    // n counts from 1 and the slots from 0, so args[0] belongs to dungeon 1, which is the element
    // `entry` reads for it.
    for (int32_t n = 1; n <= kDungeonCount; ++n)
        args[n - 1] = const_cast<RValue*>(constant(n));
    Code_CallBuiltin(unit.self, unit.other, out, kDungeonCount, GameFn::NewVLSArray.id, args);
}

// Loads the name and link tables that MakeCell and `entry` read, so it has to run before
// BuildGrid. Without the stored length MakeCell could not tell where the tables end.
void ReadTables(GameUnitLines& unit)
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
    // The length is that of the names. The link table is read with the same index, so the two have
    // to stay parallel.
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
    // An index without an element leaves `out` untouched.
    if (const RValue* element = RValue_ElementRef(&array.value, index))
        RValue_Assign(out, element);
}

// Steps 1-5 of one cell: the record, its fallback values, its table values
// when the tables reach it, its place in the grid, and its name in the log.
void MakeCell(GameUnitLines& unit, const RValue& grid, int32_t column, int32_t row)
{
    unit.Next();
    HeldValue record;
    record.value = GameCode_Create(unit.self, unit.other, 0, 0, kRecordDepth, kObj_obj_artistData);

    unit.Next();
    HeldValue name;
    // Column 3, row 5 gives the constant text followed by 3, the separator and 5. These fallback
    // values stay on a screen that the tables do not reach.
    RValue_Assign(&name.value, GameConst_Text(kGameText_Unknown));
    {
        HeldValue columnText;
        columnText.value = StringOf(unit, RValue_MakeReal(column));
        RValue_AddAssign(&name.value, &columnText.value);
        Append(&name.value, kGameText_CommaSeparator);
        HeldValue rowText;
        rowText.value = StringOf(unit, RValue_MakeReal(row));
        RValue_AddAssign(&name.value, &rowText.value);
    }
    GameCode_SetMember(record.value, GameVar::artistName, name.value);
    GameCode_SetMember(record.value, GameVar::link, *GameConst_PlaceholderLink());
    GameCode_SetMember(record.value, GameVar::entry, RValue_MakeReal(kNoEntry));

    unit.Next();
    // The tables run row by row: column 7, row 3 gives 3 * 16 + 7 = 55, and the last cell, column
    // 15, row 7, gives 127.
    const int32_t index = row * kGridColumns + column;
    // The entrances are inside this test as well: dungeon 1, at index 55, gets its number only if
    // the table has at least 56 names.
    if (index < GameCode_InstanceReal(unit.self, GameVar::artistArrayOverworldLength))
    {
        HeldValue element;
        CopyElement(unit.self, GameVar::artistArrayOverworld, index, &element.value);
        GameCode_SetMember(record.value, GameVar::artistName, element.value);
        CopyElement(unit.self, GameVar::artistArrayURLOverworld, index, &element.value);
        GameCode_SetMember(record.value, GameVar::link, element.value);
        // The entrances are all different, so at most one n matches. Column 2, row 4 is element 6
        // and stores 7.
        for (int32_t n = 1; n <= kDungeonCount; ++n)
            if (kEntrances[n - 1].column == column && kEntrances[n - 1].row == row)
                GameCode_SetMember(record.value, GameVar::entry, RValue_MakeReal(n));
    }

    unit.Next();
    // ds_grid_add adds to what the cell holds. A new grid holds 0, so the sum is the record's id;
    // a second add to the same cell would give the sum of two ids instead of either one.
    GameCode_CallVoid(unit.self, unit.other, GameFn::ds_grid_add,
                      {grid, RValue_MakeReal(column), RValue_MakeReal(row), record.value});

    unit.Next();
    HeldValue stored;
    // The name is read back through the grid, not from `record`, so the log also shows that the
    // cell leads to its record.
    stored.value = GridCell(unit, grid, RValue_MakeReal(column), RValue_MakeReal(row));
    HeldValue storedName;
    storedName.value = GameCode_GetMember(stored.value, GameVar::artistName);
    Log(unit, storedName.value);
}

void BuildGrid(GameUnitLines& unit)
{
    unit.Next();
    HeldValue grid;
    grid.value = GameCode_Call(unit.self, unit.other, GameFn::ds_grid_create,
                               {RValue_MakeReal(kGridColumns), RValue_MakeReal(kGridRows)});
    GameCode_SetInstanceVariable(unit.self, GameVar::mapData, grid.value);
    // Column by column: the grid fills, and the names reach the log, in this
    // order.
    for (int32_t i = 0; i < kGridColumns; ++i)
        for (int32_t j = 0; j < kGridRows; ++j)
            MakeCell(unit, grid.value, i, j);
}

// ---- posCheck ---------------------------------------------------------------------------------

// string(a) + first + string(b) + second, logged.
void LogPair(GameUnitLines& unit, const NameRef& a, int32_t first, const NameRef& b, int32_t second)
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

// Works from posX and posY, so it has to follow the coordinate change in RunMove. It leaves drawX
// and drawY as they are.
void ScrollMap(GameUnitLines& unit)
{
    HeldValue map;
    map.value = GameCode_GetInstanceVariable(unit.self, GameVar::map);
    unit.Next();
    GameCode_SetMember(map.value, GameVar::mapX,
                       RValue_MakeReal(MapOffset(unit.self, GameVar::marginX, GameVar::posX, GameVar::hStep)));
    unit.Next();
    GameCode_SetMember(map.value, GameVar::mapY,
                       RValue_MakeReal(MapOffset(unit.self, GameVar::marginY, GameVar::posY, GameVar::vStep)));
}

// The record of the current screen, mapData[posX, posY]; the caller's.
RValue CurrentRecord(GameUnitLines& unit)
{
    // posX and posY must lie inside the 16 x 8 grid. From a start inside it, the wrap-around in
    // the moves keeps them there.
    HeldValue grid;
    HeldValue column;
    HeldValue row;
    grid.value = GameCode_GetInstanceVariable(unit.self, GameVar::mapData);
    column.value = GameCode_GetInstanceVariable(unit.self, GameVar::posX);
    row.value = GameCode_GetInstanceVariable(unit.self, GameVar::posY);
    return GridCell(unit, grid.value, column.value, row.value);
}

// Copies into the controller, where pressOnArtist finds the link. `entry` overwrites both values
// for a dungeon, and the next posCheck restores them here.
void TakeScreen(GameUnitLines& unit, const RValue& record)
{
    unit.Next();
    HeldValue name;
    name.value = GameCode_GetMember(record, GameVar::artistName);
    GameCode_SetInstanceVariable(unit.self, GameVar::nameArtist, name.value);
    unit.Next();
    HeldValue link;
    link.value = GameCode_GetMember(record, GameVar::link);
    GameCode_SetInstanceVariable(unit.self, GameVar::link, link.value);
    unit.Next();
    HeldValue logged;
    logged.value = GameCode_GetMember(record, GameVar::artistName);
    Log(unit, logged.value);
}

// On a move between ordinary screens neither test holds and the loop plays on. Column 3, row 4 is
// special: arriving there starts the special music, and the next move away restarts the map music.
void SwitchMusic(GameUnitLines& unit)
{
    unit.Next();
    if (IsSpecialMusicScreen(unit.self, GameVar::posX, GameVar::posY))
    {
        StopAll(unit);
        Game_PlaySound(unit.self, unit.other, kSnd_special, kMusicPriority, true);
    }
    unit.Next();
    // The two special screens are six columns and one row apart, so a single move cannot lead from
    // one to the other, and the two tests do not both hold after the same move.
    if (IsSpecialMusicScreen(unit.self, GameVar::previousPosX, GameVar::previousPosY))
    {
        StopAll(unit);
        Game_PlaySound(unit.self, unit.other, kSnd_map, kMusicPriority, true);
    }
}

// Replaces the last screen's entry button with one for this screen if it has a dungeon. `dungeon`
// follows along: it holds the number while a button is offered and goes to -1 when the button is
// removed.
void OfferEntry(GameUnitLines& unit, const RValue& record)
{
    unit.Next();
    // The test asks for the object, not for `entryButton`, since that variable begins as false and
    // later can keep the id of a destroyed button. Destroying by object removes every instance of
    // it.
    if (GameCode_CallReal(unit.self, unit.other, GameFn::instance_exists, {RValue_MakeReal(kObj_obj_entryButton)}) >
        0.5)
    {
        GameCode_CallVoid(unit.self, unit.other, GameFn::instance_destroy, {RValue_MakeReal(kObj_obj_entryButton)});
        GameCode_SetInstanceVariable(unit.self, GameVar::dungeon, RValue_MakeReal(kNoDungeon));
    }
    unit.Next();
    HeldValue entry;
    entry.value = GameCode_GetMember(record, GameVar::entry);
    if (RValue_EqualsInt(&entry.value, static_cast<int32_t>(kNoEntry)))
        return;
    Ctrl_CreateOwned(unit, GameVar::entryButton, kEntryButtonX, kEntryButtonY,
                     GameCode_InstanceReal(unit.self, GameVar::bzSpacing), kObj_obj_entryButton);
    HeldValue button;
    button.value = GameCode_GetInstanceVariable(unit.self, GameVar::entryButton);
    unit.Next();
    // Button and controller get the same number; `entry` works from the controller's copy.
    GameCode_SetMember(button.value, GameVar::dungeon, entry.value);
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

// The argument is not needed, but the signature has to match the function pointers in Move. The
// same goes for LastRow and LastColumn.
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

// Row 6 is below 7 and goes to 7; row 7 fails the test and wraps to 0.
const Move kDown = {"vls_Script_down_vls_Object_CTRL_Create_0",
                    &GameVar::posY,
                    &RValue_LessThanInt,
                    kLastRow,
                    &StepForward,
                    &FirstRowOrColumn};
// Row 1 goes to 0; row 0 is not above 0, so it wraps to 7.
const Move kUp = {
    "vls_Script_up_vls_Object_CTRL_Create_0", &GameVar::posY, &RValue_GreaterThanInt, 0, &StepBack, &LastRow};
const Move kLeft = {
    "vls_Script_left_vls_Object_CTRL_Create_0", &GameVar::posX, &RValue_GreaterThanInt, 0, &StepBack, &LastColumn};
// Here the test picks the wrap, not the step, so the two functions change places: column 15 is
// above 14 and goes to 0, while 14 goes to 15.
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

// The four moves differ in their Move entry alone. This shared body remembers the old screen,
// changes one coordinate and lets posCheck bring the rest in line.
RValue* RunMove(const Move& move, CInstance* self, CInstance* other, RValue* result)
{
    ZK_GAME_UNIT(move.unitName);
    *result = RValue_MakeUndefined();
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    // Both coordinates are saved before either changes, although a move alters just one.
    // SwitchMusic compares the pair, so a stale value on the other axis could make it miss a
    // special screen.
    CopyOwn(self, GameVar::previousPosY, GameVar::posY);
    unit.Next();
    CopyOwn(self, GameVar::previousPosX, GameVar::posX);
    unit.Next();
    HeldValue current;
    current.value = GameCode_GetInstanceVariable(self, *move.coordinate);
    const double now = RValue_ToReal(&current.value);
    const double next = move.test(&current.value, move.bound) ? move.whenHolds(now) : move.otherwise(now);
    GameCode_SetInstanceVariable(self, *move.coordinate, RValue_MakeReal(next));
    unit.Next();
    // Has to come last: posCheck reads the new coordinate for the map position, the record and the
    // music.
    GameCode_CallOwnMethod(self, GameVar::posCheck, {});
    return result;
}

} // namespace

// The order matters: the tables must be there before the grid is built from them, and posCheck
// runs at the end because it needs the map instance, the grid and its records.
RValue* vls_Script_fnc_start_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                      RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_start_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    // Silences what was playing before the map loop starts; the other way round, the loop would be
    // stopped too.
    StopAll(unit);
    unit.Next();
    Game_PlaySound(unit.self, unit.other, kSnd_map, kMusicPriority, true);
    unit.Next();
    GameCode_CallOwnMethod(self, GameVar::fnc_spawnArrows, {});

    Ctrl_CreateOwned(unit, GameVar::namebox, kNameBoxX, kNameBoxY, kNameBoxDepth, kObj_obj_name);
    // With a screen width of 640, a bxSpacing of 40 and a wxPadding of 10, x is 640 - 160 - 10 =
    // 470, which is four slots in from the padded right edge.
    const double changeX = GameCode_GlobalReal(GameVar::screenWidth) -
                           GameCode_InstanceReal(self, GameVar::bxSpacing) * kMapChangeSlot -
                           GameCode_InstanceReal(self, GameVar::wxPadding);
    Ctrl_CreateOwned(unit, GameVar::objchange, changeX, GameCode_InstanceReal(self, GameVar::wyPadding),
                     GameCode_InstanceReal(self, GameVar::bzSpacing), kObj_obj_mapchange);
    PlaceMap(unit);

    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::link, *GameConst_PlaceholderLink());
    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::entryButton, RValue_MakeBool(false));
    unit.Next();
    // `dungeon` needs a value before the first posCheck: with no button to remove and no entrance
    // on the screen, OfferEntry leaves it alone.
    GameCode_SetInstanceVariable(self, GameVar::dungeon, RValue_MakeReal(kNoDungeon));

    ReadTables(unit);
    BuildGrid(unit);

    unit.Next();
    GameCode_SetInstanceVariable(self, GameVar::state, *GameConst_Text(kGameText_Map));
    unit.Next();
    GameCode_CallOwnMethod(self, GameVar::posCheck, {});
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

// Runs at the end of fnc_start, after each move and on the return from a dungeon, so it has to
// work also when the position has not changed.
RValue* vls_Script_posCheck_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result, int32_t,
                                                     RValue**)
{
    ZK_GAME_UNIT("vls_Script_posCheck_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    GameUnitLines unit{self, other, &zkGameUnitFrame};

    unit.Next();
    LogPair(unit, GameVar::previousPosX, kGameText_PrevX, GameVar::previousPosY, kGameText_PrevY);
    unit.Next();
    LogPair(unit, GameVar::posX, kTextColumnLabel, GameVar::posY, kGameText_YLabel);
    ScrollMap(unit);
    unit.Next();
    Game_PlaySound(unit.self, unit.other, kSnd_move, kEffectPriority, false);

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
    GameUnitLines unit{self, other, &zkGameUnitFrame};
    // The variables are overwritten, so fnc_despawnArrows has to run before a second spawn, or the
    // earlier arrows stay with no variable leading to them.
    for (const Arrow& arrow : kArrows)
        Ctrl_CreateOwned(unit, *arrow.variable, 0, 0, kArrowDepth, arrow.object);
    return result;
}

RValue* vls_Script_fnc_despawnArrows_vls_Object_CTRL_Create_0(CInstance* self, CInstance* other, RValue* result,
                                                              int32_t, RValue**)
{
    ZK_GAME_UNIT("vls_Script_fnc_despawnArrows_vls_Object_CTRL_Create_0");
    *result = RValue_MakeUndefined();
    GameUnitLines unit{self, other, &zkGameUnitFrame};
    for (const Arrow& arrow : kArrows)
    {
        unit.Next();
        HeldValue id;
        // The variables keep their ids after the destroy, until the next fnc_spawnArrows replaces
        // them.
        id.value = GameCode_GetInstanceVariable(self, *arrow.variable);
        GameCode_CallVoid(self, other, GameFn::instance_destroy, {id.value});
    }
    return result;
}
