// The compiled units of the room_ids test program. It plays the walks of
// the plan the test wrote (RoomIdsPlan.h) and checks the id rules
// (RoomIdsRules.h) after each op. obj_ctrl, persistent and placed in the
// first room, runs one event's ops per step in its Begin Step (one op, or
// the ops joined by '+'); before each step's ops, and once after a walk's
// last, the rules are checked (a room move and a load have taken effect by
// then) and so is what the last ops expect: the marker and room of a record
// just loaded, the persistent instances a move carries, a layer's
// activation; the engine's own check of its instance lists runs after every
// op. An on:E op arms the ops joined after it for the next event E of an
// obj_hook instance, which runs them as itself (RoomIdsOps.h). obj_plain,
// obj_pers and obj_hook report their Step events (RoomIdsSteps.h);
// obj_plain's Create sets its image_speed to 0, the mark of a run Create;
// obj_ctrl's Create counts the game's starts, which only the walk's
// game_restart calls may add to.
// Walks are apart by game_restart; the data rooms' persistence goes back to
// the game data's first. Everything the walks remember lives in statics, so
// a load does not take it back.
//
// The lines it logs ("ids: ..."):
//   walk <name> begins: <n> ops
//   walk <name> op <i> <op>[ (in the <E> event of <id>)][ note]
//                                            each op as it runs
//   saved <file> score <marker> walk <name> op <i>
//   FAULT walk <name> after <op i text | start>: <what broke>
//                                            once a walk for each text
//   BAD OP walk <name> op <i> <op>: <why>    the plan asked for what cannot be
//   walk <name> done: <n> ops, <k> faults (<m> distinct)
//   all walks done
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Room/Room.h"
#include "games/room_ids/RoomIdsOps.h"
#include "games/room_ids/RoomIdsPlan.h"
#include "games/room_ids/RoomIdsRules.h"
#include "games/room_ids/RoomIdsSteps.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr double kPlanErrorExit = 1.0;
constexpr const char* kArm = "on";
constexpr const char* kGameEnd = "gameend";

enum class Phase
{
    kReadPlan,
    kWalkStart,
    kWalking,
    kDone,
};

struct Run
{
    Phase phase = Phase::kReadPlan;
    RoomIdsPlan plan;
    RecordSeries records;
    std::vector<bool> dataPersistence; // of the game data's rooms
    size_t walk = 0;
    size_t op = 0; // the next op of the walk
    WalkState state;
    std::set<std::string> seen; // fault texts logged in this walk
    int32_t faults = 0;
    // Game starts (obj_ctrl's Create): all of them, and those before the walk.
    int32_t starts = 0;
    int32_t startsBeforeWalk = 0;
};

Run s_run;

const PlanWalk& Walk()
{
    return s_run.plan.walks[s_run.walk];
}

const char* WalkName()
{
    return Walk().name.c_str();
}

void Fault(const std::string& after, const std::string& what)
{
    ++s_run.faults;
    if (s_run.seen.insert(what).second)
        g_pConsole->Output("ids: FAULT walk %s after %s: %s\n", WalkName(), after.c_str(), what.c_str());
}

// The game starts again only by the walk's game_restart calls.
void CheckStarts(const std::string& after)
{
    const int32_t restarts = s_run.starts - s_run.startsBeforeWalk;
    if (restarts == s_run.state.restarts)
        return;
    Fault(after, "the game restarted " + std::to_string(restarts) + " times in this walk, which called game_restart " +
                     std::to_string(s_run.state.restarts) + " times");
    s_run.startsBeforeWalk = s_run.starts - s_run.state.restarts;
}

// What the last ops expect, the Step rule, then every id rule.
void Check(CInstance* self, const std::string& after)
{
    CheckStarts(after);
    for (const std::string& what : RoomIdsOps_CheckExpected(self, &s_run.state))
        Fault(after, what);
    for (const std::string& what : RoomIdsSteps_Take())
        Fault(after, what);
    for (const std::string& what : RoomIdsRules_Check())
        Fault(after, what);
}

std::string AfterOp(size_t op)
{
    return "op " + std::to_string(op) + " " + Walk().ops[op].text;
}

