// The ops of a walk of the room_ids test program, each run through the
// engine's built-ins by the controller's Begin Step, or by obj_hook's event
// they were armed for (room moves take effect at the frame's end, loads at
// the start of the next step):
//
//   goto:R          room_goto(R)             restart        room_restart()
//                   (the next step expects every live persistent instance
//                   of the room left in the room entered)
//   dup:R           room_duplicate(R)        add            room_add()
//   assign:N:R      room_assign(N, R): N is a room this walk made
//   persist:R:V     room_set_persistent(R, V)
//   place:R:O       room_instance_add(R, x, y, O)
//   placed          the current room must hold the id of the walk's last place
//   create:O        instance_create_depth(x, y, 0, O)
//   createon:O      instance_create_layer on the walk's last layer the
//                   current room holds (none: nothing)
//   destroy:O       instance_destroy on the first O instance_find finds; the
//                   instance must no longer exist after it
//   copy:T          instance_copy(true) by T; the copy must exist
//   change:T:O      instance_change(O, true) by T
//   persvar:T:V     T's variable `persistent` set to V
//   deact:O         instance_deactivate_object(O)
//   deactall        instance_deactivate_all(true) by the controller
//   deactregion     instance_deactivate_region over the room's left half,
//                   inside, by the controller (notme)
//   act:O           instance_activate_object(O)
//   actall          instance_activate_all()
//   actctrl         instance_activate_object(obj_ctrl), for the ops of an
//                   obj_hook event that deactivate the controller
//   newlayer        layer_create at a depth of its own
//   droplayer       layer_destroy of the last layer this walk made that the
//                   current room holds (none: nothing)
//   actlayer / deactlayer
//                   instance_activate_layer / instance_deactivate_layer of
//                   that layer; unless an op other than a save follows in the
//                   same event, the next step expects each instance of the
//                   layer activated (deactivated)
//   save / bsave    game_save to the next record file / game_save_buffer into
//                   a new buffer, which is also written to the next record
//                   file; `score` holds the record's marker from then on
//   bsmall          game_save_buffer into a fixed buffer too small for any
//                   record (the engine should say so)
//   bdel            buffer_delete of the walk's last save buffer; a load of it
//                   that is queued may then be dropped
//   load / bload    game_load / game_load_buffer of the walk's last file or
//                   buffer record; the next check expects its marker, the
//                   room the game was in or heading to (a goto before the
//                   save), and no game end or restart pending
//   open:F:M        game_load of the record file F, whose marker is M
//   bump            adds 100 to `score`
//   gamerestart     game_restart(); no game restart happens without one
//   gameend         game_end(): the last op of the plan's last walk, which
//                   is done once its event has run
//   mark            remembers the first deactivated instance of the room
//   wake            instance_activate_object(the marked id) and
//                   instance_exists of it: in another room it must stay absent
//   asleep          back in the marked room: the marked instance must still
//                   be deactivated
//   on:E            the ops joined after it are not run now: they are armed
//                   for the next event E of an obj_hook instance, which runs
//                   them as itself; E is create, destroy, cleanup, roomend
//                   or step
//
// R is a room: a letter names the game data's room "rm_<letter>", n<k> the
// k-th room this walk made (dup or add). O is "plain", "pers" or "hook" (the
// objects obj_plain, obj_pers and obj_hook); T is such an object, meaning its
// first live instance in the current room (active, or deactivated with its
// activation pending), an instance id, or "self", the instance running the
// armed ops. V is 0 or 1.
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
    int32_t room = -1;   // the room the game was in or heading to; -1 unknown
    // Its buffer was deleted while its load was queued: the load may be
    // dropped (the engine says why), never take another record.
    bool mayBeDropped = false;
};

// The events of obj_hook that armed ops can run in.
enum class HookEvent
{
    kCreate,
    kDestroy,
    kCleanUp,
    kRoomEnd,
    kStep,
};

// What the next check expects of a layer's instances.
struct LayerExpectation
{
    int32_t layer = -1; // none
    bool active = false;
};

// What one walk has made and remembers.
struct WalkState
{
    int32_t spots = 0; // placements and creations so far, which spread them out
    std::vector<int32_t> madeRooms;
    std::vector<WalkRecord> files;
    std::vector<WalkRecord> buffers;
    std::vector<int32_t> layers;
    int32_t restarts = 0; // game_restart calls
    int32_t lastPlaced = -1;
    int32_t heading = -1;                           // the room a goto of this step is moving to
    std::map<HookEvent, std::vector<size_t>> armed; // op indexes by event
    LayerExpectation layerExpected;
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

// Runs the op as `self`: the controller, or (inHook) the obj_hook instance
// whose event runs the armed ops.
OpOutcome RoomIdsOps_Run(CInstance* self, bool inHook, const PlanOp& op, WalkState* walk, RecordSeries* records);

// The event an on:E op names; false when it names none.
bool RoomIdsOps_HookEvent(const PlanOp& op, HookEvent* event);

// What the last op left for the next step to find (WalkState), one line
// for each thing missing; the expectations are used up.
std::vector<std::string> RoomIdsOps_CheckExpected(CInstance* self, WalkState* walk);

// The buffers a walk made go (at its end).
void RoomIdsOps_DeleteBuffers(WalkState* walk);
