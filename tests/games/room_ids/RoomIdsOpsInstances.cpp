// The room_ids ops on instances: creation on a walk's layer, instance_copy,
// instance_change, the persistent variable, region and layer activation, and
// what they leave for the next check (RoomIdsOps.h lists them).
#include "games/room_ids/RoomIdsOpsInternal.h"

#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "games/support/ScriptCalls.h"

namespace
{

// New instances on a layer go along a row below the other instances'.
constexpr double kLayerSpotX = 4.0;
constexpr double kLayerSpotY = 40.0;
// The x positions run 0, 4, ... 28 and then repeat.
constexpr int32_t kLayerSpots = 8;
constexpr double kCopyEvents = 1.0;
constexpr double kChangeEvents = 1.0;
// instance_deactivate_region: the room's left half, instances inside, not
// the caller.
constexpr double kRegionLeft = 0.0;
constexpr double kRegionTop = 0.0;
// Of the row NextSpot fills, the origins at x 0, 8 and 16 lie within this width and those from 32
// on lie outside it.
constexpr double kRegionWidth = 24.0;
constexpr double kRegionHeight = 64.0;
constexpr double kInside = 1.0;
constexpr double kNotMe = 1.0;

// The walk's last layer that the current room holds; null when none.
CLayerRecord* WalkLayer(const WalkState* walk)
{
    // Newest first, so after a room change the result may be an older layer, or null. The room
    // owns the record; what is remembered for later is its id.
    CRoomRecord* room = Room_Current();
    for (auto id = walk->layers.rbegin(); room != nullptr && id != walk->layers.rend(); ++id)
        if (CLayerRecord* layer = RoomLayers_FindLayer(&room->layers, *id))
            return layer;
    return nullptr;
}

// `active` must agree with the built-in named, because the next check judges the instances by it
// alone.
void SetLayerActivation(OpCall& c, const char* builtin, bool active)
{
    const CLayerRecord* layer = WalkLayer(c.walk);
    if (layer == nullptr)
    {
        c.out->note = " (none here)";
        return;
    }
    CallAs(c.self, builtin, {double(layer->id)});
    // RoomIdsOps_Run has already cleared the previous expectation, so when the room holds no layer
    // of the walk none is left standing.
    c.walk->layerExpected = LayerExpectation{layer->id, active};
    c.out->note = IdOp_Printed(" -> %.0f", layer->id);
}

// Looks at both lists and ignores the flags, so a placed instance counts as held even while
// deactivated.
bool Held(const CRoomRecord* room, int32_t id)
{
    for (const CInstance* list : {room->activeFirst, room->deactivatedFirst})
        for (const CInstance* i = list; i != nullptr; i = i->roomNext)
            if (i->id == id)
                return true;
    return false;
}

} // namespace

void IdOp_CreateOnLayer(OpCall& c)
{
    const double object = IdOp_ObjectArg(c, 1);
    const CLayerRecord* layer = WalkLayer(c.walk);
    if (!c.out->bad.empty())
        return;
    // A walk may be in a room where it made no layer, so this is a note, not a fault of the plan.
    // A bad object word is reported first.
    if (layer == nullptr)
    {
        c.out->note = " (no layer here)";
        return;
    }
    // Shares the counter with NextSpot but steps by 4: with spots at 9, x is 4 * (9 % 8) = 4.
    const double x = kLayerSpotX * double(c.walk->spots++ % kLayerSpots);
    c.out->note = IdOp_Printed(" -> %.0f",
                               NumberAs(c.self, "instance_create_layer", {x, kLayerSpotY, double(layer->id), object}));
}

void IdOp_Copy(OpCall& c)
{
    CInstance* by = IdOp_TargetArg(c, 1);
    if (by == nullptr)
        return;
    // Read before the call, so the fault text does not depend on `by` after the events that the
    // copy runs.
    const int32_t original = by->id;
    // Called as the target, because instance_copy copies its caller; the existence test below is
    // asked by the instance running the op.
    const double copy = NumberAs(by, "instance_copy", {kCopyEvents});
    c.out->note = IdOp_Printed(" -> %.0f", copy);
    if (NumberAs(c.self, "instance_exists", {copy}) == 0.0)
        c.out->faults.push_back("instance_copy by instance " + std::to_string(original) + " made " +
                                IdOp_Printed("%.0f", copy) + ", which does not exist");
}