// Runs the op at `index` as `self` (where: the armed event running it, or
// ""), then the engine's check.
void RunOp(CInstance* self, bool inHook, size_t index, const std::string& where)
{
    const PlanOp& op = Walk().ops[index];
    const OpOutcome out = RoomIdsOps_Run(self, inHook, op, &s_run.state, &s_run.records);
    g_pConsole->Output("ids: walk %s op %zu %s%s%s\n", WalkName(), index, op.text.c_str(), where.c_str(),
                       out.note.c_str());
    if (!out.bad.empty())
        g_pConsole->Output("ids: BAD OP walk %s op %zu %s: %s\n", WalkName(), index, op.text.c_str(), out.bad.c_str());
    if (!out.saved.empty())
        g_pConsole->Output("ids: saved %s score %d walk %s op %zu\n", out.saved.c_str(), int(out.savedMarker),
                           WalkName(), index);
    for (const std::string& what : out.faults)
        Fault(AfterOp(index), what);
    for (const std::string& what : RoomIdsRules_CheckEngine())
        Fault(AfterOp(index), what);
}

// The on:E op at `index` arms the ops joined after it; the index of the op
// after them.
size_t Arm(size_t index)
{
    const std::vector<PlanOp>& ops = Walk().ops;
    size_t last = index;
    while (last + 1 < ops.size() && ops[last].sharesEvent)
        ++last;
    std::vector<size_t> armed;
    for (size_t i = index + 1; i <= last; ++i)
        armed.push_back(i);
    HookEvent event;
    g_pConsole->Output("ids: walk %s op %zu %s (arms %zu ops)\n", WalkName(), index, ops[index].text.c_str(),
                       armed.size());
    if (RoomIdsOps_HookEvent(ops[index], &event))
        s_run.state.armed[event] = armed;
    else
        g_pConsole->Output("ids: BAD OP walk %s op %zu %s: no such event\n", WalkName(), index,
                           ops[index].text.c_str());
    return last + 1;
}

void LogWalkDone()
{
    g_pConsole->Output("ids: walk %s done: %zu ops, %d faults (%zu distinct)\n", WalkName(), Walk().ops.size(),
                       int(s_run.faults), s_run.seen.size());
}

// game_end has run: the walk is done, and the plan with it.
void EndedByTheGame()
{
    if (s_run.op < Walk().ops.size() || s_run.walk + 1 < s_run.plan.walks.size())
        g_pConsole->Output("ids: BAD OP walk %s op %zu %s: not the plan's last\n", WalkName(), s_run.op - 1, kGameEnd);
    LogWalkDone();
    g_pConsole->Output("ids: all walks done\n");
    s_run.phase = Phase::kDone;
}

// The ops of the next event: one, or those joined to it.
void RunNextEvent(CInstance* self)
{
    const std::vector<PlanOp>& ops = Walk().ops;
    bool gameEnded = false;
    for (bool joined = true; joined && s_run.op < ops.size();)
    {
        const size_t index = s_run.op;
        joined = ops[index].sharesEvent;
        if (!ops[index].parts.empty() && ops[index].parts[0] == kArm)
        {
            s_run.op = Arm(index);
            return;
        }
        s_run.op = index + 1;
        RunOp(self, false, index, "");
        gameEnded = gameEnded || ops[index].text == kGameEnd;
    }
    if (gameEnded)
        EndedByTheGame();
}

void ReadPlan()
{
    s_run.plan = RoomIdsPlan_Read(kRoomIdsPlanFile);
    s_run.records = RecordSeries{s_run.plan.recordPrefix, s_run.plan.firstMarker};
    for (int32_t i = 0; i < Room_Count(); ++i)
        s_run.dataPersistence.push_back(Room_Get(i) != nullptr && Room_Get(i)->persistent != 0);
    if (!s_run.plan.error.empty())
    {
        g_pConsole->Output("ids: plan error: %s\n", s_run.plan.error.c_str());
        s_run.phase = Phase::kDone;
        EndGame(kPlanErrorExit);
    }
}

void StartWalk(CInstance* self)
{
    if (s_run.walk >= s_run.plan.walks.size())
    {
        g_pConsole->Output("ids: all walks done\n");
        s_run.phase = Phase::kDone;
        EndGame(0.0);
        return;
    }
    g_pConsole->Output("ids: walk %s begins: %zu ops\n", WalkName(), Walk().ops.size());
    s_run.state = WalkState{};
    s_run.seen.clear();
    s_run.faults = 0;
    s_run.op = 0;
    s_run.startsBeforeWalk = s_run.starts;
    s_run.phase = Phase::kWalking;
    Check(self, "start");
    if (!Walk().ops.empty())
        RunNextEvent(self);
}

