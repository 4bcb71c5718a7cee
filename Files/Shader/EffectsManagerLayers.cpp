// Binding effects to room layers, the per-frame step, the layer hooks,
// clearing, shutdown, the temporary-surface wrappers and the services this
// manager installs into the run loop, the layer system and the room drawing.
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/Instance.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerProxy.h"
#include "Files/Room/Room.h"
#include "Files/Run/Step.h"
#include "Files/Shader/EffectInstance.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/EffectsManagerInternal.h"
#include "Files/Shader/TempSurfaces.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// Layer names carry no leading underscore, while the types they stand for do; LayerTypeName adds
// it, so layer "filter_fog" uses type "_filter_fog".
constexpr const char* kLayerNamePrefixes[] = {"effect_", "filter_"};
constexpr const char* kLayerTypePrefix = "_";
constexpr const char* kStepMember = "step";
constexpr const char* kRoomStartHook = "room_start";
constexpr const char* kRoomEndHook = "room_end";

CRoomLayers* RoomOrCurrent(CRoomLayers* room)
{
    if (room != nullptr)
        return room;
    // The service may not be installed yet, so callers have to accept null even when they asked
    // for the live room.
    const LayerServices& services = RoomLayers_Services();
    return services.currentRoom != nullptr ? services.currentRoom() : nullptr;
}

bool NamedForEffect(const CLayerRecord* layer)
{
    if (layer->name == nullptr)
        return false;
    for (const char* prefix : kLayerNamePrefixes)
        if (std::strncmp(layer->name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// "_" followed by the layer's name (an own copy).
char* LayerTypeName(const CLayerRecord* layer)
{
    // Only called for layers that passed NamedForEffect, so the name is not null here. The caller
    // releases the result with ZK_FREE.
    return EffectText_Join(kLayerTypePrefix, layer->name);
}

// Stores the instance as the layer's effect value under the layer's proxy
// (made when missing) and lists the layer as an effect layer of the room.
void AttachInstance(CRoomLayers* room, CLayerRecord* layer, EffectInstance* instance)
{
    // The value is stored before the layer is listed, so a layer found through the list already
    // has its effect. The caller keeps the instance rooted throughout.
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = instance;
    EffectsManager_SetLayerEffect(layer, &value);
    RoomLayers_AddFxLayer(room, layer->id);
}

// The described parameter's values in the element form SetParam reads.
int32_t DescribedType(int32_t valueType)
{
    // Layer data and effect types number their value forms separately, so the codes are translated
    // here. Byte values are passed as bool and texts as sampler names; other codes become unknown.
    switch (valueType)
    {
    case kLayerEffectFloat:
        return kEffectParamFloat;
    case kLayerEffectInt:
        return kEffectParamInt;
    case kLayerEffectByte:
        return kEffectParamBool;
    case kLayerEffectText:
        return kEffectParamSampler;
    default:
        return kEffectParamUnknown;
    }
}

void BindDescribed(CRoomLayers* room, CLayerRecord* layer)
{
    const LayerEffectInfo* info = layer->effectInfo;
    // Replaces whatever effect the layer has, unlike BindNamed. If no instance can be made, the
    // old effect stays.
    EffectInstance* instance = EffectsManager_CreateInstance(info->typeName);
    if (instance == nullptr)
        return;
    GCRootScope root(instance);
    AttachInstance(room, layer, instance);
    // These values go over the type defaults that EffectsManager_CreateInstance has set, so a
    // parameter the layer does not list keeps its default.
    for (int32_t i = 0; i < info->paramCount; ++i)
    {
        const LayerEffectParam& param = info->params[i];
        if (param.name == nullptr || param.values == nullptr)
            continue;
        instance->SetParam(param.name, DescribedType(param.valueType), param.valueCount, param.values);
    }
    // Has to follow the creation, which sets the member to 0.
    if (instance->implementation != nullptr)
        EffectsManager_SetSingleLayer(instance->implementation, info->singleLayer);
}

void BindNamed(CRoomLayers* room, CLayerRecord* layer)
{
    // Only an undefined effect is filled, so binding the room again does not replace an effect the
    // layer already has.
    if (!NamedForEffect(layer) || RValue_Kind(&layer->effect) != kRValueUndefined)
        return;
    char* typeName = LayerTypeName(layer);
    EffectInstance* instance = EffectsManager_CreateInstance(typeName);
    ZK_FREE(typeName);
    if (instance == nullptr)
        return;
    GCRootScope root(instance);
    AttachInstance(room, layer, instance);
    if (instance->implementation != nullptr)
        EffectsManager_SetSingleLayer(instance->implementation, 0);
}

void BindTableRoom(CRoomLayers* room)
{
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
    {
        // Enters the type even when BindNamed then skips the layer because it has an effect.
        // Described layers get their type through EffectsManager_CreateInstance instead.
        if (layer->effectInfo == nullptr && NamedForEffect(layer))
        {
            char* typeName = LayerTypeName(layer);
            EffectsManager_FindOrAddType(typeName);
            ZK_FREE(typeName);
        }
        EffectsManager_BindLayerEffect(room, layer);
    }
}

void NewDummyInstance()
{
    // The old root has to go while the pointer is still known; after the assignment below it could
    // no longer be removed.
    if (g_EffectsManager.dummyInstance != nullptr)
        GC_RemoveRoot(g_EffectsManager.dummyInstance);
    g_EffectsManager.dummyInstance = CInstance_New(0, Object_InternalIndex(), false, 0.0f, 0.0f);
    if (g_EffectsManager.dummyInstance != nullptr)
        GC_AddRoot(g_EffectsManager.dummyInstance);
}

void DropDummyInstance()
{
    CInstance* dummy = g_EffectsManager.dummyInstance;
    // The record is cleared first, so EffectsManager_DummyInstance no longer hands out an object
    // that is about to go.
    g_EffectsManager.dummyInstance = nullptr;
    if (dummy == nullptr)
        return;
    GC_RemoveRoot(dummy);
    // With the collector off nothing else would ever free it.
    if (!GC_IsEnabled())
        delete dummy;
}

// Calls `visit` for every room of the room table, then for the live room when
// it is not one of them.
template <typename Visit> void ForEachRoom(Visit&& visit)
{
    const LayerServices& services = RoomLayers_Services();
    CRoomLayers* live = services.currentRoom != nullptr ? services.currentRoom() : nullptr;
    bool liveVisited = false;
    // Without the roomAt service the table counts as empty, and only the live room is visited.
    const int32_t count = services.roomAt != nullptr ? Room_Count() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CRoomLayers* room = services.roomAt(i);
        if (room == nullptr)
            continue;
        // Remembers whether the table already held the live room. With rooms A and B and live room
        // B, B is visited once; a live room outside the table gets the extra visit below.
        liveVisited = liveVisited || room == live;
        visit(room);
    }
    if (live != nullptr && !liveVisited)
        visit(live);
}

void ClearRoomLayers(CRoomLayers* room)
{
    // Empties the effect values first and the id list after, so no listed layer is left for the
    // step or the hooks.
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
        EffectsManager_ClearLayerEffect(layer);
    RoomLayers_ClearFxLayers(room);
}

} // namespace

// ---- Room transitions ----

void EffectsManager_RoomStart()
{
    // A null room means the live one, and false includes hidden layers, so an invisible effect
    // still hears of the room change.
    Effects_CallLayerHook(kRoomStartHook, nullptr, false);
}

void EffectsManager_RoomEnd()
{
    Effects_CallLayerHook(kRoomEndHook, nullptr, false);
}

void EffectsManager_StepCurrentRoom()
{
    EffectsManager_Step(nullptr);
}

void EffectsManager_Init()
{
    // A second call does nothing until EffectsManager_Shutdown has cleared the flag.
    if (g_EffectsManager.initialised != 0)
        return;
    // Must come before the binding, since script effects are constructed with this instance as
    // self.
    NewDummyInstance();
    const LayerServices& services = RoomLayers_Services();
    const int32_t count = services.roomAt != nullptr ? Room_Count() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        CRoomLayers* room = services.roomAt(i);
        if (room != nullptr)
            BindTableRoom(room);
    }
    // Set last, so EffectsManager_Initialised answers false while the rooms are still being bound.
    g_EffectsManager.initialised = 1;
}

