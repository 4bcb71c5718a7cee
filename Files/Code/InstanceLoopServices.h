// What the instance game-loop operations (motion, image, bounding box,
// activation, object change) need from the subsystems above: the collision
// shape of sprites, the spatial index's re-insertion, the room's depth-ordered
// instance list, the instance built-ins' cached lists and the profiler.
//
// The sprite facts shared with the built-in variables (frame count, skeletal
// kind, skeleton states, sequence frames) come through
// InstanceVariableServices (Files/Code/Variable_BuiltInInstanceOps.h); this
// table only adds what the box and the lists need. Wire_InstanceLoopServices
// (Files/Run/Wiring.h) fills it. Every entry may be null,
// meaning "not available": no sprite has a shape, there is no room, nothing
// is indexed and nothing is cached.
#pragma once

#include <cstdint>

class CInstance;
struct CRoom;
struct RValue;
struct tagIConsole;

// A box in room coordinates (or relative to a sprite's origin).
struct InstanceBox
{
    float left;
    float top;
    float right;
    float bottom;
};

// What the bounding box reads of a sprite.
struct InstanceSpriteShape
{
    InstanceBox box; // inclusive pixel box of the sprite's frames
    int32_t xOrigin;
    int32_t yOrigin;
    bool precise;   // asks for precise collision
    bool nineSlice; // nine-slice scaling enabled
};

// A room's list of active instances, kept in ascending depth order from head
// to tail and linked through CInstance::roomPrev / roomNext. The fields point
// into the room record.
struct InstanceRoomList
{
    CInstance** head;
    CInstance** tail;
    int32_t* count;
};

struct InstanceLoopServices
{
    // Sprites: the collision shape of a sprite; false when `sprite` names
    // none. The nine-slice box for the given scales, relative to the origin.
    bool (*spriteShape)(int32_t sprite, InstanceSpriteShape* out);
    bool (*nineSliceBox)(int32_t sprite, float xScale, float yScale, InstanceBox* out);
    // The sprite's name for the instance dump; null when it names none.
    const char* (*spriteName)(int32_t sprite);
    // Spatial index: re-inserts the instance after its box moved from `oldBox`.
    void (*spatialIndexUpdate)(CInstance* instance, const InstanceBox* oldBox);
    // Rooms: the current room (null when none) and its active list.
    CRoom* (*currentRoom)();
    bool (*roomActiveList)(CRoom* room, InstanceRoomList* out);
    // Layers (newer data format): moves the instance to the layer of its
    // new depth in the room.
    void (*moveToDepthLayer)(CRoom* room, CInstance* instance);
    // The instance built-ins' caches of active and deactivated instances:
    // marks both stale.
    void (*markCachedListsStale)();
    // Physics: true when the definition's object uses physics.
    bool (*objectUsesPhysics)(int32_t objectIndex);
    // The debugger's text form of a value (the instance dump); absent, the
    // value's plain text form is written.
    void (*debugFormatValue)(const RValue* value, tagIConsole* sink);
    // Profiler: whether it runs; a timed node for a phase id and its close.
    bool (*profilerIsOn)();
    void (*profilerPushPhase)(int32_t phaseId);
    void (*profilerPop)();
};

// Copies the table; null restores "nothing available".
void InstanceLoop_SetServices(const InstanceLoopServices* services);
const InstanceLoopServices& InstanceLoop_Services();

// Times a phase or an operation under the profiler's node `id` while the
// profiler runs; nothing otherwise. The node closes when the scope ends.
class ProfilerPhaseScope
{
  public:
    explicit ProfilerPhaseScope(int32_t id)
    {
        const InstanceLoopServices& services = InstanceLoop_Services();
        m_open = services.profilerIsOn != nullptr && services.profilerIsOn() && services.profilerPushPhase != nullptr &&
                 services.profilerPop != nullptr;
        if (m_open)
            services.profilerPushPhase(id);
    }
    ~ProfilerPhaseScope()
    {
        if (m_open)
            InstanceLoop_Services().profilerPop();
    }
    ProfilerPhaseScope(const ProfilerPhaseScope&) = delete;
    ProfilerPhaseScope& operator=(const ProfilerPhaseScope&) = delete;

  private:
    bool m_open = false;
};
