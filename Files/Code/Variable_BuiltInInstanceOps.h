// What the built-in instance variables need beside the instance's own
// game-loop methods (CInstance::SetPosition and the others,
// Files/Code/Instance.h): the path positions, the depth-change list (the game
// loop's pending depth list, Files/Object/InstanceLoop.h) and the event-data
// map id.
//
// What these need from the subsystems above (sprites, skeletons, sequences,
// layers, the spatial index's keep rule, the frame clock) comes through
// InstanceVariableServices, which Wire_InstanceVariableServices
// (Files/Run/Wiring.h) fills; a null entry means "not available": no sprite
// exists, no layer is found, nothing is kept in the spatial index.
#pragma once

#include <cstdint>

class CInstance;
class CSkeletonAnimation;

// ---- Services of the subsystems above -----------------------------------------------

// What the accessors read of a sprite.
struct BuiltinSpriteInfo
{
    int32_t width;
    int32_t height;
    int32_t xOrigin;
    int32_t yOrigin;
    int32_t frameCount;
    bool skeletal;
};

struct InstanceVariableServices
{
    // Sprites: fills `out` and answers true when `sprite` names a sprite.
    bool (*describeSprite)(int32_t sprite, BuiltinSpriteInfo* out);
    // Sequence-driven sprites: the sequence frame position of frame `frame`
    // when the sprite's frames come from a sequence track with keyframes.
    bool (*sequenceFramePosition)(int32_t sprite, float frame, float* out);
    // Skeletal sprites: a new skeleton state for the sprite, the frame count
    // of track 0 of a state, and scaling a state's current frame.
    CSkeletonAnimation* (*newSkeleton)(int32_t sprite);
    float (*skeletonFrameCount)(CSkeletonAnimation* skeleton);
    void (*scaleSkeletonFrame)(CSkeletonAnimation* skeleton, float factor);
    // Spatial index: true when a non-solid instance stays indexed (every
    // object indexed, or its object asks for it).
    bool (*keepInSpatialIndex)(CInstance* instance);
    // Layers of the current room: true when `layerId` names a layer (and
    // `*managed` says whether the layer is a managed one); taking an
    // instance off its layer and putting it on one.
    bool (*findLayer)(int32_t layerId, bool* managed);
    void (*detachFromLayer)(CInstance* instance);
    void (*attachToLayer)(CInstance* instance, int32_t layerId);
    // The frame: microseconds between the last two steps.
    int64_t (*deltaTime)();
    // The display's anti-aliasing value.
    int32_t (*displayAntiAlias)();
};

// Copies the table; null restores "nothing available".
void InstanceVariables_SetServices(const InstanceVariableServices* services);
const InstanceVariableServices& InstanceVariables_Services();

// ---- Path positions -----------------------------------------------------------------------

// Path positions, kept within 0..1 (the path-and-timeline state is made
// when absent).
void Instance_SetPathPosition(CInstance* instance, float position);
void Instance_SetPathPositionPrevious(CInstance* instance, float position);

// ---- Depth changes -------------------------------------------------------------------------

constexpr int32_t kDepthChangeListInitialCapacity = 32;

// Appends the instance unless it is already listed; false when memory runs
// out (the list is then unchanged).
bool DepthChangeList_Add(CInstance* instance);
int32_t DepthChangeList_Count();
CInstance* DepthChangeList_At(int32_t index);
// Takes an instance out (a deleted instance); harmless when it is not listed.
void DepthChangeList_Remove(CInstance* instance);
// Empties the list (after the re-sort); the capacity stays.
void DepthChangeList_Clear();
// Frees the list.
void DepthChangeList_Free();

// ---- Event data --------------------------------------------------------------------------

constexpr int32_t kEventDataNone = -1;

// The map id that event_data reads while an event with data runs; whoever
// raises such an event sets it just before and resets it just after.
void EventData_Set(int32_t mapId);
int32_t EventData_Get();