bool EffectsManager_Initialised()
{
    return g_EffectsManager.initialised != 0;
}

CInstance* EffectsManager_DummyInstance()
{
    return g_EffectsManager.dummyInstance;
}

void EffectsManager_BindRoomLayers(CRoomLayers* room)
{
    room = RoomOrCurrent(room);
    if (room == nullptr)
        return;
    // Unlike the binding in EffectsManager_Init, this does not enter types ahead; each one is
    // looked up when its instance is made.
    for (CLayerRecord* layer = room->first; layer != nullptr; layer = layer->next)
        EffectsManager_BindLayerEffect(room, layer);
}

void EffectsManager_BindLayerEffect(CRoomLayers* room, CLayerRecord* layer)
{
    room = RoomOrCurrent(room);
    if (room == nullptr || layer == nullptr)
        return;
    // A layer with effect data is bound from that data alone; its name matters only when there is
    // none.
    if (layer->effectInfo == nullptr)
        BindNamed(room, layer);
    else
        BindDescribed(room, layer);
}

void EffectsManager_Step(CRoomLayers* room)
{
    room = RoomOrCurrent(room);
    if (room != nullptr)
    {
        // The list may change under a "step" (a layer's effect cleared): read
        // each id afresh.
        for (int32_t i = 0; i < room->fxLayers.count; ++i)
        {
            // The list holds ids, not pointers, so a layer that no longer exists is simply
            // skipped.
            CLayerRecord* layer = RoomLayers_FindLayer(room, room->fxLayers.ids[i]);
            if (layer == nullptr)
                continue;
            // The drawing reads the active flag; layer_enable_fx writes the
            // enabled one, which takes effect from this step on.
            layer->effectActive = layer->effectEnabled;
            // Null for a layer whose effect was cleared on its own, since
            // EffectsManager_ClearLayerEffect leaves the id in the list.
            EffectInstance* instance = EffectInstance_FromValue(&layer->effect);
            if (layer->visible == 0 || layer->effectActive == 0 || instance == nullptr)
                continue;
            // One instance can sit on several layers. If two share it in frame 10, the first
            // stores 10 and the second is skipped, so its "step" runs once per frame.
            if (instance->lastStepFrame == g_EffectsManager.frameCounter)
                continue;
            // The "step" script may clear the layer's effect, which could be the last reference;
            // the root keeps the instance alive until the frame number is stored.
            GCRootScope root(instance);
            if (instance->implementation != nullptr)
                Object_CallMethodByName(instance->implementation, kStepMember, 0, nullptr);
            instance->lastStepFrame = g_EffectsManager.frameCounter;
        }
    }
    // Runs without a room as well, so released surfaces are still collected. It uses the frame
    // number of the steps above, which is why the increment comes last.
    EffectsManager_CollectTempSurfaces();
    ++g_EffectsManager.frameCounter;
}

