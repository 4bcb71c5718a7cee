// Skeletons: creation, setup poses, skins, attachments and bone spaces.
#include <cmath>

#include "Files/Animation/SkeletonKitInternal.h"

// Builds a skeleton's changeable state (bones, slots, draw order, constraints) over shared
// skeleton data, resets it to the setup pose, and looks up or swaps skins and attachments. The
// instance points into the data and doesn't own it, so the data must outlive it. Attachment
// lookups by name go through SkelSkeleton_GetAttachment, which tries the current skin and then the
// default one. The bone functions at the end convert between a bone's space and the world by its
// matrix a, b, c, d and its world position, and so give results as current as those values.
SkelSkeleton* SkelSkeleton_Create(const SkelSkeletonData* data)
{
    if (data == nullptr)
        return nullptr;
    return SkelKit_Guard(
        [&]() -> SkelSkeleton*
        {
            // Owned until release() below, so an exception on the way frees the half-built
            // skeleton.
            SkelOwned<SkelSkeleton> skeleton(SkelNew<SkelSkeleton>());
            skeleton->data = data;
            // Sized once, before any address is taken: parents and slots point straight into this
            // array, and a later resize would leave those pointers dangling.
            skeleton->bones.resize(data->bones.size());
            for (size_t i = 0; i < data->bones.size(); i++)
            {
                const SkelBoneData* boneData = data->bones[i].get();
                skeleton->bones[i].data = boneData;
                if (boneData->parent != nullptr)
                    skeleton->bones[i].parent = &skeleton->bones[static_cast<size_t>(boneData->parent->index)];
            }
            skeleton->slots.resize(data->slots.size());
            skeleton->drawOrder.resize(data->slots.size());
            for (size_t i = 0; i < data->slots.size(); i++)
            {
                skeleton->slots[i].data = data->slots[i].get();
                skeleton->slots[i].skeleton = skeleton.get();
                skeleton->slots[i].bone = &skeleton->bones[static_cast<size_t>(data->slots[i]->bone->index)];
            }
            // Must come before the setup pose, which resets the constraints as well as the bones.
            SkelSkeleton_MakeConstraints(skeleton.get());
            SkelSkeleton_SetToSetupPose(skeleton.get());
            return skeleton.release();
        });
}

void SkelSkeleton_Dispose(SkelSkeleton* skeleton)
{
    SkelDelete(skeleton);
}

void SkelSkeleton_SetToSetupPose(SkelSkeleton* skeleton)
{
    SkelSkeleton_SetBonesToSetupPose(skeleton);
    SkelSkeleton_SetSlotsToSetupPose(skeleton);
}

// Restores the local values and the constraints; the world matrices are not recomputed here.
void SkelSkeleton_SetBonesToSetupPose(SkelSkeleton* skeleton)
{
    if (skeleton == nullptr)
        return;
    for (SkelBone& bone : skeleton->bones)
    {
        const SkelBoneData* d = bone.data;
        bone.x = d->x, bone.y = d->y, bone.rotation = d->rotation;
        bone.scaleX = d->scaleX, bone.scaleY = d->scaleY;
        bone.shearX = d->shearX, bone.shearY = d->shearY;
    }
    SkelSkeleton_SetConstraintsToSetupPose(skeleton);
}

void SkelSkeleton_SetSlotsToSetupPose(SkelSkeleton* skeleton)
{
    if (skeleton == nullptr)
        return;
    for (size_t i = 0; i < skeleton->slots.size(); i++)
    {
        SkelSlot& slot = skeleton->slots[i];
        // The draw order goes back to the slots' own order; both arrays were given the same size
        // at creation.
        skeleton->drawOrder[i] = &slot;
        slot.color = slot.data->color;
        slot.hasDark = slot.data->hasDark;
        slot.dark = slot.data->dark;
        slot.deform.clear();
        slot.deformAttachment = nullptr;
        // Set directly, not through SkelSlot_SetAttachment, as the deform has just been cleared.
        // The lookup uses the current skin, so a skin chosen earlier survives the reset.
        slot.attachment = SkelSlot_SetupAttachment(skeleton, slot);
    }
}

SkelBone* SkelSkeleton_RootBone(SkelSkeleton* skeleton)
{
    return skeleton != nullptr && !skeleton->bones.empty() ? &skeleton->bones[0] : nullptr;
}

SkelBone* SkelSkeleton_FindBone(SkelSkeleton* skeleton, const char* name)
{
    if (skeleton == nullptr || name == nullptr)
        return nullptr;
    // A linear search that returns the first match; callers that need a bone every frame do better
    // to keep the pointer.
    for (SkelBone& bone : skeleton->bones)
        if (bone.data->name == name)
            return &bone;
    return nullptr;
}

SkelSlot* SkelSkeleton_FindSlot(SkelSkeleton* skeleton, const char* name)
{
    if (skeleton == nullptr || name == nullptr)
        return nullptr;
    for (SkelSlot& slot : skeleton->slots)
        if (slot.data->name == name)
            return &slot;
    return nullptr;
}

