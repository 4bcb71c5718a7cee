/*
 * Turns one parsed op of a walk into calls of the engine's built-ins and checks what they leave
 * behind. RoomIdsOps_Run finds the op's row in kOps, checks the argument count and passes an
 * OpCall to the row's function, which reports through the OpOutcome. Results that show up later (a
 * move, a load, a layer's activation) are noted in the WalkState. RoomIdsOps_CheckExpected
 * compares those notes with the current room and `score`, then clears them, so it has to run once
 * the move or load has taken effect and before the next ops note anything new.
 */
#include "games/room_ids/RoomIdsOps.h"
#include "games/room_ids/RoomIdsOpsInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Run/Runner.h"
#include "games/support/ScriptCalls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr const char* kDataRoomPrefix = "rm_";
constexpr const char* kObjectPrefix = "obj_";
// IdOp_Assign tests the same letter through a constant of its own in RoomIdsOpsGame.cpp; the two
// must change together. A word that is just this letter is looked up as a room of the game data.
constexpr char kMadeRoom = 'n';
// Where placements and new instances go: along a row of the room.
constexpr int32_t kSpotStep = 8;
// The x positions run 0, 8, ... 56 and then start again, so the ninth placement shares its spot
// with the first.
constexpr int32_t kSpots = 8;
constexpr double kSpotY = 16.0;
constexpr double kCreateDepth = 0.0;
// Layers the walks make lie apart from every layer of the game data.
constexpr double kLayerDepthBase = 1000.0;
// Save buffers: grow from this size, byte aligned.
constexpr double kBufferStart = 1024.0;
constexpr double kGrowBuffer = 1.0;
constexpr double kByteAlignment = 1.0;
// What game_load and game_load_buffer must return; Load reports any other result as a fault.
constexpr double kQueued = 1.0;

constexpr const char* kSelf = "self";
constexpr size_t kPrintedSize = 64;

// The counter is shared with IdOp_CreateOnLayer, so creations there move this row on too. With
// spots at 10 the result is 8 * (10 % 8) = 16, and spots becomes 11.
double NextSpot(WalkState* walk)
{
    return double(kSpotStep * (walk->spots++ % kSpots));
}

// The room argument at `at` (see RoomIdsOps.h); -1 with the op marked bad
// when it names none.
double RoomArgument(OpCall& c, size_t at)
{
    const std::string& word = c.op.parts[at];
    int32_t room = -1;
    if (word.size() > 1 && word[0] == kMadeRoom)
    {
        // n0 is the first room made. A negative number becomes a huge size_t, which the bounds
        // test below turns into -1.
        const size_t made = size_t(std::atoi(word.c_str() + 1));
        room = made < c.walk->madeRooms.size() ? c.walk->madeRooms[made] : -1;
    }
    else
        room = Room_Lookup((kDataRoomPrefix + word).c_str());
    // Covers both ways of naming a room, including a made room that is no longer valid. The
    // message replaces one left by an earlier argument.
    if (!Room_IsValid(room))
        c.out->bad = "no room " + word;
    return double(room);
}

// The word is checked before the lookup, so a misspelt object counts as a fault of the plan. The
// -1 must not reach a built-in: callers test `bad` first.
double ObjectArgument(OpCall& c, size_t at)
{
    const std::string& word = c.op.parts[at];
    if (word != "plain" && word != "pers" && word != "hook")
    {
        c.out->bad = "no object " + word;
        return -1.0;
    }
    return double(Object_Find((kObjectPrefix + word).c_str()));
}

// The first live instance of the object in the room: active, or deactivated
// with its activation pending.
CInstance* FirstLive(const CRoomRecord* room, int32_t object)
{
    // The flags decide, not the list: an instance still on the deactivated list with its flag
    // already cleared counts as live, and one on the active list with the flag set does not.
    constexpr uint32_t kNotLive = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
    for (CInstance* list : {room->activeFirst, room->deactivatedFirst})
        for (CInstance* i = list; i != nullptr; i = i->roomNext)
            if (i->objectIndex == object && (i->instanceFlags & kNotLive) == 0)
                return i;
    return nullptr;
}

// With prefix "p" and nextMarker 3 this gives marker 3 and "p3.sav", and leaves 4 for the next
// record. Both kinds of save draw from the same series, so their markers do not collide.
std::string NextRecordFile(RecordSeries* records, int32_t* marker)
{
    *marker = records->nextMarker++;
    return records->prefix + std::to_string(*marker) + ".sav";
}

