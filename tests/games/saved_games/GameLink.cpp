// The compiled units of the saved-games test program. obj_control, one in
// each room (rm_first and the persistent rm_second), counts frames by its
// Begin Step over both rooms and logs "saves: ..." lines:
//
// frame 1  Step: score 7 and cursor_sprite 0 saved to first.sav, score 8 to
//          second.sav; then score 99, cursor_sprite -1; a load of a missing
//          file, a load of first.sav and, queued behind it, one of
//          second.sav.
// frame 2  Begin Step: score, cursor_sprite and the step counter after the
//          load. Step: room_goto(1), then the game saved with the room change
//          pending to goto.sav; the change runs at the end of the frame.
// frame 3  (rm_second) Step: goto.sav loaded. The next frame is in rm_first
//          again, as saved: the pending change holds back its events (no
//          frame is counted) and runs at its end, after Room End.
// frame 4  (rm_second) nothing.
// frame 5  (rm_second) Step: saved into a buffer and loaded from it.
// frame 6  Begin Step, the first after that load: saved into a second
//          buffer; both records' sizes, MD5 sums and whether they are equal;
//          both saved as before.sav and after.sav.
// frame 7  Begin Step ends the game.
//
// Every Begin Step logs its frame and room, every Room End its room. Nothing
// moves or animates: both objects' Create sets image_speed 0.
#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Run/GameState.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <string>

namespace
{

constexpr double kSprite = 0.0;
constexpr double kNoSprite = -1.0;
constexpr double kSecondRoom = 1.0;
constexpr double kGrowBuffer = 1.0;
constexpr double kBufferStart = 1024.0;

constexpr int32_t kSaveFrame = 1;
constexpr int32_t kAfterLoadFrame = 2;
constexpr int32_t kLoadGotoFrame = 3;
constexpr int32_t kBufferSaveFrame = 5;
constexpr int32_t kBufferCompareFrame = 6;
constexpr int32_t kLastFrame = 7;

int32_t s_Frame = 0;
double s_First = -1.0;
double s_FirstSize = 0.0;

double Builtin(CInstance* self, const char* name)
{
    RValue value = RValue_MakeUndefined();
    Variable_GetBuiltin(self, BuiltinVariable_Find(name), kArrayWholeValueIndex, &value);
    const double number = RValue_ToReal(&value);
    RValue_DropRef(&value);
    return number;
}

void SetBuiltin(CInstance* self, const char* name, double number)
{
    RValue value = RValue_MakeReal(number);
    Variable_SetBuiltin(self, BuiltinVariable_Find(name), kArrayWholeValueIndex, &value);
}

void SaveAndLoadFiles(CInstance* self)
{
    SetBuiltin(self, "score", 7.0);
    SetBuiltin(self, "cursor_sprite", kSprite);
    g_pConsole->Output("saves: steps at the save %lld\n", static_cast<long long>(g_GameState.stepCount));
    Call("game_save", {"first.sav"});
    SetBuiltin(self, "score", 8.0);
    Call("game_save", {"second.sav"});
    SetBuiltin(self, "score", 99.0);
    SetBuiltin(self, "cursor_sprite", kNoSprite);
    g_pConsole->Output("saves: before the load score %g cursor_sprite %g\n", Builtin(self, "score"),
                       Builtin(self, "cursor_sprite"));
    g_pConsole->Output("saves: load of a missing file %g\n", Number("game_load", {"missing.sav"}));
    g_pConsole->Output("saves: load of first.sav %g\n", Number("game_load", {"first.sav"}));
    g_pConsole->Output("saves: second load in the step %g\n", Number("game_load", {"second.sav"}));
}

void SaveIntoBufferAndLoad()
{
    s_First = Number("buffer_create", {kBufferStart, kGrowBuffer, 1.0});
    Call("game_save_buffer", {s_First});
    s_FirstSize = Number("buffer_tell", {s_First});
    g_pConsole->Output("saves: load of the buffer %g\n", Number("game_load_buffer", {s_First}));
}

// The first record's bytes against a second one written now.
void SaveAgainAndCompare()
{
    const double second = Number("buffer_create", {kBufferStart, kGrowBuffer, 1.0});
    Call("game_save_buffer", {second});
    const double secondSize = Number("buffer_tell", {second});
    const std::string firstSum = Text("buffer_md5", {s_First, 0.0, s_FirstSize});
    const std::string secondSum = Text("buffer_md5", {second, 0.0, secondSize});
    g_pConsole->Output("saves: records of %g and %g bytes, sums %s %s\n", s_FirstSize, secondSize, firstSum.c_str(),
                       secondSum.c_str());
    g_pConsole->Output("saves: records equal %d\n", s_FirstSize == secondSize && firstSum == secondSum ? 1 : 0);
    Call("buffer_save", {s_First, "before.sav"});
    Call("buffer_save", {second, "after.sav"});
    Call("buffer_delete", {s_First});
    Call("buffer_delete", {second});
}

// Both objects' Create: the image index advances at every step's start, also
// without a sprite, unless the speed is 0.
void Still_Create(CInstance* self, CInstance*)
{
    SetBuiltin(self, "image_speed", 0.0);
}

void Control_BeginStep(CInstance* self, CInstance*)
{
    ++s_Frame;
    g_pConsole->Output("saves: frame %d room %g\n", s_Frame, Builtin(self, "room"));
    if (s_Frame == kAfterLoadFrame)
        g_pConsole->Output("saves: after the load score %g cursor_sprite %g steps %lld\n", Builtin(self, "score"),
                           Builtin(self, "cursor_sprite"), static_cast<long long>(g_GameState.stepCount));
    else if (s_Frame == kBufferCompareFrame)
        SaveAgainAndCompare();
    else if (s_Frame == kLastFrame)
        EndGame(0.0);
}

void Control_Step(CInstance* self, CInstance*)
{
    if (s_Frame == kSaveFrame)
        SaveAndLoadFiles(self);
    else if (s_Frame == kAfterLoadFrame)
    {
        Call("room_goto", {kSecondRoom});
        Call("game_save", {"goto.sav"});
        g_pConsole->Output("saves: saved with a room change pending\n");
    }
    else if (s_Frame == kLoadGotoFrame)
        g_pConsole->Output("saves: load of goto.sav %g\n", Number("game_load", {"goto.sav"}));
    else if (s_Frame == kBufferSaveFrame)
        SaveIntoBufferAndLoad();
}

void Control_RoomEnd(CInstance* self, CInstance*)
{
    g_pConsole->Output("saves: room %g ends\n", Builtin(self, "room"));
}

ZK_EVENT_UNIT(Still_Create)
ZK_EVENT_UNIT(Control_BeginStep)
ZK_EVENT_UNIT(Control_RoomEnd)
ZK_EVENT_UNIT(Control_Step)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Still_Create),
    ZK_UNIT_ROW(Control_BeginStep),
    ZK_UNIT_ROW(Control_Step),
    ZK_UNIT_ROW(Control_RoomEnd),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "saves");
}
