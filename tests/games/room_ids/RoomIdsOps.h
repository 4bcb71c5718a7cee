// The ops of a walk of the room_ids test program, each run by the
// controller's Begin Step through the engine's built-ins (room moves take
// effect at the frame's end, loads at the start of the next step):
//
//   goto:R          room_goto(R)             restart        room_restart()
//                   (the next step expects every live persistent instance
//                   of the room left in the room entered)
//   dup:R           room_duplicate(R)        add            room_add()
//   persist:R:V     room_set_persistent(R, V)
//   place:R:O       room_instance_add(R, x, y, O)
//   create:O        instance_create_depth(x, y, 0, O)
//   destroy:O       instance_destroy on the first O instance_find finds
//   deact:O         instance_deactivate_object(O)
//   deactall        instance_deactivate_all(true) by the controller
//   act:O           instance_activate_object(O)
//   actall          instance_activate_all()
//   layer+          layer_create at a depth of its own
//   layer-          layer_destroy of the last layer this walk made that the
//                   current room holds (none: nothing)
//   save / bsave    game_save to the next record file / game_save_buffer into
//                   a new buffer, which is also written to the next record
//                   file; `score` holds the record's marker while it is saved
//   load / bload    game_load / game_load_buffer of the walk's last file or
//                   buffer record; the next check expects its marker
//   open:F:M        game_load of the record file F, whose marker is M
//   mark            remembers the first deactivated instance of the room
//   wake            instance_activate_object(the marked id) and
//                   instance_exists of it: in another room it must stay absent
//   asleep          back in the marked room: the marked instance must still
//                   be deactivated
//
// R is a room: a letter names the game data's room "rm_<letter>", n<k> the
// k-th room this walk made (dup or add). O is "plain" or "pers" (the
// objects obj_plain and obj_pers); V is 0 or 1.
#pragma once

#include "games/room_ids/RoomIdsPlan.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CInstance;

// `score` while nothing is being saved or loaded, and before a load, so
// that a load that was not taken leaves a value no marker has.
constexpr double kRoomIdsScoreIdle = 0.0;
constexpr double kRoomIdsScoreBeforeLoad = -1.0;

// How the run names its records: each has a marker of its own, counting up,
// and is saved as the file prefix + marker + ".sav".
struct RecordSeries
{
    std::string prefix;
    int32_t nextMarker = 0;
};

struct WalkRecord
{
    std::string file;
    int32_t marker = 0;
    int32_t buffer = -1; // a bsave's buffer, kept until the walk ends
};

// What one walk has made and remembers.
struct WalkState
{
    int32_t spots = 0; // placements and creations so far, which spread them out
    std::vector<int32_t> madeRooms;
    std::vector<WalkRecord> files;
    std::vector<WalkRecord> buffers;
    std::vector<int32_t> layers;
    int32_t markedId = -1;
    int32_t markedRoom = -1;
    // What the next check expects: a load's record, known by `score`; the
    // count of live persistent instances of each id in the room a move
    // left, which the room it enters must hold.
    bool expecting = false;
    WalkRecord expected;
    std::map<int32_t, int32_t> leaving;
};

// What an op did: a note for its log line, the record it saved, why it
// could not run (a fault of the plan, not of the engine), and the rules
// it saw broken itself.
struct OpOutcome
{
    std::string note;
    std::string saved;
    int32_t savedMarker = 0;
    std::string bad;
    std::vector<std::string> faults;
};

OpOutcome RoomIdsOps_Run(CInstance* self, const PlanOp& op, WalkState* walk, RecordSeries* records);

// What the last op left for the next step to find (WalkState), one line
// for each thing missing; the expectations are used up.
std::vector<std::string> RoomIdsOps_CheckExpected(CInstance* self, WalkState* walk);

// The buffers a walk made go (at its end).
void RoomIdsOps_DeleteBuffers(WalkState* walk);