// ---- The ops (table order; the rest in RoomIdsOpsInstances.cpp and
// RoomIdsOpsGame.cpp) ----

// The live persistent instances of the room being left, by id.
void NoteLeaving(OpCall& c)
{
    constexpr uint32_t kNotCarried = kInstanceFlagDestroyed | kInstanceFlagDeactivated;
    // A second move in the same step starts the count afresh instead of adding to it.
    c.walk->leaving.clear();
    const CRoomRecord* room = Room_Current();
    for (const CInstance* i = room != nullptr ? room->activeFirst : nullptr; i != nullptr; i = i->roomNext)
        if ((i->instanceFlags & (kInstanceFlagPersistent | kNotCarried)) == kInstanceFlagPersistent)
            ++c.walk->leaving[i->id];
}

void Goto(OpCall& c)
{
    const double room = IdOp_RoomArg(c, 1);
    if (!c.out->bad.empty())
        return;
    // Counted before the move is asked for, while the room being left is still the current one.
    // heading is for a save later in the same step, whose record belongs to the room being
    // entered.
    NoteLeaving(c);
    c.walk->heading = int32_t(room);
    CallAs(c.self, "room_goto", {room});
}

// heading is not set: the room entered is the current one, which RoomOfRecord falls back to.
void Restart(OpCall& c)
{
    NoteLeaving(c);
    CallAs(c.self, "room_restart", {});
}

// The position in madeRooms is the number a later n<k> uses, so rooms must be appended in the
// order they are made. A negative result is not stored and takes up no number.
void KeepMadeRoom(OpCall& c, double room)
{
    if (room < 0.0)
    {
        c.out->bad = "no room made";
        return;
    }
    c.walk->madeRooms.push_back(int32_t(room));
    c.out->note = IdOp_Printed(" -> room %g", room);
}

void Duplicate(OpCall& c)
{
    const double room = IdOp_RoomArg(c, 1);
    if (c.out->bad.empty())
        KeepMadeRoom(c, NumberAs(c.self, "room_duplicate", {room}));
}

void Add(OpCall& c)
{
    KeepMadeRoom(c, NumberAs(c.self, "room_add", {}));
}

void Persist(OpCall& c)
{
    const double room = IdOp_RoomArg(c, 1);
    const std::string& value = c.op.parts[2];
    // Compared as text, so "01" or "true" is refused too. Both arguments are examined before `bad`
    // is tested, and no call is made if either is wrong.
    if (value != "0" && value != "1")
        c.out->bad = "persistence " + value;
    if (c.out->bad.empty())
        CallAs(c.self, "room_set_persistent", {room, value == "1" ? 1.0 : 0.0});
}

void Place(OpCall& c)
{
    const double room = IdOp_RoomArg(c, 1);
    const double object = IdOp_ObjectArg(c, 2);
    if (!c.out->bad.empty())
        return;
    // NextSpot comes after the argument checks, so a refused op uses up no spot.
    const double id = NumberAs(c.self, "room_instance_add", {room, NextSpot(c.walk), kSpotY, object});
    // Just the latest id is kept; IdOp_Placed looks for it once the walk is in that room.
    c.walk->lastPlaced = int32_t(id);
    c.out->note = IdOp_Printed(" -> %.0f", id);
}

void Create(OpCall& c)
{
    const double object = IdOp_ObjectArg(c, 1);
    if (c.out->bad.empty())
        c.out->note = IdOp_Printed(
            " -> %.0f", NumberAs(c.self, "instance_create_depth", {NextSpot(c.walk), kSpotY, kCreateDepth, object}));
}

void Destroy(OpCall& c)
{
    const double object = IdOp_ObjectArg(c, 1);
    if (!c.out->bad.empty())
        return;
    // Asks for one instance by index 0 and destroys it by id. Passing the object to
    // instance_destroy would destroy all its instances.
    const double id = NumberAs(c.self, "instance_find", {object, 0.0});
    // Finding none is a normal outcome of a walk, so it gives a note and no fault.
    if (id == double(kTargetNoone))
    {
        c.out->note = " (none)";
        return;
    }
    CallAs(c.self, "instance_destroy", {id});
    c.out->note = IdOp_Printed(" -> %.0f", id);
    if (NumberAs(c.self, "instance_exists", {id}) != 0.0)
        c.out->faults.push_back(IdOp_Printed("instance %.0f still exists after instance_destroy of it", id));
}

void Deactivate(OpCall& c)
{
    const double object = IdOp_ObjectArg(c, 1);
    if (c.out->bad.empty())
        CallAs(c.self, "instance_deactivate_object", {object});
}

