// The debugger wire's instance snapshot: the built-in variables of one
// instance in a fixed order, then its own variables.
#include "Files/Code/Instance.h"
#include "Files/Code/Variable_BuiltInInstanceOps.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"

namespace
{
// Writes the snapshot of one instance. Debug_WriteInstance runs the helpers in a fixed order, and
// since no names go out, a field is known only by its place. Missing path, sprite or physics data
// is therefore replaced by filler of the same width, never left out. Plain fields are read
// straight from the instance, while physics values are fetched by name through the registered
// getters. PhysicsField picks the encoding of such a value, an integer word or a 32-bit float,
// four bytes either way.
enum class PhysicsField
{
    Word,
    Real,
};

struct PhysicsRow
{
    // Looked up among the built-in variables on each write, so a spelling that isn't registered
    // sends 0 instead of failing.
    const char* name;
    PhysicsField field;
};

// The row order is the wire order, so moving, adding or removing a row shifts what comes after it.
// The 18 rows take 72 bytes, with or without a physics body.
constexpr PhysicsRow kPhysicsRows[] = {
    {"phy_active", PhysicsField::Word},
    {"phy_fixed_rotation", PhysicsField::Word},
    {"phy_angular_velocity", PhysicsField::Real},
    {"phy_linear_velocity_x", PhysicsField::Real},
    {"phy_linear_velocity_y", PhysicsField::Real},
    {"phy_speed_x", PhysicsField::Real},
    {"phy_speed_y", PhysicsField::Real},
    {"phy_position_x", PhysicsField::Real},
    {"phy_position_y", PhysicsField::Real},
    {"phy_rotation", PhysicsField::Real},
    {"phy_bullet", PhysicsField::Word},
    {"phy_com_x", PhysicsField::Real},
    {"phy_com_y", PhysicsField::Real},
    {"phy_dynamic", PhysicsField::Word},
    {"phy_kinematic", PhysicsField::Word},
    {"phy_inertia", PhysicsField::Real},
    {"phy_mass", PhysicsField::Real},
    {"phy_sleeping", PhysicsField::Word},
};

// What reading the built-in variable gives, as a real; 0 when the variable
// is not registered or yields no value.
double ReadBuiltin(CInstance* instance, const char* name)
{
    const BuiltinVariableRecord* row = BuiltinVariable_Row(BuiltinVariable_Find(name));
    if (row == nullptr || row->getter == nullptr)
        return 0.0;
    HeldValue out;
    if (!row->getter(instance, 0, &out.value))
        return 0.0;
    // Reals and bools share the val field, while the integer kinds have fields of their own and
    // are converted. An int64 beyond 2 to the power 53 may be rounded. Other kinds, such as
    // strings, count as 0.
    switch (RValue_Kind(&out.value))
    {
    case kRValueReal:
    case kRValueBool:
        return out.value.val;
    case kRValueInt32:
        return double(out.value.v32);
    case kRValueInt64:
        return double(out.value.v64);
    default:
        return 0.0;
    }
}

void WritePhysics(IBuffer* buffer, CInstance* instance)
{
    // Without a body no getter is called and each row sends zero, which keeps the section's
    // length.
    const bool hasBody = instance->physicsObject != nullptr;
    for (const PhysicsRow& row : kPhysicsRows)
    {
        const double value = hasBody ? ReadBuiltin(instance, row.name) : 0.0;
        if (row.field == PhysicsField::Word)
            DebugWire_U32FromReal(buffer, value);
        else
            DebugWire_F32(buffer, value);
    }
}

void WriteFlag(IBuffer* buffer, const CInstance* instance, uint32_t flag)
{
    // Sends the result of the test and not the masked bit, so the flag's position in instanceFlags
    // never reaches the wire.
    DebugWire_U32(buffer, (instance->instanceFlags & flag) != 0 ? 1 : 0);
}

void WriteMotion(IBuffer* buffer, const CInstance* instance)
{
    // Signed ids go out in two's complement: -1 is sent as 0xFFFFFFFF.
    DebugWire_U32(buffer, uint32_t(instance->id));
    DebugWire_U32(buffer, uint32_t(instance->objectIndex));
    DebugWire_F32(buffer, instance->x);
    DebugWire_F32(buffer, instance->y);
    // The order inside the braces is the wire order.
    const float motion[] = {instance->direction, instance->friction, instance->gravity, instance->gravityDirection,
                            instance->hspeed,    instance->vspeed,   instance->speed};
    for (float value : motion)
        DebugWire_F32(buffer, value);
    DebugWire_F32(buffer, instance->xPrevious);
    DebugWire_F32(buffer, instance->yPrevious);
}

void WriteImage(IBuffer* buffer, CInstance* instance)
{
    DebugWire_U32(buffer, uint32_t(instance->spriteIndex));
    DebugWire_F32(buffer, instance->imageAlpha);
    DebugWire_F32(buffer, instance->imageAngle);
    DebugWire_U32(buffer, instance->imageBlend);
    DebugWire_F32(buffer, instance->GetImageIndex());
    DebugWire_U32FromReal(buffer, instance->GetImageNumber());
    DebugWire_F32(buffer, instance->imageSpeed);
    DebugWire_F32(buffer, instance->imageXScale);
    DebugWire_F32(buffer, instance->imageYScale);
    // No count goes ahead of the alarms, so a change to the array's length would shift all later
    // fields for the reader.
    for (int32_t alarm : instance->alarms)
        DebugWire_U32(buffer, uint32_t(alarm));
}

void WritePath(IBuffer* buffer, const CInstance* instance)
{
    // An instance may have no path and timeline record. The index is then kDebugNoData and the
    // other six fields are zero, so seven fields go out in both cases.
    const PathTimelineState* state = instance->pathTimeline;
    DebugWire_U32(buffer, state != nullptr ? uint32_t(state->pathIndex) : kDebugNoData);
    DebugWire_F32(buffer, state != nullptr ? state->pathPosition : 0.0f);
    DebugWire_F32(buffer, state != nullptr ? state->pathPositionPrevious : 0.0f);
    DebugWire_U32(buffer, state != nullptr ? uint32_t(state->pathEndAction) : 0);
    DebugWire_F32(buffer, state != nullptr ? state->pathScale : 0.0f);
    DebugWire_F32(buffer, state != nullptr ? state->pathSpeed : 0.0f);
    DebugWire_F32(buffer, state != nullptr ? state->pathOrientation : 0.0f);
}

void WritePlacement(IBuffer* buffer, CInstance* instance)
{
    DebugWire_F32(buffer, instance->xStart);
    DebugWire_F32(buffer, instance->yStart);
    WriteFlag(buffer, instance, kInstanceFlagPersistent);
    DebugWire_F32(buffer, instance->depth);
    WriteFlag(buffer, instance, kInstanceFlagVisible);
    DebugWire_S32(buffer, instance->maskIndex);
    WriteFlag(buffer, instance, kInstanceFlagSolid);
    // The stored box is out of date while the dirty flag is set, so it has to be computed before
    // the four edges are read. A snapshot can thus update the instance it describes.
    if ((instance->instanceFlags & kInstanceFlagBBoxDirty) != 0)
        Compute_BoundingBox(instance, true);
    DebugWire_F32(buffer, instance->bboxTop);
    DebugWire_F32(buffer, instance->bboxBottom);
    DebugWire_F32(buffer, instance->bboxLeft);
    DebugWire_F32(buffer, instance->bboxRight);
}

void WriteSpriteSize(IBuffer* buffer, const CInstance* instance)
{
    BuiltinSpriteInfo info = {};
    // A failed lookup sends four zeros, so the reader can't tell a missing sprite from one of size
    // 0 by these fields alone.
    const bool hasSprite = Sprite_Describe(instance->spriteIndex, &info);
    const float xs = instance->imageXScale;
    const float ys = instance->imageYScale;
    // Sizes and origins are sent scaled and keep the sign of the scale: a width of 32 at scale 2
    // gives 64, at scale -1 it gives -32.
    DebugWire_F32(buffer, hasSprite ? float(info.width) * xs : 0.0f);
    DebugWire_F32(buffer, hasSprite ? float(info.height) * ys : 0.0f);
    DebugWire_F32(buffer, hasSprite ? float(info.xOrigin) * xs : 0.0f);
    DebugWire_F32(buffer, hasSprite ? float(info.yOrigin) * ys : 0.0f);
}

void WriteTimeline(IBuffer* buffer, const CInstance* instance)
{
    const PathTimelineState* state = instance->pathTimeline;
    // Here the filler for speed and position is -1, not the 0 that WritePath uses. The running and
    // loop bits live in instanceFlags, so they are real even when the record is null.
    DebugWire_U32(buffer, state != nullptr ? uint32_t(state->timelineIndex) : kDebugNoData);
    WriteFlag(buffer, instance, kInstanceFlagTimelineRunning);
    DebugWire_F32(buffer, state != nullptr ? state->timelineSpeed : -1.0f);
    DebugWire_F32(buffer, state != nullptr ? state->timelinePosition : -1.0f);
    WriteFlag(buffer, instance, kInstanceFlagTimelineLoop);
}

void WriteSequenceInstance(IBuffer* buffer, const CInstance* instance)
{
    // Stays undefined when there is no sequence instance, which sends a kind word with no body.
    // Otherwise the object's handle and kind follow the kind word.
    RValue value = RValue_MakeUndefined();
    if (instance->sequenceInstance != nullptr)
    {
        value = RValue_MakeKind(kRValueObject);
        value.ptr = instance->sequenceInstance;
    }
    Debug_WriteValue(buffer, &value);
}
} // namespace

void Debug_WriteInstance(IBuffer* buffer, CInstance* instance)
{
    // A null instance writes nothing, not even filler, so a caller has to tell the reader
    // beforehand. Debug_WriteState does so with its word 1 or 0.
    if (instance == nullptr)
        return;
    WriteMotion(buffer, instance);
    WriteImage(buffer, instance);
    WritePath(buffer, instance);
    WritePlacement(buffer, instance);
    WriteSpriteSize(buffer, instance);
    WritePhysics(buffer, instance);
    WriteTimeline(buffer, instance);
    // This field is present only for major version 2 data. The reader has to know the version to
    // find the sequence value behind it.
    if (GameData_IsMajorVersion2())
        DebugWire_F32(buffer, float(instance->layerId));
    WriteSequenceInstance(buffer, instance);
    // The offset 0 sends the variable ids unshifted. The bool has no effect, as the callee leaves
    // that parameter unnamed.
    Debug_WriteInstanceVariables(buffer, instance, true, 0);
}
