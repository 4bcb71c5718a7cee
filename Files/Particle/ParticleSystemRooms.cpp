// Particle systems across room changes, and the runner's start and end.
#include "Files/Particle/ParticleDraw.h"
#include "Files/Particle/ParticleEffect.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleSystemLayer.h"
#include "Files/Particle/ParticleSystemPlace.h"
#include "Files/Particle/ParticleType.h"
#include "Files/Room/Layer.h"

#include <optional>
#include <string>
#include <vector>

namespace
{

// Per system slot, between a room end and the next room start: the name of
// the layer a persistent system was on, none for a managed or unnamed one.
std::vector<std::optional<std::string>> g_rememberedLayerNames;

// Detaches one system from the ending room and returns the layer name to remember, if any. The
// caller must have checked that the slot is occupied, as the record is used without a null test.
std::optional<std::string> LeaveRoom(int32_t system)
{
    CPartSystem* s = ParticleSystem_Get(system);
    std::optional<std::string> name;
    if (s->elementId != -1)
    {
        // Read before the element leaves: an emptied managed layer goes too.
        CLayerRecord* layer = nullptr;
        RoomLayers_FindElement(ParticleSystems_CurrentRoom(), s->elementId, &layer);
        // The name is copied into a string because the layer record need not outlive the room.
        // Managed layers are skipped: the stored depth is enough to place the system again.
        if (layer != nullptr && !layer->managed && layer->name != nullptr)
            name = std::string(layer->name);
        ParticleSystem_RemoveElement(system);
    }
    if (s->destroyAtRoomEnd)
    {
        // Frees the record, so s is invalid from here and the function returns at once. The empty
        // result also keeps a later system in this slot from inheriting the name.
        ParticleSystem_Destroy(system);
        return std::nullopt;
    }
    return name;
}

// Gives one system a fresh element in the new room. The named layer is tried first and the depth
// serves as fallback, both with the same element.
void EnterRoom(int32_t system, const std::optional<std::string>& name)
{
    CPartSystem* s = ParticleSystem_Get(system);
    CRoomLayers* room = ParticleSystems_CurrentRoom();
    ParticleElement* element = ParticleSystem_NewElement(system);
    s->elementId = -1;
    if (name && room != nullptr)
    {
        CLayerRecord* layer = RoomLayers_FindLayerByName(room, name->c_str());
        // The new room has no layer of that name, so one is made at the system's depth. A depth of
        // 150.5 gives a layer at 150.
        if (layer == nullptr)
            layer = RoomLayers_CreateLayer(room, ParticleSystem_DepthAsInt(s->depth), name->c_str());
        s->elementId = RoomLayers_AddElement(room, layer, element, true);
    }
    // Covers a system with no remembered name, a missing room and a failed add; in each case the
    // element is still unlinked.
    if (s->elementId == -1)
        s->elementId = ParticleSystem_PlaceAtDepth(element, s->depth);
}

}  // namespace

void ParticleSystems_RoomEnd()
{
    if (!RoomLayers_LayerSystemOn())
        return;
    // One entry per slot, sized before the loop writes by index. Destroying systems in the loop
    // does not change the table length.
    g_rememberedLayerNames.resize(static_cast<size_t>(ParticleSystems_TableLength()));
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
        if (ParticleSystem_Exists(i))
            g_rememberedLayerNames[static_cast<size_t>(i)] = LeaveRoom(i);
}

void ParticleSystems_RoomStart()
{
    if (!RoomLayers_LayerSystemOn())
        return;
    size_t length = static_cast<size_t>(ParticleSystems_TableLength());
    // Systems made since the room end may have lengthened the table. Their added entries hold no
    // name, so they are placed by depth.
    if (g_rememberedLayerNames.size() < length)
        g_rememberedLayerNames.resize(length);
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
    {
        CPartSystem* s = ParticleSystem_Get(i);
        // A system that already has an element was placed in this room when it was made and stays
        // where it is.
        if (s != nullptr && s->elementId == -1)
            EnterRoom(i, g_rememberedLayerNames[static_cast<size_t>(i)]);
    }
    g_rememberedLayerNames.clear();
}

void Particles_Reset()
{
    Effect_Forget();
    ParticleTypes_DestroyAll();
    ParticleSystems_DestroyAll();
    // Names are stored by slot, and the new table starts again at slot 0, so old names would
    // attach to unrelated systems.
    g_rememberedLayerNames.clear();
}

void Particles_Shutdown()
{
    // Particles and emitters go before the types; the records stay until
    // ParticleSystems_DestroyAll, which still needs their element ids.
    for (int32_t i = 0; i < ParticleSystems_TableLength(); ++i)
        ParticleSystem_ClearContents(i);
    Effect_Forget();
    ParticleTypes_DestroyAll();
    ParticleSystems_DestroyAll();
    g_rememberedLayerNames.clear();
    ParticleShapes_DestroyTextures();
}
