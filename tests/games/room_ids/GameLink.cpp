// The compiled units of the room_ids test program. It plays the walks of
// the plan the test wrote (RoomIdsPlan.h) and checks the id rules
// (RoomIdsRules.h) after each op. obj_ctrl, persistent and placed in the
// first room, runs one op per step in its Begin Step; before each op, and
// once after a walk's last, the rules are checked (a room move and a load
// have taken effect by then) and so is what the last op expects: the marker
// of a record just loaded, the persistent instances a move carries.
// Walks are apart by game_restart; the data rooms' persistence goes back to
// the game data's first. Everything the walks remember lives in statics, so
// a load does not take it back.
//
// The lines it logs ("ids: ..."):
//   walk <name> begins: <n> ops
//   walk <name> op <i> <op>[ note]           each op as it runs
//   saved <file> score <marker> walk <name> op <i>
//   FAULT walk <name> after <op i text | start>: <what broke>
//                                            once a walk for each text
//   BAD OP walk <name> op <i> <op>: <why>    the plan asked for what cannot be
//   walk <name> done: <n> ops, <k> faults (<m> distinct)
//   all walks done
#include "Files/Base/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Room/Room.h"
#include "games/room_ids/RoomIdsOps.h"
#include "games/room_ids/RoomIdsPlan.h"
#include "games/room_ids/RoomIdsRules.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr double kPlanErrorExit = 1.0;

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

// What the last op expects, then every id rule.
void Check(CInstance* self, const std::string& after)
{
    for (const std::string& what : RoomIdsOps_CheckExpected(self, &s_run.state))
        Fault(after, what);
    for (const std::string& what : RoomIdsRules_Check())
        Fault(after, what);
}

std::string AfterOp(size_t op)
{
    return "op " + std::to_string(op) + " " + Walk().ops[op].text;
}

void RunNextOp(CInstance* self)
{
    const size_t index = s_run.op++;
    const PlanOp& op = Walk().ops[index];
    const OpOutcome out = RoomIdsOps_Run(self, op, &s_run.state, &s_run.records);
    g_pConsole->Output("ids: walk %s op %zu %s%s\n", WalkName(), index, op.text.c_str(), out.note.c_str());
    if (!out.bad.empty())
        g_pConsole->Output("ids: BAD OP walk %s op %zu %s: %s\n", WalkName(), index, op.text.c_str(), out.bad.c_str());
    if (!out.saved.empty())
        g_pConsole->Output("ids: saved %s score %d walk %s op %zu\n", out.saved.c_str(), int(out.savedMarker),
                           WalkName(), index);
    for (const std::string& what : out.faults)
        Fault(AfterOp(index), what);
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
    s_run.phase = Phase::kWalking;
    Check(self, "start");
    if (!Walk().ops.empty())
        RunNextOp(self);
}

// The next walk starts after a game restart, from the game data's rooms.
void FinishWalk()
{
    g_pConsole->Output("ids: walk %s done: %zu ops, %d faults (%zu distinct)\n", WalkName(), Walk().ops.size(),
                       int(s_run.faults), s_run.seen.size());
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
        RunNextOp(self);
    else
        FinishWalk();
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

ZK_EVENT_UNIT(Control_BeginStep)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Control_BeginStep),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "ids");
}
