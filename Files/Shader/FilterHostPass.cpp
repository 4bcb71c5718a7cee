// The filter pass: FilterHost::LayerBegin redirects a single layer into a
// pooled surface; FilterHost::LayerEnd draws the pass (the layer's surface
// over the target, or the whole target through the shader and back).
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTarget.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/RoomViews.h"
#include "Files/Run/Event.h"
#include "Files/Shader/EffectType.h"
#include "Files/Shader/EffectsManager.h"
#include "Files/Shader/FilterHostInternal.h"
#include "Files/Shader/Shader.h"
#include "Files/Sprite/Sprite.h"
#include "Platform/MemoryManager.h"

namespace
{

// Runs a filter's shader over what a layer has drawn. LayerBegin may redirect the layer into a
// pooled surface; LayerEnd then saves the drawing state, applies the shader, sends the pass values
// and the script-set parameters, draws a quad filling the target and puts the state back.
// tempSurface links the two calls: when it is set, LayerEnd must undo the target change and the
// render-state push made by LayerBegin. Matrices, shader and target are shared drawing state, so
// their order matters throughout.
constexpr double kMicrosecondsPerSecond = 1000000.0;
constexpr uint32_t kLayerClearColour = 0;
constexpr double kLayerClearAlpha = 0.0;
constexpr uint32_t kAllColourChannels = 0xFFFFFFFFu;
constexpr uint32_t kCullNone = 0;
// The quad's colour (white: the surface as it is) and alpha.
constexpr uint32_t kQuadColour = 0xFFFFFF;
constexpr float kQuadAlpha = 1.0f;
constexpr float kClipLeft = -1.0f;
// From -1 a span of 2 reaches 1, the far edge of clip space.
constexpr float kClipSpan = 2.0f;
constexpr double kPreMultiplied = 1.0;
constexpr double kStraight = 0.0;
constexpr int32_t kTargetSlot = 0;
constexpr int32_t kNoSurfaceTarget = -1;
// The frame of a sampler parameter's sprite that is bound.
constexpr int32_t kSamplerFrame = 0;

bool InDrawEvent()
{
    const EventContext context = Event_GetContext();
    return context.type == kFilterHostEventType && context.number == kFilterHostEventNumber;
}

// Asked only in LayerBegin. LayerEnd goes by tempSurface instead, so a script that changes the
// member while the layer draws cannot unbalance the push and pop.
bool SingleLayerMode(FilterHost* host)
{
    const RValue* member = Object_TryGetMember(host, kFilterHostSingleLayerMember, nullptr);
    return member != nullptr && RValue_ToBool(member);
}

// 1 / size, or 0 for a size of 0 or less.
double Reciprocal(double size)
{
    // A 256-pixel side gives 0.00390625; a side of 0 gives 0 instead of dividing by zero.
    return size > 0.0 ? 1.0 / size : 0.0;
}

void SetFloats(int32_t handle, double a, double b)
{
    const double values[2] = {a, b};
    Shader_SetUniformFloat(handle, 2, values);
}

void SetFloat(int32_t handle, double a)
{
    Shader_SetUniformFloat(handle, 1, &a);
}

// Each matrix change in this file is followed by invalidating the cull rectangle; keep the two
// together when adding another.
void SetIdentity(int index)
{
    Matrix identity;
    Matrix_BuildIdentity(&identity);
    Gfx_SetMatrix(index, &identity);
    Gfx_InvalidateCullRect();
}

void SetAllIdentity()
{
    SetIdentity(kMatrixWorld);
    SetIdentity(kMatrixView);
    SetIdentity(kMatrixProjection);
}

// Draws a surface of w x h as one quad filling clip space (the matrices are
// identity), then flushes.
void DrawFillingQuad(int32_t surface, int32_t w, int32_t h)
{
    // The orientation flips the quad vertically. With 1 and a 640 x 360 surface, x runs from -1 by
    // 640 * 2/640 to 1, and y from 1 by 360 * -2/360 to -1. With -1, y runs from -1 up to 1
    // instead.
    const float f = static_cast<float>(RenderTarget_GetOrientation());
    Surface_DrawExt(surface, kQuadColour, kClipLeft, f, kClipSpan / static_cast<float>(w),
                    -kClipSpan * f / static_cast<float>(h), 0.0f, kQuadAlpha);
    // The quad must be drawn now, while the shader, matrices and target set for it are still in
    // force; the callers change them or release the surface right after.
    VertexBatch_Flush();
}

struct SavedDrawState
{
    Shader* shader;
    Matrix world;
    Matrix view;
    Matrix projection;
    float depth;
};

// Pushes the render states as well as copying values, so each call needs exactly one
// RestoreDrawState. LayerEnd has no return between the two.
SavedDrawState SaveDrawState()
{
    SavedDrawState saved;
    saved.shader = g_ShaderSelection.applied;
    RenderState_Push();
    Gfx_GetMatrix(kMatrixWorld, &saved.world);
    Gfx_GetMatrix(kMatrixView, &saved.view);
    Gfx_GetMatrix(kMatrixProjection, &saved.projection);
    saved.depth = Gfx_GetDepth();
    return saved;
}

void RestoreDrawState(const SavedDrawState& saved)
{
    RenderState_Pop();
    // The shader that was applied before the pass is made pending and applied at once, so that
    // later drawing does not go through the filter.
    Shader_SetPending(saved.shader);
    Shader_ApplyPending();
    Gfx_SetDepth(saved.depth);
    Gfx_SetMatrix(kMatrixWorld, &saved.world);
    Gfx_InvalidateCullRect();
    Gfx_SetMatrix(kMatrixView, &saved.view);
    Gfx_InvalidateCullRect();
    Gfx_SetMatrix(kMatrixProjection, &saved.projection);
    Gfx_InvalidateCullRect();
}

// The filter's shader must already be applied, since these calls name only a handle and no shader.
// Both time uniforms get the same seconds: an elapsedTime of 2500000 is sent as 2.5.
void SendPassUniforms(const FilterHost* host, int32_t w, int32_t h, float camX, float camY, bool singleLayer)
{
    const double seconds = static_cast<double>(host->elapsedTime) / kMicrosecondsPerSecond;
    SetFloat(host->passUniforms[kFilterUniformVTime], seconds);
    SetFloat(host->passUniforms[kFilterUniformPTime], seconds);
    SetFloats(host->passUniforms[kFilterUniformSurfaceDimensions], w, h);
    SetFloats(host->passUniforms[kFilterUniformSurfaceTexelSize], Reciprocal(w), Reciprocal(h));
    SetFloats(host->passUniforms[kFilterUniformCamOffset], camX, camY);
    // Tells the shader which blending its output will meet: 1 when it is laid over the target as
    // premultiplied colour, 0 when it replaces pixels.
    SetFloat(host->passUniforms[kFilterUniformPreMultiplyAlpha], singleLayer ? kPreMultiplied : kStraight);
}

// An array member: floats for float parameters, 32-bit integers for int and
// bool parameters; samplers take no arrays.
void SendArrayParam(const EffectParam& param, int32_t handle, const RValue* member)
{
    RefDynamicArrayOfRValue* array = RValue_GetArray(member);
    const int32_t count = array != nullptr ? Array_Length(array) : 0;
    // An empty array sends nothing, which also keeps the allocations below above zero bytes.
    if (count <= 0 || param.type == kEffectParamSampler)
        return;
    if (param.type == kEffectParamFloat)
    {
        // Script values are converted one by one into a plain block of floats, which is freed once
        // it has been sent.
        auto* floats = static_cast<float*>(ZK_ALLOC(sizeof(float) * static_cast<size_t>(count)));
        if (floats == nullptr)
            return;
        for (int32_t i = 0; i < count; i++)
            floats[i] = static_cast<float>(RValue_ToReal(Array_ElementAt(array, i)));
        Shader_SetUniformFloatArray(handle, count, floats);
        ZK_FREE(floats);
        return;
    }
    if (param.type != kEffectParamInt && param.type != kEffectParamBool)
        return;
    auto* ints = static_cast<int32_t*>(ZK_ALLOC(sizeof(int32_t) * static_cast<size_t>(count)));
    if (ints == nullptr)
        return;
    for (int32_t i = 0; i < count; i++)
        ints[i] = RValue_ToInt32(Array_ElementAt(array, i));
    Shader_SetUniformIntArray(handle, count, ints);
    ZK_FREE(ints);
}

// Binds frame 0 of the sprite the member names on the sampler's stage, sends
// its size and texel size and sets the stage's addressing and filtering.
void SendSamplerParam(const FilterHost* host, int32_t i, const EffectParam& param, const RValue* member)
{
    const CSprite* sprite = Sprite_Get(RValue_ToInt32(member));
    // For these sprite types the whole parameter is skipped: texture, sizes and stage settings are
    // all left as they were.
    if (sprite == nullptr || sprite->spriteType == kSpriteTypeVector || sprite->spriteType == kSpriteTypeSkeleton)
        return;
    const int32_t stage = host->paramHandles[i];
    // Vertices still waiting in the batch belong to the earlier texture and must be drawn before
    // the stage changes.
    VertexBatch_Flush();
    GPUTexture* texture = nullptr;
    // A shader without this sampler has stage -1, so the range is checked before binding.
    if (Shader_ResolveTexture(sprite->GetFrameTexture(kSamplerFrame), &texture) && stage >= 0 &&
        stage < kGPUTextureStageCount)
        Gfx_SetTexture(stage, texture);
    SetFloats(host->dimensionHandles[i], sprite->width, sprite->height);
    SetFloats(host->texelSizeHandles[i], Reciprocal(sprite->width), Reciprocal(sprite->height));
    RenderState_SetTexRepeat(stage, param.repeat != 0);
    RenderState_SetTexFilter(stage, param.filter != 0);
}

// Values are read from the host's members at each pass, so script changes show in the next one. A
// parameter whose member is missing is not sent.
void SendParams(FilterHost* host)
{
    const EffectType* type = host->effectType;
    if (type == nullptr || type->params == nullptr || host->paramHandles == nullptr)
        return;
    // The smaller count keeps both params and the handle arrays in range: 5 parameters with 3
    // handles sends 3.
    const int32_t count = type->paramCount < host->handleCount ? type->paramCount : host->handleCount;
    for (int32_t i = 0; i < count; i++)
    {
        const EffectParam& param = type->params[i];
        if (param.name == nullptr)
            continue;
        const RValue* member = Object_TryGetMember(host, param.name, nullptr);
        if (member == nullptr)
            continue;
        const int32_t handle = host->paramHandles[i];
        // Arrays are taken out before the switch, whose conversions expect a single value.
        if (RValue_Kind(member) == kRValueArray)
        {
            SendArrayParam(param, handle, member);
            continue;
        }
        switch (param.type)
        {
        case kEffectParamFloat:
            SetFloat(handle, RValue_ToReal(member));
            break;
        case kEffectParamInt:
        case kEffectParamBool:
        {
            // The integer call takes doubles, so the value is first cut to 32 bits and then
            // widened again.
            const double value = RValue_ToInt32(member);
            Shader_SetUniformInt(handle, 1, &value);
            break;
        }
        case kEffectParamSampler:
            SendSamplerParam(host, i, param, member);
            break;
        default:
            break;
        }
    }
}

} // namespace