void DeactivateAll(OpCall& c)
{
    // The argument is the built-in's notme: the caller itself stays active.
    CallAs(c.self, "instance_deactivate_all", {1.0});
}

void Activate(OpCall& c)
{
    const double object = IdOp_ObjectArg(c, 1);
    if (c.out->bad.empty())
        CallAs(c.self, "instance_activate_object", {object});
}

void ActivateAll(OpCall& c)
{
    CallAs(c.self, "instance_activate_all", {});
}

void LayerCreate(OpCall& c)
{
    // The third layer of a walk gets depth 1002 and the name "L2". LayerDestroy leaves its id in
    // the list, so the size does not shrink and no depth or name comes twice in a walk.
    const double depth = kLayerDepthBase + double(c.walk->layers.size());
    const std::string name = "L" + std::to_string(c.walk->layers.size());
    const double id = NumberAs(c.self, "layer_create", {depth, name.c_str()});
    c.walk->layers.push_back(int32_t(id));
    c.out->note = IdOp_Printed(" -> %.0f", id);
}

void LayerDestroy(OpCall& c)
{
    CRoomRecord* room = Room_Current();
    // Searches from the newest layer back. Layers made in other rooms, or already destroyed, are
    // passed over because the current room does not hold them. Without a current room the loop
    // ends at once.
    for (auto id = c.walk->layers.rbegin(); room != nullptr && id != c.walk->layers.rend(); ++id)
    {
        if (RoomLayers_FindLayer(&room->layers, *id) != nullptr)
        {
            CallAs(c.self, "layer_destroy", {double(*id)});
            c.out->note = IdOp_Printed(" -> %.0f", *id);
            return;
        }
    }
    c.out->note = " (none here)";
}

// The room a record's load should leave the game in: the one a goto of
// this step is moving to, else the current one.
int32_t RoomOfRecord(const WalkState* walk)
{
    // Room 0 is a real room, so "no goto" is -1 and the test is >= 0.
    return walk->heading >= 0 ? walk->heading : Room_CurrentIndex();
}

void NoteSaved(OpCall& c, const WalkRecord& record)
{
    c.out->saved = record.file;
    c.out->savedMarker = record.marker;
    c.out->note = " -> " + record.file;
}

// The score must hold the marker before game_save is called, since the marker inside the record is
// what CheckTaken later recognises it by. The record goes to the end of `files`, where LoadFile
// picks it up.
void Save(OpCall& c)
{
    WalkRecord record;
    record.file = NextRecordFile(c.records, &record.marker);
    record.room = RoomOfRecord(c.walk);
    // The marker stays: a save asked for inside a room move (a Create or
    // Room End event) is written once the move is complete.
    IdOp_SetScore(c.self, record.marker);
    CallAs(c.self, "game_save", {record.file.c_str()});
    c.walk->files.push_back(record);
    NoteSaved(c, record);
}

void SaveBuffer(OpCall& c)
{
    WalkRecord record;
    record.file = NextRecordFile(c.records, &record.marker);
    record.room = RoomOfRecord(c.walk);
    // The buffer outlives this op so that LoadBuffer can read it. It is freed by IdOp_DeleteBuffer
    // or at the walk's end by RoomIdsOps_DeleteBuffers.
    record.buffer = int32_t(NumberAs(c.self, "buffer_create", {kBufferStart, kGrowBuffer, kByteAlignment}));
    IdOp_SetScore(c.self, record.marker);
    CallAs(c.self, "game_save_buffer", {double(record.buffer)});
    // Unlike Save, this puts the score back at once, so it relies on game_save_buffer having
    // written the state when it returns. The size read below relies on that too.
    IdOp_SetScore(c.self, kRoomIdsScoreIdle);
    // The write position is the number of bytes written, which keeps the unused rest of the grown
    // buffer out of the file.
    const double size = NumberAs(c.self, "buffer_tell", {double(record.buffer)});
    CallAs(c.self, "buffer_save_ext", {double(record.buffer), record.file.c_str(), 0.0, size});
    c.walk->buffers.push_back(record);
    NoteSaved(c, record);
}

