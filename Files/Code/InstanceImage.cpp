// Sprite, mask and image state of an instance in the game loop.
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"

#include <cmath>

namespace
{
// Fills `out` and answers true when the sprite exists.
bool DescribeSprite(int32_t sprite, BuiltinSpriteInfo* out)
{
    *out = BuiltinSpriteInfo{};
    const InstanceVariableServices& services = InstanceVariables_Services();
    return services.describeSprite != nullptr && services.describeSprite(sprite, out);
}
} // namespace

// The skeleton is made on demand. While there is none, each call tries again, so null means that
// the sprite is unknown or not skeletal, or that no skeleton could be made.
CSkeletonAnimation* CInstance::GetSkeleton()
{
    BuiltinSpriteInfo info;
    const InstanceVariableServices& services = InstanceVariables_Services();
    if (skeleton == nullptr && DescribeSprite(spriteIndex, &info) && info.skeletal && services.newSkeleton != nullptr)
        skeleton = services.newSkeleton(spriteIndex);
    return skeleton;
}

void CInstance::StoreSprite(int32_t sprite)
{
    spriteIndex = sprite;
    // The remembered count belongs to the previous sprite; GetImageIndex must not scale the new
    // sprite's frame by a ratio against it.
    lastFrameCount = kInstanceNoFrameCount;
    BuiltinSpriteInfo info;
    int32_t frames = 0;
    // An invalid sprite keeps whatever skeleton state there is.
    if (DescribeSprite(sprite, &info))
    {
        frames = info.frameCount;
        // GetSkeleton creates one only while the pointer is null, so the old sprite's skeleton has
        // to go first.
        DeleteSkeleton();
        if (info.skeletal)
            GetSkeleton();
    }
    // The fraction is dropped before comparing: with 4 frames, 3.9 stays and 4.0 restarts at 0.
    // For an invalid sprite the count is 0, so an index above -1 restarts.
    if (std::trunc(double(imageIndex)) >= double(frames))
        SetImageIndex(0.0f);
    MarkDirty();
}

void CInstance::SetSpriteIndex(int32_t sprite)
{
    // Assigning the current sprite again keeps the frame and the skeleton; StoreSprite itself has
    // no such check.
    if (sprite == spriteIndex)
        return;
    StoreSprite(sprite);
}

void CInstance::SetMaskIndex(int32_t mask)
{
    if (mask == maskIndex)
        return;
    maskIndex = mask;
    MarkDirty();
}

// The frame is stored as given, without wrapping or a range check.
void CInstance::SetImageIndex(float frame)
{
    float position = 0.0f;
    const InstanceVariableServices& services = InstanceVariables_Services();
    if (services.sequenceFramePosition != nullptr && services.sequenceFramePosition(spriteIndex, frame, &position))
        frameSequencePosition = position;
    imageIndex = frame;
}

float CInstance::GetImageIndex()
{
    BuiltinSpriteInfo info;
    if (skeleton == nullptr || !DescribeSprite(spriteIndex, &info))
        return imageIndex;
    const InstanceVariableServices& services = InstanceVariables_Services();
    float frames = float(info.frameCount);
    if (info.skeletal)
        frames = services.skeletonFrameCount != nullptr ? services.skeletonFrameCount(skeleton) : 0.0f;
    const float remembered = lastFrameCount;
    // When the skeleton's frame count changes, the index keeps its relative place: index 5 of 10
    // frames becomes 10 once there are 20. Both counts must be positive, which also rules out a
    // division by zero.
    if (frames > 0.0f && remembered > 0.0f && frames != remembered)
    {
        const float factor = frames / remembered;
        imageIndex *= factor;
        if (services.scaleSkeletonFrame != nullptr)
            services.scaleSkeletonFrame(skeleton, factor);
    }
    lastFrameCount = frames;
    return imageIndex;
}

float CInstance::GetImageNumber()
{
    BuiltinSpriteInfo info;
    if (!DescribeSprite(spriteIndex, &info))
        return 0.0f;
    if (!info.skeletal)
        return float(info.frameCount);
    const InstanceVariableServices& services = InstanceVariables_Services();
    return skeleton != nullptr && services.skeletonFrameCount != nullptr ? services.skeletonFrameCount(skeleton) : 0.0f;
}

void CInstance::SetImageField(float* field, float value)
{
    // An unchanged value skips both the drawing update and the dirty marking.
    if (*field == value)
        return;
    *field = value;
    UpdatePlainDrawing();
    MarkDirty();
}

void CInstance::SetImageXScale(float scale)
{
    SetImageField(&imageXScale, scale);
}

void CInstance::SetImageYScale(float scale)
{
    SetImageField(&imageYScale, scale);
}

void CInstance::SetImageAngle(float degrees)
{
    SetImageField(&imageAngle, degrees);
}