// Outside the Draw event or single-layer mode nothing changes, and LayerEnd filters the whole
// target. Otherwise, once a surface is acquired, the layer is drawn into it until LayerEnd
// switches back.
void FilterHost::LayerBegin(int32_t)
{
    if (!InDrawEvent() || !SingleLayerMode(this))
        return;
    int32_t w = Gfx_GetDefaultTargetWidth();
    int32_t h = Gfx_GetDefaultTargetHeight();
    const int32_t target = Surface_GetTarget();
    // The surface must match what the layer would have been drawn into, so a surface target's size
    // replaces the default one.
    if (target != kNoSurfaceTarget)
    {
        w = Surface_GetWidth(target);
        h = Surface_GetHeight(target);
    }
    tempSurface = EffectsManager_AcquireTempSurface(w, h);
    // Any negative id is turned into kFilterHostNoSurface, because LayerEnd compares with exactly
    // that value to decide whether there is a push to undo.
    if (tempSurface < 0)
    {
        // Without a surface the layer is drawn as it is (whole-target mode
        // at LayerEnd).
        tempSurface = kFilterHostNoSurface;
        return;
    }
    CViewCamera* active = g_CameraManager.GetActiveCamera();
    // Cloned before the target changes, so the view's position, size and angle are kept and can be
    // written back to the active camera afterwards.
    CViewCamera* clone = active != nullptr ? g_CameraManager.CloneCamera(active->GetId()) : nullptr;
    Surface_SetTarget(kTargetSlot, tempSurface);
    // The pooled surface is cleared to transparent, so that only this layer's pixels are later
    // laid over the target.
    Draw_ClearAlpha(kLayerClearColour, kLayerClearAlpha);
    if (clone != nullptr)
    {
        // The layer goes into the surface through the same view it would
        // have been drawn with into the target.
        Camera_SetViewAreaChecked(active, clone->GetViewX(), clone->GetViewY(), clone->GetViewWidth(),
                                  clone->GetViewHeight(), clone->GetViewAngle());
        clone->Apply();
        // The clone is needed only for this switch; without this line each layer drawn would leave
        // another camera behind.
        g_CameraManager.DestroyCamera(clone->GetId());
    }
    // Popped by LayerEnd when tempSurface is set. No return may be added between acquiring the
    // surface and this push.
    RenderState_Push();
    // Alpha accumulates in the surface instead of being blended away.
    if (RenderState_Get(kRSSepAlphaEnable) == 0 && RenderState_Get(kRSSrcBlend) == kBlendSrcAlpha &&
        RenderState_Get(kRSDestBlend) == kBlendInvSrcAlpha)
    {
        // Only for ordinary alpha blending. Drawing alpha 0.5 over alpha 0.5 now gives 0.5 * (1 -
        // 0.5) + 0.5 = 0.75; the ordinary factors would give 0.5 * 0.5 + 0.5 * 0.5 = 0.5, making
        // the layer too transparent.
        RenderState_Set(kRSSepAlphaEnable, 1);
        RenderState_Set(kRSSrcBlendAlpha, kBlendInvDestAlpha);
        RenderState_Set(kRSDestBlendAlpha, kBlendOne);
    }
}