// Switches the skin and puts its version of the setup attachment into the slots that name one.
// Where the new skin has no such attachment, the slot keeps what it shows, even if that came from
// the former skin.
void SkelSkeleton_SetSkin(SkelSkeleton* skeleton, const SkelSkin* skin)
{
    if (skeleton == nullptr)
        return;
    skeleton->skin = skin;
    for (SkelSlot& slot : skeleton->slots)
    {
        if (!slot.data->hasAttachmentName)
            continue;
        SkelAttachment* attachment = SkelSkin_GetAttachment(skin, slot.data->index, slot.data->attachmentName.c_str());
        if (attachment != nullptr)
            SkelSlot_SetAttachment(&slot, attachment);
    }
}

bool SkelSkeleton_SetSkinByName(SkelSkeleton* skeleton, const char* name)
{
    const SkelSkin* skin = skeleton != nullptr ? SkelSkeletonData_FindSkin(skeleton->data, name) : nullptr;
    // A null skeleton or an unknown name leaves the current skin in place.
    if (skin == nullptr)
        return false;
    SkelSkeleton_SetSkin(skeleton, skin);
    return true;
}

SkelAttachment* SkelSkeleton_GetAttachment(const SkelSkeleton* skeleton, int32_t slotIndex, const char* name)
{
    if (skeleton == nullptr || name == nullptr)
        return nullptr;
    SkelAttachment* attachment = SkelSkin_GetAttachment(skeleton->skin, slotIndex, name);
    // The default skin holds what the current one doesn't override, so a skin need not repeat
    // shared attachments.
    if (attachment == nullptr)
        attachment = SkelSkin_GetAttachment(skeleton->data->defaultSkin, slotIndex, name);
    return attachment;
}

bool SkelSkeleton_SetAttachment(SkelSkeleton* skeleton, const char* slotName, const char* attachmentName)
{
    SkelSlot* slot = SkelSkeleton_FindSlot(skeleton, slotName);
    if (slot == nullptr)
        return false;
    // A null name empties the slot and counts as success, unlike an unknown name, which returns
    // false and changes nothing.
    if (attachmentName == nullptr)
    {
        SkelSlot_SetAttachment(slot, nullptr);
        return true;
    }
    SkelAttachment* attachment = SkelSkeleton_GetAttachment(skeleton, slot->data->index, attachmentName);
    if (attachment == nullptr)
        return false;
    SkelSlot_SetAttachment(slot, attachment);
    return true;
}

SkelAttachment* SkelSlot_SetupAttachment(const SkelSkeleton* skeleton, const SkelSlot& slot)
{
    return slot.data->hasAttachmentName
               ? SkelSkeleton_GetAttachment(skeleton, slot.data->index, slot.data->attachmentName.c_str())
               : nullptr;
}

void SkelSlot_SetAttachment(SkelSlot* slot, SkelAttachment* attachment)
{
    if (slot == nullptr || slot->attachment == attachment)
        return;
    // A deform is kept when the old and the new attachment share the same keyed one, since its
    // offsets then still fit. This has to be compared before slot->attachment is overwritten.
    const SkelVertexAttachment* keyed = SkelAttachment_DeformKeyed(attachment);
    if (keyed == nullptr || keyed != SkelAttachment_DeformKeyed(slot->attachment))
        slot->deform.clear();
    slot->attachment = attachment;
}

float SkelBone_WorldRotationX(const SkelBone* bone)
{
    // The angle of the bone's x axis (a, c) in the world: a = 0, c = 1 gives 90 degrees.
    return std::atan2(bone->c, bone->a) / kSkelDegRad;
}
float SkelBone_WorldRotationY(const SkelBone* bone)
{
    // The y axis (b, d) of an unturned bone points at 90 degrees, so subtracting 90 makes that 0.
    return std::atan2(bone->d, bone->b) / kSkelDegRad - 90;
}
float SkelBone_WorldScaleX(const SkelBone* bone)
{
    // A length, so never negative: mirroring doesn't show in it.
    return std::sqrt(bone->a * bone->a + bone->c * bone->c);
}
float SkelBone_WorldScaleY(const SkelBone* bone)
{
    return std::sqrt(bone->b * bone->b + bone->d * bone->d);
}

bool SkelBone_WorldToLocal(const SkelBone* bone, float worldX, float worldY, float* localX, float* localY)
{
    const float det = bone->a * bone->d - bone->b * bone->c;
    // A bone scaled to zero along an axis has no inverse. The outputs are then left untouched, so
    // callers must check the result.
    if (det == 0 || !std::isfinite(det))
        return false;
    // Undoes SkelBone_LocalToWorld: takes off the position, then multiplies by the inverse matrix.
    // With a = d = 2, b = c = 0 and worldX = 10, a world x of 14 gives 4 * 2 / 4 = 2.
    const float x = worldX - bone->worldX;
    const float y = worldY - bone->worldY;
    *localX = (x * bone->d - y * bone->b) / det;
    *localY = (y * bone->a - x * bone->c) / det;
    return true;
}

void SkelBone_LocalToWorld(const SkelBone* bone, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = localX * bone->a + localY * bone->b + bone->worldX;
    *worldY = localX * bone->c + localY * bone->d + bone->worldY;
}
