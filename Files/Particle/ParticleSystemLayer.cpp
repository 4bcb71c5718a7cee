// Particle systems with their particle elements: create, clear, destroy,
// depth changes and moving to a layer.
#include "Files/Particle/ParticleSystemLayer.h"

#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemPlace.h"
#include "Files/Room/Layer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Handles waiting for their element to move, in order of first request, each held at most once. A
// system destroyed in the meantime looks up as null when the queue runs, and its entry is skipped.
std::vector<int32_t> g_pendingDepthChanges;

// Adds the element to the layer; on failure it goes back to its pool.
int32_t AddToLayer(CRoomLayers* room, CLayerRecord* layer, ParticleElement* element)
{
    // An id of -1 means the element was not linked. It is then given back here, so the caller must
    // not use the pointer again.
    int32_t id = RoomLayers_AddElement(room, layer, element, true);
    if (id == -1)
        RoomLayers_FreeElementRecord(element);
    return id;
}

// Step 1 of making a system: its element, or -1 in *elementId for none.
// False when the layer is not found.
bool PlaceNewSystem(int32_t layerId, ParticleElement** element, int32_t* elementId, float* depth)
{
    // The element is made before the system has a handle, so it carries -1 until
    // ParticleSystem_Create fills in the index. Placing first means that a failed layer lookup
    // leaves no record to undo.
    CRoomLayers* current = ParticleSystems_CurrentRoom();
    *element = ParticleSystem_NewElement(-1);
    if (layerId == -1)
    {
        *elementId = ParticleSystem_PlaceAtDepth(*element, 0.0f);
        return true;
    }
    CRoomLayers* target = RoomLayers_GetTargetRoom();
    CLayerRecord* layer = RoomLayers_FindLayer(target, layerId);
    if (layer == nullptr)
    {
        // The element is not linked to any layer yet, so nothing else would give it back.
        RoomLayers_FreeElementRecord(*element);
        return false;
    }
    // Element ids are looked up in the current room, so only a layer of that room can take the
    // element. For another room the system falls back to depth 0 in the current one.
    if (target == current)
    {
        *elementId = AddToLayer(current, layer, *element);
        if (*elementId == -1)
            return false;
        *depth = static_cast<float>(layer->depth);
        return true;
    }
    *elementId = ParticleSystem_PlaceAtDepth(*element, 0.0f);
    *depth = 0.0f;
    return true;
}

}  // namespace

// Converting a float outside the int32 range, or NaN, is undefined behaviour in C++, so those
// cases are settled before the cast. Examples: -3.7 gives -3, 3e9 gives 2147483520, NaN gives 0.
int32_t ParticleSystem_DepthAsInt(float depth)
{
    constexpr float kLow = static_cast<float>(std::numeric_limits<int32_t>::min());
    constexpr float kHigh = 2147483520.0f;  // the largest float below 2^31
    // NaN fails both range comparisons below and would reach the cast, so it is tested first.
    if (std::isnan(depth))
        return 0;
    if (depth <= kLow)
        return std::numeric_limits<int32_t>::min();
    if (depth >= kHigh)
        return static_cast<int32_t>(kHigh);
    return static_cast<int32_t>(depth);
}

CRoomLayers* ParticleSystems_CurrentRoom()
{
    const LayerServices& services = RoomLayers_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

ParticleElement* ParticleSystem_NewElement(int32_t system)
{
    ParticleElement* element = RoomLayers_NewParticleElement();
    element->system = system;
    return element;
}

// Takes over the element: it ends up either linked in the room or back in its pool. After a result
// of -1 the caller must drop its pointer.
int32_t ParticleSystem_PlaceAtDepth(ParticleElement* element, float depth)
{
    int32_t id = RoomLayers_AddElementAtDepth(ParticleSystems_CurrentRoom(), ParticleSystem_DepthAsInt(depth), element, true, true);
    if (id == -1)
        RoomLayers_FreeElementRecord(element);
    return id;
}

void ParticleSystem_RemoveElement(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || s->elementId == -1)
        return;
    RoomLayers_RemoveElementById(ParticleSystems_CurrentRoom(), s->elementId, true, false);
    // The id -1 makes a second removal do nothing, and it is also what ParticleSystems_RoomStart
    // looks for when it picks the systems to place.
    s->elementId = -1;
}

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    ParticleElement* element = nullptr;
    int32_t elementId = -1;
    float depth = 0.0f;
    bool layers = RoomLayers_LayerSystemOn();
    if (layers && !PlaceNewSystem(layerId, &element, &elementId, &depth))
        return -1;
    int32_t index = ParticleSystem_NewRecord();
    // Without layers there is no element; the new record already has element id -1, depth 0 and a
    // clear destroy-at-room-end flag.
    if (!layers)
        return index;
    CPartSystem* s = ParticleSystem_Get(index);
    // With id -1 the element has already gone back to its pool and must not be written to.
    if (elementId != -1)
        element->system = index;
    s->elementId = elementId;
    s->destroyAtRoomEnd = persistent ? 0 : 1;
    s->depth = depth;
    return index;
}