// Picks the source picture, draws it through the shader and restores the state. In single-layer
// mode the source is the layer's own surface; otherwise it is the current target, which goes
// through a second surface because it cannot be read and drawn into at once.
void FilterHost::LayerEnd(int32_t)
{
    if (!InDrawEvent())
        return;
    int32_t source = Surface_GetTarget();
    if (source == kNoSurfaceTarget)
        return;
    // Read once here, because tempSurface is cleared before the function ends.
    const bool singleLayer = tempSurface != kFilterHostNoSurface;
    int32_t destination = kNoSurfaceTarget;
    if (singleLayer)
    {
        source = tempSurface;
        // Undoes LayerBegin's push and target before SaveDrawState runs, so what is saved and
        // restored is the state of the real target.
        RenderState_Pop();
        Surface_ResetTarget();
    }
    const int32_t w = Surface_GetWidth(source);
    const int32_t h = Surface_GetHeight(source);
    if (!singleLayer)
    {
        // Acquired before any state is saved or changed, so the return on failure has nothing to
        // put back.
        destination = EffectsManager_AcquireTempSurface(w, h);
        // No surface to draw into: the target stays as the layer left it.
        if (destination < 0)
            return;
    }
    const SavedDrawState saved = SaveDrawState();
    // Only the camera's position is needed, for the camera offset uniform; without an active
    // camera it is 0, 0.
    const CViewCamera* camera = g_CameraManager.GetActiveCamera();
    const float camX = camera != nullptr ? camera->GetViewX() : 0.0f;
    const float camY = camera != nullptr ? camera->GetViewY() : 0.0f;
    if (!singleLayer)
        Surface_SetTarget(kTargetSlot, destination);
    Shader_SetPending(shader);
    Shader_ApplyPending();
    RenderState_Set(kRSZTestEnable, 0);
    RenderState_Set(kRSZWriteEnable, 0);
    // With blending off the quad overwrites each pixel it covers, so the pooled destination needs
    // no clearing first.
    RenderState_Set(kRSBlendEnable, 0);
    RenderState_Set(kRSColourWriteEnable, kAllColourChannels);
    RenderState_Set(kRSCullMode, kCullNone);
    SetAllIdentity();
    // Sent after the shader is applied, so the values reach the filter and not the shader used
    // before it.
    SendPassUniforms(this, w, h, camX, camY, singleLayer);
    SendParams(this);
    if (singleLayer)
    {
        // The surface's colours were accumulated with their alpha: laid over
        // the target as premultiplied colour.
        RenderState_Set(kRSBlendEnable, 1);
        // One pair of factors now serves colour and alpha. A stored colour of 0.25 with alpha 0.5
        // over a target of 0.8 gives 0.25 + 0.8 * (1 - 0.5) = 0.65; multiplying by alpha again
        // would darken the layer.
        RenderState_Set(kRSSepAlphaEnable, 0);
        RenderState_Set(kRSSrcBlend, kBlendOne);
        RenderState_Set(kRSDestBlend, kBlendInvSrcAlpha);
    }
    Gfx_SetDepth(0.0f);
    DrawFillingQuad(source, w, h);
    if (singleLayer)
    {
        // Given back only after the quad has been flushed. Clearing the id makes the next LayerEnd
        // use whole-target mode unless LayerBegin acquires a surface again.
        EffectsManager_ReleaseTempSurface(tempSurface);
        tempSurface = kFilterHostNoSurface;
    }
    else
    {
        // The filtered picture replaces the target's pixels (blending off).
        Surface_ResetTarget();
        // Set again after the target change, because the second quad is also given in clip space.
        SetAllIdentity();
        // The copy back uses no filter shader; otherwise the effect would be applied twice.
        Shader_SetPending(nullptr);
        Shader_ApplyPending();
        DrawFillingQuad(destination, w, h);
        EffectsManager_ReleaseTempSurface(destination);
    }
    // Comes last in both modes, so that the next layer starts with the shader, matrices, depth and
    // render states found before the pass.
    RestoreDrawState(saved);
}