// The next walk starts after a game restart, from the game data's rooms.
void FinishWalk()
{
    LogWalkDone();
    RoomIdsOps_DeleteBuffers(&s_run.state);
    for (size_t i = 0; i < s_run.dataPersistence.size(); ++i)
        Call("room_set_persistent", {double(i), s_run.dataPersistence[i] ? 1.0 : 0.0});
    ++s_run.walk;
    s_run.phase = Phase::kWalkStart;
    Call("game_restart", {});
}

void Walking(CInstance* self)
{
    Check(self, s_run.op == 0 ? std::string("start") : AfterOp(s_run.op - 1));
    if (s_run.op < Walk().ops.size())
        RunNextEvent(self);
    else
        FinishWalk();
}

// obj_hook's event runs the ops armed for it, once.
void RunArmed(CInstance* self, HookEvent event, const char* name)
{
    if (s_run.phase != Phase::kWalking)
        return;
    const auto found = s_run.state.armed.find(event);
    if (found == s_run.state.armed.end())
        return;
    const std::vector<size_t> armed = found->second;
    s_run.state.armed.erase(found);
    const std::string where = std::string(" (in the ") + name + " event of " + std::to_string(self->id) + ")";
    for (const size_t index : armed)
        RunOp(self, true, index, where);
}

// Only the first controller of the room plays, should a walk ever leave two.
bool FirstController(const CInstance* self)
{
    const CRoomRecord* room = Room_Current();
    for (const CInstance* i = room != nullptr ? room->activeFirst : nullptr; i != nullptr; i = i->roomNext)
        if (i->objectIndex == self->objectIndex)
            return i == self;
    return false;
}

void Control_BeginStep(CInstance* self, CInstance*)
{
    if (!FirstController(self))
        return;
    RoomIdsSteps_BeginStep();
    if (s_run.phase == Phase::kReadPlan)
    {
        ReadPlan();
        if (s_run.phase == Phase::kReadPlan)
            s_run.phase = Phase::kWalkStart;
    }
    if (s_run.phase == Phase::kWalkStart)
        StartWalk(self);
    else if (s_run.phase == Phase::kWalking)
        Walking(self);
}

void Control_Create(CInstance*, CInstance*)
{
    ++s_run.starts;
}

void Hook_Create(CInstance* self, CInstance*)
{
    RunArmed(self, HookEvent::kCreate, "Create");
}

void Hook_Destroy(CInstance* self, CInstance*)
{
    RunArmed(self, HookEvent::kDestroy, "Destroy");
}

void Hook_CleanUp(CInstance* self, CInstance*)
{
    RunArmed(self, HookEvent::kCleanUp, "Clean Up");
}

void Hook_RoomEnd(CInstance* self, CInstance*)
{
    RunArmed(self, HookEvent::kRoomEnd, "Room End");
}

void Hook_Step(CInstance* self, CInstance*)
{
    RoomIdsSteps_Ran(self);
    RunArmed(self, HookEvent::kStep, "Step");
}

void Plain_Create(CInstance* self, CInstance*)
{
    RValue still = RValue_MakeReal(kRoomIdsCreatedImageSpeed);
    Variable_SetBuiltin(self, BuiltinVariable_Find("image_speed"), kArrayWholeValueIndex, &still);
}

void Counted_Step(CInstance* self, CInstance*)
{
    RoomIdsSteps_Ran(self);
}

ZK_EVENT_UNIT(Control_BeginStep)
ZK_EVENT_UNIT(Control_Create)
ZK_EVENT_UNIT(Hook_Step)
ZK_EVENT_UNIT(Hook_Create)
ZK_EVENT_UNIT(Hook_Destroy)
ZK_EVENT_UNIT(Hook_CleanUp)
ZK_EVENT_UNIT(Hook_RoomEnd)
ZK_EVENT_UNIT(Counted_Step)
ZK_EVENT_UNIT(Plain_Create)

// In the order of the game data's code entries (RoomIdsGameTest.cpp).
CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Control_BeginStep), ZK_UNIT_ROW(Hook_Create),    ZK_UNIT_ROW(Hook_Destroy),
    ZK_UNIT_ROW(Hook_CleanUp),      ZK_UNIT_ROW(Hook_RoomEnd),   ZK_UNIT_ROW(Counted_Step),
    ZK_UNIT_ROW(Plain_Create),      ZK_UNIT_ROW(Control_Create), ZK_UNIT_ROW(Hook_Step),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "ids");
}