void IdOp_Change(OpCall& c)
{
    CInstance* by = IdOp_TargetArg(c, 1);
    const double object = IdOp_ObjectArg(c, 2);
    // Both arguments are read first. A target that was not found has set its note and leaves here
    // without `bad`.
    if (by == nullptr || !c.out->bad.empty())
        return;
    // The id is noted before the change, whose events may themselves act on the instance.
    c.out->note = IdOp_Printed(" -> %.0f", by->id);
    CallAs(by, "instance_change", {object, kChangeEvents});
}

void IdOp_PersistentVariable(OpCall& c)
{
    CInstance* of = IdOp_TargetArg(c, 1);
    const std::string& value = c.op.parts[2];
    if (value != "0" && value != "1")
        c.out->bad = "persistence " + value;
    // Either a wrong value or a missing target ends the op before the variable is touched.
    if (of == nullptr || !c.out->bad.empty())
        return;
    c.out->note = IdOp_Printed(" -> %.0f", of->id);
    RValue persistent = RValue_MakeReal(value == "1" ? 1.0 : 0.0);
    // Written directly on the target, which need not be the instance running the op.
    Variable_SetBuiltin(of, BuiltinVariable_Find("persistent"), kArrayWholeValueIndex, &persistent);
}

void IdOp_DeactivateRegion(OpCall& c)
{
    // The caller is left out through kNotMe, so the instance running the ops is not deactivated by
    // its own call.
    CallAs(c.self, "instance_deactivate_region",
           {kRegionLeft, kRegionTop, kRegionWidth, kRegionHeight, kInside, kNotMe});
}

void IdOp_ActivateLayer(OpCall& c)
{
    SetLayerActivation(c, "instance_activate_layer", true);
}

void IdOp_DeactivateLayer(OpCall& c)
{
    SetLayerActivation(c, "instance_deactivate_layer", false);
}

void IdOp_ActivateController(OpCall& c)
{
    // Looked up by its full name, since IdOp_ObjectArg accepts just the plan's three object words.
    CallAs(c.self, "instance_activate_object", {double(Object_Find("obj_ctrl"))});
}

void IdOp_Placed(OpCall& c)
{
    const CRoomRecord* room = Room_Current();
    // The room of the placement is not remembered: the plan must have moved the walk into it
    // before this op, or the search below reports a fault.
    if (c.walk->lastPlaced < 0 || room == nullptr)
    {
        c.out->bad = "nothing placed";
        return;
    }
    if (!Held(room, c.walk->lastPlaced))
        c.out->faults.push_back("room " + std::to_string(Room_CurrentIndex()) + " holds no instance " +
                                std::to_string(c.walk->lastPlaced) + ", which room_instance_add placed in it");
}

void IdOp_CheckLayer(const LayerExpectation& expected, std::vector<std::string>* missing)
{
    // If the room has changed or the layer is gone, the element loop has nothing to visit and no
    // fault is added.
    CRoomRecord* room = Room_Current();
    CLayerRecord* layer = room != nullptr ? RoomLayers_FindLayer(&room->layers, expected.layer) : nullptr;
    for (LayerElement* e = layer != nullptr ? layer->elements.first : nullptr; e != nullptr; e = e->next)
    {
        // The kind has to be tested before the cast, as a layer's list can hold elements that are
        // not instances.
        const CInstance* instance =
            e->kind == kLayerElementInstance ? static_cast<InstanceElement*>(e)->instance : nullptr;
        if (instance == nullptr || (instance->instanceFlags & kInstanceFlagDestroyed) != 0)
            continue;
        const bool active = (instance->instanceFlags & kInstanceFlagDeactivated) == 0;
        // After a deactlayer expected.active is false; an instance whose deactivated flag is clear
        // gives active = true, and the mismatch is reported as "is active after
        // instance_deactivate_layer of it".
        if (active != expected.active)
            missing->push_back("instance " + std::to_string(instance->id) + " of layer " +
                               std::to_string(expected.layer) + " is " + (active ? "active" : "deactivated") +
                               " after instance_" + (expected.active ? "" : "de") + "activate_layer of it");
    }
}