// Queues the load; the next check expects the record's marker.
void Load(OpCall& c, const WalkRecord& record, bool fromBuffer)
{
    // Has to come before the load: a record that is taken brings its own score and overwrites this
    // value.
    IdOp_SetScore(c.self, kRoomIdsScoreBeforeLoad);
    const double queued = fromBuffer ? NumberAs(c.self, "game_load_buffer", {double(record.buffer)})
                                     : NumberAs(c.self, "game_load", {record.file.c_str()});
    if (queued != kQueued)
        c.out->faults.push_back("the load of " + record.file + " was not queued");
    // Set even when the load was not queued, so the next check also reports the record as not
    // taken. There is one expected record, so a second load in the same step replaces the first.
    c.walk->expecting = true;
    // A copy: IdOp_DeleteBuffer can drop the record from `buffers` and still set mayBeDropped on
    // this one.
    c.walk->expected = record;
    c.out->note = " <- " + record.file;
}

void LoadFile(OpCall& c)
{
    if (c.walk->files.empty())
        c.out->bad = "no record saved";
    else
        Load(c, c.walk->files.back(), false);
}

void LoadBuffer(OpCall& c)
{
    if (c.walk->buffers.empty())
        c.out->bad = "no buffer saved";
    else
        Load(c, c.walk->buffers.back(), true);
}

// The room stays -1, so CheckTaken leaves out its room test for such a record. It is not added to
// `files`, so a later load op does not pick it up.
void Open(OpCall& c)
{
    WalkRecord record;
    record.file = c.op.parts[1];
    record.marker = std::atoi(c.op.parts[2].c_str());
    Load(c, record, false);
}

void Mark(OpCall& c)
{
    const CRoomRecord* room = Room_Current();
    const CInstance* marked = room != nullptr ? room->deactivatedFirst : nullptr;
    if (marked == nullptr)
    {
        c.out->bad = "no deactivated instance to mark";
        return;
    }
    // The room is remembered beside the id because Wake and Asleep judge the same id differently
    // in and out of that room.
    c.walk->markedId = marked->id;
    c.walk->markedRoom = Room_CurrentIndex();
    c.out->note = IdOp_Printed(" -> %.0f", marked->id);
}

void Wake(OpCall& c)
{
    if (c.walk->markedId < 0)
    {
        c.out->bad = "nothing marked";
        return;
    }
    const double id = c.walk->markedId;
    CallAs(c.self, "instance_activate_object", {id});
    // In the marked room itself the activation is legitimate, so existence is a fault just in
    // another room.
    if (Room_CurrentIndex() != c.walk->markedRoom && NumberAs(c.self, "instance_exists", {id}) != 0.0)
        c.out->faults.push_back(
            "instance_exists(" + std::to_string(c.walk->markedId) +
            ") is true after instance_activate_object of it in room " + std::to_string(Room_CurrentIndex()) +
            ", though that instance rests deactivated in room " + std::to_string(c.walk->markedRoom));
}

// Needs both the list and the flag: an instance whose activation is pending is still on the list
// with its flag cleared, and counts as awake.
bool InDeactivatedList(const CRoomRecord* room, int32_t id)
{
    for (const CInstance* i = room->deactivatedFirst; i != nullptr; i = i->roomNext)
        if (i->id == id && (i->instanceFlags & kInstanceFlagDeactivated) != 0)
            return true;
    return false;
}

void Asleep(OpCall& c)
{
    const CRoomRecord* room = Room_Current();
    if (c.walk->markedId < 0 || room == nullptr || Room_CurrentIndex() != c.walk->markedRoom)
    {
        c.out->bad = "not in the marked room";
        return;
    }
    const double id = c.walk->markedId;
    // The two tests catch different failures: instance_exists finds an instance that was woken,
    // the list search one that has vanished altogether.
    if (NumberAs(c.self, "instance_exists", {id}) != 0.0 || !InDeactivatedList(room, c.walk->markedId))
        c.out->faults.push_back(
            "instance " + std::to_string(c.walk->markedId) +
            ", deactivated here and woken from another room, is no longer deactivated on the return");
}

// `arguments` leaves out the op's name. The functions index parts[1] and parts[2] without a size
// check of their own, so the number must cover the highest index they use.
struct OpRow
{
    const char* name;
    size_t arguments;
    void (*run)(OpCall& c);
};

