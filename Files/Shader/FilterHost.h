// The host of a filter effect: a collected object (kind 21, class
// "FilterHost") that carries the filter's shader, its effect type, the
// uniform handles of the pass and of every parameter, and the parameter
// values as members. The room's layer drawing calls its "layer_begin" before
// a layer and "layer_end" after it; the effects manager calls "step",
// "room_start" and "room_end".
//
// Two drawing modes. Whole-target: after the layer, the current target is
// redrawn through the shader into a pooled surface which then replaces the
// target's pixels. Single-layer (member "vlAffectsSingleLayerOnly" true): the
// layer is drawn alone into a pooled surface, which is then laid over the
// target through the shader as premultiplied colour.
//
// Main thread only.
#pragma once

#include "Files/Code/ZkObjectBase.h"

#include <cstdint>

struct Shader;
struct EffectType;

// Class names and member names.
constexpr const char* kFilterHostClassName = "FilterHost";
constexpr const char* kFilterHostPrototypeClassName = "FilterHostPrototype";
constexpr const char* kFilterHostSingleLayerMember = "vlAffectsSingleLayerOnly";

// The pass uniforms, in the order of FilterHost::passUniforms.
enum FilterPassUniform : int32_t
{
    kFilterUniformVTime = 0,             // vl_vTime
    kFilterUniformPTime = 1,             // vl_pTime
    kFilterUniformSurfaceDimensions = 2, // vl_pSurfaceDimensions
    kFilterUniformSurfaceTexelSize = 3,  // vl_pSurfaceTexelSize
    kFilterUniformCamOffset = 4,         // vl_pCamOffset
    kFilterUniformPreMultiplyAlpha = 5,  // vl_pPreMultiplyAlpha
};
constexpr int32_t kFilterPassUniformCount = 6;
// The shader's name of each pass uniform, indexed by FilterPassUniform.
extern const char* const kFilterPassUniformNames[kFilterPassUniformCount];

// No temporary surface; no start time yet.
constexpr int32_t kFilterHostNoSurface = -1;
constexpr int64_t kFilterHostNotStarted = -1;

class FilterHost : public ZkObjectBase
{
  public:
    // Registers the object (and joins the current generation), kind 21,
    // class "FilterHost", the seven native members, no temporary surface, not
    // started, and looks the handles up (none without a shader or a type).
    // Either pointer may be null; neither is owned.
    FilterHost(Shader* shader, EffectType* type);
    // Leaves the object table and frees the three handle arrays.
    ~FilterHost() override;
    void Release(bool keepSmallMap) override;
    void ReleaseMembersInto(ReleaseCollector* collector, bool keepSmallMap) override;

    // Before a layer is drawn (single-layer mode only): redirects the drawing
    // into a pooled surface of the target's size.
    void LayerBegin(int32_t layerId);
    // After a layer is drawn: the filter pass, in whichever mode LayerBegin
    // left the host. Does nothing unless a surface is the render target.
    void LayerEnd(int32_t layerId);

    Shader* shader;                                // not owned; may be null
    EffectType* effectType;                        // owned by the effect-type map; may be null
    int32_t tempSurface;                           // kFilterHostNoSurface when none
    int64_t startTime;                             // microseconds; kFilterHostNotStarted before the first "step"
    int64_t elapsedTime;                           // microseconds since the first "step"
    int32_t passUniforms[kFilterPassUniformCount]; // -1 when the shader lacks one
    // One entry per parameter of the type (null when there are none, or no
    // handles were looked up): the sampler's texture stage or the uniform
    // handle; for samplers the "<name>Dimensions" and "<name>TexelSize"
    // uniform handles (else -1).
    int32_t* paramHandles;
    int32_t* dimensionHandles;
    int32_t* texelSizeHandles;
    int32_t handleCount; // entries of the three arrays
};

// The host an object is, or null when it is not a FilterHost (kind 21).
FilterHost* FilterHost_Cast(ZkObjectBase* object);

// interface settled