void ParticleSystem_Clear(int32_t system, bool resetLayer)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    // Leaves the record and its element id in place, so s stays valid and the old element can
    // still be found below. The stored depth is 0 from here on.
    ParticleSystem_ClearContents(system);
    if (!resetLayer || !RoomLayers_LayerSystemOn())
        return;
    CLayerRecord* layer = nullptr;
    RoomLayers_FindElement(ParticleSystems_CurrentRoom(), s->elementId, &layer);
    // A system already at depth 0 keeps its layer, which may be one with a name, instead of moving
    // to a managed one.
    if (layer != nullptr && layer->depth == 0)
        return;
    ParticleSystem_RemoveElement(system);
    s->elementId = ParticleSystem_PlaceAtDepth(ParticleSystem_NewElement(system), 0.0f);
}

void ParticleSystem_Destroy(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    ParticleSystem_ClearContents(system);
    if (RoomLayers_LayerSystemOn())
    {
        // Needs the element id, so it must run before the record is freed.
        ParticleSystem_RemoveElement(system);
        s->destroyAtRoomEnd = 0;
    }
    ParticleSystem_FreeRecord(system);
}

void ParticleSystems_DestroyAll()
{
    // Destroying a system empties its slot but does not shorten the table, so the index stays
    // valid throughout; empty slots are ignored.
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
        ParticleSystem_Destroy(i);
    ParticleSystems_FreeAll();
    g_pendingDepthChanges.clear();
}

void ParticleSystem_SetDepth(int32_t system, float depth)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return;
    // Only the newest depth is kept. Setting 5 and then 8 before the queue runs leaves one entry
    // and moves the element once, to 8.
    s->depth = depth;
    for (int32_t pending : g_pendingDepthChanges)
        if (pending == system)
            return;
    g_pendingDepthChanges.push_back(system);
}

void ParticleSystem_ApplyDepthChange(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !RoomLayers_LayerSystemOn())
        return;
    // The old element is removed and a new one made rather than relinked, so the system's element
    // id changes. A depth of 2.9 lands on a managed layer of depth 2.
    ParticleSystem_RemoveElement(system);
    s->elementId = ParticleSystem_PlaceAtDepth(ParticleSystem_NewElement(system), s->depth);
}

void ParticleSystems_ApplyDepthChanges()
{
    std::vector<int32_t> pending;
    // The swap empties the shared queue before the first move, so a depth change queued while this
    // loop runs waits for the next call and cannot disturb the iteration.
    pending.swap(g_pendingDepthChanges);
    for (int32_t system : pending)
        ParticleSystem_ApplyDepthChange(system);
}

int32_t ParticleSystems_PendingDepthChanges()
{
    return static_cast<int32_t>(g_pendingDepthChanges.size());
}

int32_t ParticleSystem_GetLayer(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr)
        return -1;
    // Starts as null so that a lookup that finds no layer gives -1.
    CLayerRecord* layer = nullptr;
    RoomLayers_FindElement(ParticleSystems_CurrentRoom(), s->elementId, &layer);
    return layer != nullptr ? layer->id : -1;
}

// A layer that is missing or lies in another room leaves the system on a
// managed layer at its depth, so that it is still drawn.
void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    CPartSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || !RoomLayers_LayerSystemOn())
        return;
    // Comes before the layer lookup because removal can also delete an emptied managed layer; a
    // layer pointer fetched earlier could be left dangling.
    ParticleSystem_RemoveElement(system);
    ParticleElement* element = ParticleSystem_NewElement(system);
    CRoomLayers* current = ParticleSystems_CurrentRoom();
    CRoomLayers* target = RoomLayers_GetTargetRoom();
    CLayerRecord* layer = target == current ? RoomLayers_FindLayer(current, layerId) : nullptr;
    if (layer != nullptr)
    {
        // Calls RoomLayers_AddElement directly, not AddToLayer: on failure the element must stay
        // usable for the fallback at the end.
        s->elementId = RoomLayers_AddElement(current, layer, element, true);
        if (s->elementId != -1)
        {
            s->depth = static_cast<float>(layer->depth);
            return;
        }
    }
    // Reached when no layer was found or the add failed. The stored depth is unchanged on both
    // paths, so the system keeps its drawing depth.
    s->elementId = ParticleSystem_PlaceAtDepth(element, s->depth);
}