// Searched from the top by exact name. "on" has no row: RoomIdsOps_HookEvent recognises it, and
// RoomIdsOps_Run would answer "unknown op".
const OpRow kOps[] = {
    {"goto", 1, Goto},
    {"restart", 0, Restart},
    {"dup", 1, Duplicate},
    {"add", 0, Add},
    {"assign", 2, IdOp_Assign},
    {"persist", 2, Persist},
    {"place", 2, Place},
    {"placed", 0, IdOp_Placed},
    {"create", 1, Create},
    {"createon", 1, IdOp_CreateOnLayer},
    {"destroy", 1, Destroy},
    {"copy", 1, IdOp_Copy},
    {"change", 2, IdOp_Change},
    {"persvar", 2, IdOp_PersistentVariable},
    {"deact", 1, Deactivate},
    {"deactall", 0, DeactivateAll},
    {"deactregion", 0, IdOp_DeactivateRegion},
    {"act", 1, Activate},
    {"actall", 0, ActivateAll},
    {"actctrl", 0, IdOp_ActivateController},
    {"newlayer", 0, LayerCreate},
    {"droplayer", 0, LayerDestroy},
    {"actlayer", 0, IdOp_ActivateLayer},
    {"deactlayer", 0, IdOp_DeactivateLayer},
    {"save", 0, Save},
    {"bsave", 0, SaveBuffer},
    {"bsmall", 0, IdOp_SaveSmallBuffer},
    {"bdel", 0, IdOp_DeleteBuffer},
    {"load", 0, LoadFile},
    {"bload", 0, LoadBuffer},
    {"open", 2, Open},
    {"bump", 0, IdOp_Bump},
    {"gamerestart", 0, IdOp_GameRestart},
    {"gameend", 0, IdOp_GameEnd},
    {"mark", 0, Mark},
    {"wake", 0, Wake},
    {"asleep", 0, Asleep},
};

// The ops after which a layer expectation still holds in the same event.
bool KeepsLayerExpectation(const std::string& name)
{
    // After an op not named here RoomIdsOps_Run drops the expectation, so a new op counts as
    // disturbing layers until it is added.
    return name == "save" || name == "bsave" || name == "bsmall" || name == "actctrl";
}

// In the order of HookEvent.
const char* const kHookEvents[] = {"create", "destroy", "cleanup", "roomend", "step"};

} // namespace

