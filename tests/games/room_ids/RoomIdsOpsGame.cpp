// The room_ids ops on rooms made at run time, save buffers, `score` and the
// game as a whole (RoomIdsOps.h lists them).
#include "games/room_ids/RoomIdsOpsInternal.h"

#include "Files/Room/Room.h"
#include "games/support/ScriptCalls.h"

namespace
{

constexpr char kMadeRoom = 'n';
// A fixed buffer smaller than the game state that opens every record.
constexpr double kSmallBuffer = 16.0;
constexpr double kFixedBuffer = 0.0;
constexpr double kByteAlignment = 1.0;
constexpr double kBump = 100.0;

} // namespace

void IdOp_Assign(OpCall& c)
{
    const double target = IdOp_RoomArg(c, 1);
    const double source = IdOp_RoomArg(c, 2);
    if (c.op.parts[1][0] != kMadeRoom)
        c.out->bad = "room_assign only onto a room the walk made";
    if (c.out->bad.empty())
        CallAs(c.self, "room_assign", {target, source});
}

void IdOp_SaveSmallBuffer(OpCall& c)
{
    const double buffer = NumberAs(c.self, "buffer_create", {kSmallBuffer, kFixedBuffer, kByteAlignment});
    CallAs(c.self, "game_save_buffer", {buffer});
    CallAs(c.self, "buffer_delete", {buffer});
    c.out->note = IdOp_Printed(" -> a fixed buffer of %.0f bytes", kSmallBuffer);
}

void IdOp_DeleteBuffer(OpCall& c)
{
    if (c.walk->buffers.empty())
    {
        c.out->bad = "no buffer saved";
        return;
    }
    const WalkRecord record = c.walk->buffers.back();
    c.walk->buffers.pop_back();
    CallAs(c.self, "buffer_delete", {double(record.buffer)});
    if (c.walk->expecting && c.walk->expected.buffer == record.buffer)
        c.walk->expected.mayBeDropped = true;
    c.out->note = IdOp_Printed(" -> %.0f", record.buffer);
}

void IdOp_Bump(OpCall& c)
{
    IdOp_SetScore(c.self, IdOp_Score(c.self) + kBump);
}

void IdOp_GameRestart(OpCall& c)
{
    ++c.walk->restarts;
    CallAs(c.self, "game_restart", {});
}

void IdOp_GameEnd(OpCall& c)
{
    CallAs(c.self, "game_end", {});
}