void Effects_CallLayerHook(const char* hook, CRoomLayers* room, bool visibleOnly)
{
    room = RoomOrCurrent(room);
    if (room == nullptr || hook == nullptr)
        return;
    // The count is read again on each pass because a hook script can change the list.
    for (int32_t i = 0; i < room->fxLayers.count; ++i)
    {
        CLayerRecord* layer = RoomLayers_FindLayer(room, room->fxLayers.ids[i]);
        // Neither the enabled nor the active flag is looked at, so a disabled effect gets its
        // hooks although it is not stepped.
        if (layer == nullptr || (visibleOnly && layer->visible == 0))
            continue;
        EffectInstance* instance = EffectInstance_FromValue(&layer->effect);
        if (instance == nullptr || instance->implementation == nullptr)
            continue;
        // Keeps the instance alive should its hook clear the layer's effect.
        GCRootScope root(instance);
        Object_CallMethodByName(instance->implementation, hook, 0, nullptr);
    }
}

void EffectsManager_SetLayerEffect(CLayerRecord* layer, const RValue* value)
{
    if (layer == nullptr || value == nullptr)
        return;
    // The layer record itself is not a collector object, so the proxy stands in for it as the
    // holder of the effect. Values other than objects do not cause one to be made.
    if (RValue_Kind(value) == kRValueObject && layer->proxy == nullptr)
        layer->proxy = new Layer_GCProxy(layer);
    // The copy's write barrier takes the pushed proxy as its parent.
    GCRootScope root(layer->proxy);
    RValue_Assign(&layer->effect, value);
}

void EffectsManager_ClearLayerEffect(CLayerRecord* layer)
{
    if (layer == nullptr)
        return;
    // The proxy can be null here, for a layer that has not yet held an object.
    GCRootScope root(layer->proxy);
    // The reference goes before the field is overwritten, or it would be lost. Undefined is also
    // the state BindNamed looks for, so a later bind can give the layer an effect again.
    RValue_DropRef(&layer->effect);
    layer->effect = RValue_MakeUndefined();
}

void EffectsManager_ClearRoomLayerEffects(CRoomLayers* room)
{
    room = RoomOrCurrent(room);
    if (room != nullptr)
        ClearRoomLayers(room);
}

void EffectsManager_ClearAllLayerEffects()
{
    // Also reaches a live room that is not in the room table.
    ForEachRoom(ClearRoomLayers);
}

void EffectsManager_Shutdown()
{
    // The effects go first, while the dummy instance is still set. The type map is left alone;
    // EffectsManager_FreeTypes frees that separately.
    EffectsManager_ClearAllLayerEffects();
    DropDummyInstance();
    TempSurfacePool_FreeAll(&g_EffectsManager.pool);
    // Allows EffectsManager_Init to run again. The frame counter is not reset and goes on from its
    // last value.
    g_EffectsManager.initialised = 0;
}

// ---- Temporary surfaces ----

int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height)
{
    return TempSurfacePool_Acquire(&g_EffectsManager.pool, width, height);
}

void EffectsManager_ReleaseTempSurface(int32_t surfaceId)
{
    // Passes the current frame along with the id, so the pool can relate the release to the frame
    // given to the later collect call.
    TempSurfacePool_Release(&g_EffectsManager.pool, surfaceId, g_EffectsManager.frameCounter);
}

void EffectsManager_CollectTempSurfaces()
{
    TempSurfacePool_Collect(&g_EffectsManager.pool, g_EffectsManager.frameCounter);
}

int32_t EffectsManager_FrameCounter()
{
    return g_EffectsManager.frameCounter;
}

// ---- Values ----

bool RValue_IsEffect(const RValue* value)
{
    return EffectInstance_FromValue(value) != nullptr;
}

ZkObjectBase* RValue_GetEffect(const RValue* value)
{
    // The pointer is borrowed from the instance, so it is good only while something keeps that
    // instance alive.
    EffectInstance* instance = EffectInstance_FromValue(value);
    return instance != nullptr ? instance->implementation : nullptr;
}