// The format must consume exactly one double. Ids are printed with %.0f because %g keeps six
// significant digits and would show 1234567 as 1.23457e+06. Text beyond 63 characters is cut off.
std::string IdOp_Printed(const char* format, double value)
{
    char text[kPrintedSize];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Gives the other op files access to RoomArgument, which is local to this one.
double IdOp_RoomArg(OpCall& c, size_t at)
{
    return RoomArgument(c, at);
}

double IdOp_ObjectArg(OpCall& c, size_t at)
{
    return ObjectArgument(c, at);
}

// Null comes in two kinds: with `bad` set the plan is wrong, with just a note there was no such
// instance. Callers have to test for null as well as `bad`.
CInstance* IdOp_TargetArg(OpCall& c, size_t at)
{
    if (c.op.parts[at] == kSelf)
    {
        if (!c.inHook)
            c.out->bad = "self is the controller outside an armed event";
        return c.inHook ? c.self : nullptr;
    }
    const std::string& word = c.op.parts[at];
    // The cast matters because isdigit is undefined for negative char values.
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
    {
        // Found by id alone; no test of its room or flags follows, unlike the search by object
        // below.
        CInstance* instance = g_InstanceIdMap.Find(std::atoi(word.c_str()));
        if (instance == nullptr)
            c.out->note = " (no instance " + word + ")";
        return instance;
    }
    const double object = ObjectArgument(c, at);
    const CRoomRecord* room = Room_Current();
    CInstance* found = c.out->bad.empty() && room != nullptr ? FirstLive(room, int32_t(object)) : nullptr;
    if (found == nullptr && c.out->bad.empty())
        c.out->note = " (none)";
    return found;
}

double IdOp_Score(CInstance* self)
{
    // Starts as a valid undefined value for the getter to fill. The number is taken out before the
    // reference is dropped, as the value must not be read afterwards.
    RValue value = RValue_MakeUndefined();
    Variable_GetBuiltin(self, BuiltinVariable_Find("score"), kArrayWholeValueIndex, &value);
    const double score = RValue_ToReal(&value);
    RValue_DropRef(&value);
    return score;
}

void IdOp_SetScore(CInstance* self, double score)
{
    RValue value = RValue_MakeReal(score);
    Variable_SetBuiltin(self, BuiltinVariable_Find("score"), kArrayWholeValueIndex, &value);
}

bool RoomIdsOps_HookEvent(const PlanOp& op, HookEvent* event)
{
    if (op.parts.size() != 2 || op.parts[0] != "on")
        return false;
    // The index is cast straight to HookEvent, so "step" at index 4 becomes kStep. *event is left
    // untouched when nothing matches.
    for (size_t i = 0; i < std::size(kHookEvents); ++i)
        if (op.parts[1] == kHookEvents[i])
        {
            *event = HookEvent(i);
            return true;
        }
    return false;
}

OpOutcome RoomIdsOps_Run(CInstance* self, bool inHook, const PlanOp& op, WalkState* walk, RecordSeries* records)
{
    OpOutcome out;
    // Cleared before the op runs, so that a layer op can set its own expectation afterwards.
    if (!op.parts.empty() && !KeepsLayerExpectation(op.parts[0]))
        walk->layerExpected = LayerExpectation{};
    for (const OpRow& row : kOps)
    {
        if (op.parts.empty() || op.parts[0] != row.name)
            continue;
        if (op.parts.size() != row.arguments + 1)
        {
            out.bad = "wrong number of arguments";
            return out;
        }
        // The call refers to the local `out`, so an op must not keep it beyond its return.
        OpCall call{self, inHook, op, walk, records, &out};
        row.run(call);
        return out;
    }
    out.bad = "unknown op";
    return out;
}

// Buffers deleted by IdOp_DeleteBuffer have already left the list, so none is deleted twice, and
// clearing it makes a second call harmless.
void RoomIdsOps_DeleteBuffers(WalkState* walk)
{
    for (const WalkRecord& record : walk->buffers)
        Call("buffer_delete", {double(record.buffer)});
    walk->buffers.clear();
}

namespace
{

const char* PendingEndOrRestart()
{
    // The same code also carries the target of a pending room move, as CheckTaken uses it; those
    // values give null here.
    const int32_t change = Runner_RoomChangeCode();
    return change == kRoomChangeEndGame ? "game end" : change == kRoomChangeRestart ? "game restart" : nullptr;
}

// The record's marker is back (or, for a load that may be dropped, no
// record came); the game is in the record's room or moving to it; no end or
// restart came with the record.
void CheckTaken(CInstance* self, const WalkRecord& record, std::vector<std::string>* missing)
{
    const double score = IdOp_Score(self);
    // Excuses a load that brought nothing, and skips the room tests with it. If the score did
    // change, it still has to be this record's marker.
    if (record.mayBeDropped && score == kRoomIdsScoreBeforeLoad)
        return;
    // Exact comparison is sound here: a double holds each int32_t marker exactly.
    if (score != double(record.marker))
        missing->push_back("the record " + record.file + " was not taken: score " + std::to_string(int(score)) +
                           ", its marker " + std::to_string(record.marker));
    const int32_t room = Room_CurrentIndex();
    // Being on the way is enough: with the record's room 3, current room 1 and change code 3, the
    // check passes.
    if (record.room >= 0 && room != record.room && Runner_RoomChangeCode() != record.room)
        missing->push_back("the load of " + record.file + " left the game in room " + std::to_string(room) +
                           ", not in room " + std::to_string(record.room) + " where the save was or was going");
    if (const char* pending = PendingEndOrRestart())
        missing->push_back("the load of " + record.file + " left a " + pending + " pending");
}

void CheckCarried(const std::map<int32_t, int32_t>& leaving, std::vector<std::string>* missing)
{
    std::map<int32_t, int32_t> entered;
    const CRoomRecord* room = Room_Current();
    for (const CInstance* i = room != nullptr ? room->activeFirst : nullptr; i != nullptr; i = i->roomNext)
        ++entered[i->id];
    for (const auto& [id, count] : leaving)
        if (entered[id] < count)
            missing->push_back("the move carried " + std::to_string(entered[id]) + " of the " + std::to_string(count) +
                               " live persistent instances of id " + std::to_string(id) + " into room " +
                               std::to_string(Room_CurrentIndex()));
}

} // namespace

std::vector<std::string> RoomIdsOps_CheckExpected(CInstance* self, WalkState* walk)
{
    std::vector<std::string> missing;
    // A load beside a move replaces what the move carried with the record's
    // state: only the load is checked then.
    if (walk->expecting)
        CheckTaken(self, walk->expected, &missing);
    else
        CheckCarried(walk->leaving, &missing);
    if (walk->layerExpected.layer >= 0)
        IdOp_CheckLayer(walk->layerExpected, &missing);
    // All of this lasts one step. A heading left standing would give later saves the wrong room.
    // Made rooms, records, layers and the marked instance stay, since later steps refer to them.
    walk->expecting = false;
    walk->leaving.clear();
    walk->heading = -1;
    walk->layerExpected = LayerExpectation{};
    return missing;
}
