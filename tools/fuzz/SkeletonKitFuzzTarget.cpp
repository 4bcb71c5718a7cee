// Fuzz target of the skeleton kit's readers: the input is an atlas text, a
// zero byte, then a skeleton JSON text (without the zero byte, all of it is
// JSON read over a small fixed atlas; so is the JSON when the atlas fails).
// Data that loads is then used as the engine would: every animation is set
// and posed at a few times (crossfading from the one before), the bounds
// are updated and hit-tested, every slot's region or mesh is clipped by
// the clipping attachments met in draw order, and point attachments are
// read in world space. Built with libFuzzer by
// scripts/fuzz, and as a plain program (with GameDataFuzzReplay.cpp) that
// replays the seed corpus in the tests.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonKit.h"

namespace
{

constexpr const char* kFallbackAtlas = "page.png\nsize: 64,64\nred\n  xy: 0, 0\n  size: 16, 16\n"
                                       "blue\n  xy: 16, 0\n  size: 16, 16\n";
constexpr float kPoseTimes[] = {0.0f, 0.3f, 0.5f, 1.7f, -0.4f};
constexpr uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};

void ListenToEvents(SkelAnimationState*, int32_t, SkelTrackEntry*, const SkelEvent* event)
{
    volatile size_t sink = event->data->name.size();
    (void)sink;
}

void ClipSlot(SkelClipper* clipper, const SkelSlot* slot, std::vector<float>* world)
{
    const SkelAttachment* a = slot->attachment;
    if (a->type == SkelAttachmentType::Region)
    {
        const auto* region = static_cast<const SkelRegionAttachment*>(a);
        world->resize(8);
        SkelRegion_ComputeWorldVertices(region, slot->bone, world->data(), 0, 2);
        SkelClipper_ClipTriangles(clipper, world->data(), 4, kQuad, 6, region->uvs);
    }
    else if (a->type == SkelAttachmentType::Mesh)
    {
        const auto* mesh = static_cast<const SkelMeshAttachment*>(a);
        world->resize(static_cast<size_t>(mesh->worldVerticesLength));
        if (SkelVertex_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world->data()))
            SkelClipper_ClipTriangles(clipper, world->data(), mesh->worldVerticesLength / 2, mesh->triangles.data(),
                                      static_cast<int32_t>(mesh->triangles.size()), mesh->uvs.data());
    }
}

// Point attachments in world space, as a script reading them would.
void ReadPoints(const SkelSkeleton* skeleton)
{
    for (const SkelSlot& slot : skeleton->slots)
        if (slot.attachment != nullptr && slot.attachment->type == SkelAttachmentType::Point)
        {
            const auto* point = static_cast<const SkelPointAttachment*>(slot.attachment);
            float x = 0, y = 0;
            SkelPoint_ComputeWorldPosition(point, slot.bone, &x, &y);
            volatile float sink = x + y + SkelPoint_ComputeWorldRotation(point, slot.bone);
            (void)sink;
        }
}

// The drawing walk: clipping starts at a clipping attachment and ends at
// its end slot; everything else drawn meanwhile is clipped.
void DrawWalk(SkelSkeleton* skeleton, SkelClipper* clipper)
{
    std::vector<float> world;
    for (const SkelSlot* slot : skeleton->drawOrder)
    {
        if (slot->attachment != nullptr && slot->attachment->type == SkelAttachmentType::Clipping)
            SkelClipper_Start(clipper, slot, static_cast<const SkelClippingAttachment*>(slot->attachment));
        else if (slot->attachment != nullptr && SkelClipper_IsClipping(clipper))
            ClipSlot(clipper, slot, &world);
        SkelClipper_EndAtSlot(clipper, slot);
    }
    SkelClipper_End(clipper);
}

void Exercise(SkelSkeletonData* data)
{
    SkelSkeleton* skeleton = SkelSkeleton_Create(data);
    SkelMixTable* mixes = SkelMixTable_Create(data);
    SkelAnimationState* state = SkelAnimationState_Create(mixes);
    SkelBounds* bounds = SkelBounds_Create();
    SkelClipper* clipper = SkelClipper_Create();
    if (skeleton != nullptr && state != nullptr && bounds != nullptr && clipper != nullptr)
    {
        mixes->defaultMix = 0.25f;
        state->listener = ListenToEvents;
        SkelKit_SetYDown(true);
        SkelSkeleton_SetSkin(skeleton, data->skins.empty() ? nullptr : data->skins.back().get());
        SkelSkeleton_SetSlotsToSetupPose(skeleton);
        for (const auto& animation : data->animations)
        {
            SkelAnimationState_SetAnimation(state, 0, animation.get(), true);
            for (float time : kPoseTimes)
            {
                SkelAnimationState_Update(state, time);
                SkelAnimationState_Apply(state, skeleton);
                SkelSkeleton_UpdateWorldTransform(skeleton);
                SkelBounds_Update(bounds, skeleton, true);
                SkelBounds_ContainsPoint(bounds, 1.0f, 2.0f);
                SkelBounds_IntersectsSegment(bounds, -50.0f, -50.0f, 50.0f, 50.0f);
                DrawWalk(skeleton, clipper);
                ReadPoints(skeleton);
            }
        }
        SkelKit_SetYDown(false);
    }
    SkelClipper_Dispose(clipper);
    SkelBounds_Dispose(bounds);
    SkelAnimationState_Dispose(state);
    SkelMixTable_Dispose(mixes);
    SkelSkeleton_Dispose(skeleton);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(memchr(text, 0, size));
    SkelAtlas* atlas =
        zero != nullptr ? SkelAtlas_Create(text, static_cast<size_t>(zero - text), "", nullptr) : nullptr;
    if (atlas == nullptr)
        atlas = SkelAtlas_Create(kFallbackAtlas, strlen(kFallbackAtlas), "", nullptr);
    const char* json = zero != nullptr ? zero + 1 : text;
    const size_t jsonSize = size - static_cast<size_t>(json - text);
    SkelJsonReader* reader = SkelJson_Create(atlas);
    SkelSkeletonData* skeleton = SkelJson_ReadData(reader, json, jsonSize);
    if (skeleton != nullptr)
        Exercise(skeleton);
    SkelSkeletonData_Dispose(skeleton);
    SkelJson_Dispose(reader);
    SkelAtlas_Dispose(atlas);
    SkelKit_ResetErrors();
    return 0;
}
