// The instance's record in saved room state: written and read through the
// buffer's typed values (s32, u32, f32), each value on its own, followed by
// the member map's members in the serialised value form.
#include "Files/Code/Instance.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/ValueSerialise.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
constexpr float kPathPositionMin = 0.0f;
constexpr float kPathPositionMax = 1.0f;
// A member is at least its variable id and a value's kind word.
constexpr int64_t kMemberMinimumBytes = 8;

// ---- Writing ------------------------------------------------------------------

void WriteS32(IBuffer* buffer, int32_t value)
{
    const RValue item = RValue_MakeInt32(value);
    buffer->Write(kBufferS32, &item);
}

void WriteU32(IBuffer* buffer, uint32_t value)
{
    const RValue item = RValue_MakeInt64(static_cast<int64_t>(value));
    buffer->Write(kBufferU32, &item);
}

void WriteF32(IBuffer* buffer, float value)
{
    const RValue item = RValue_MakeReal(static_cast<double>(value));
    buffer->Write(kBufferF32, &item);
}

// ---- Reading ------------------------------------------------------------------

// The end of what a record may be read from: the used size (bytes past it
// were never written), or the whole size of a wrapping buffer.
int64_t ContentEnd(const IBuffer* buffer)
{
    return buffer->m_Type == kBufferWrap ? buffer->m_Size : std::min(buffer->m_UsedSize, buffer->m_Size);
}

bool WithinContent(const IBuffer* buffer)
{
    return buffer->m_Type == kBufferWrap || buffer->m_Position <= ContentEnd(buffer);
}

// Reads typed items and remembers whether any of them fell outside the
// buffer; once one has, the rest read nothing.
class RecordReader
{
  public:
    explicit RecordReader(IBuffer* buffer) : m_buffer(buffer) {}

    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

    int32_t S32() { return Convert(kBufferS32, &ZkGI32); }
    uint32_t U32() { return Convert(kBufferU32, &ZkGU32); }
    float F32() { return Convert(kBufferF32, &ZkGF); }
    bool Word() { return Convert(kBufferS32, &ZkGB); }

  private:
    template <typename T> T Convert(int type, T (*reader)(const RValue*, int))
    {
        if (!m_ok)
            return T{};
        RValue item = RValue_MakeReal(0.0);
        if (m_buffer->Read(type, &item) != kBufferOk || !WithinContent(m_buffer))
        {
            RValue_DropRef(&item);
            m_ok = false;
            return T{};
        }
        const T value = reader(&item, 0);
        RValue_DropRef(&item);
        return value;
    }

    IBuffer* m_buffer;
    bool m_ok = true;
};

// Everything a saved record holds, read before any of it is applied.
struct SavedInstance
{
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t objectIndex = 0;
    int32_t spriteIndex = 0;
    float image[6] = {}; // index, speed, x scale, y scale, angle, alpha
    uint32_t imageBlend = 0;
    int32_t maskIndex = 0;
    float depth = 0.0f;
    float motion[13] = {}; // x, y, xStart, yStart, xPrevious, yPrevious, direction, speed,
                           // friction, gravityDirection, gravity, hspeed, vspeed
    float bbox[4] = {};    // left, right, top, bottom
    bool persistent = false;
    int32_t alarms[kInstanceAlarmCount] = {};
    bool hasPathTimeline = false;
    PathTimelineState pathTimeline{};
    int32_t layerId = 0;
    std::vector<std::pair<int32_t, RValue>> members;
    int32_t rootedArrays = 0;

    SavedInstance() = default;
    SavedInstance(const SavedInstance&) = delete;
    SavedInstance& operator=(const SavedInstance&) = delete;
    ~SavedInstance()
    {
        // Values not handed over are released here.
        for (auto& member : members)
            RValue_DropRef(&member.second);
        if (rootedArrays > 0)
            GCRoot_Pop(rootedArrays);
    }
};

float* MotionField(CInstance* instance, int index)
{
    float* const fields[13] = {&instance->x,         &instance->y,         &instance->xStart,   &instance->yStart,
                               &instance->xPrevious, &instance->yPrevious, &instance->direction, &instance->speed,
                               &instance->friction,  &instance->gravityDirection,                 &instance->gravity,
                               &instance->hspeed,    &instance->vspeed};
    return fields[index];
}

void ReadPathTimeline(RecordReader* reader, PathTimelineState* state)
{
    state->pathIndex = reader->S32();
    state->pathPosition = reader->F32();
    state->pathPositionPrevious = reader->F32();
    state->pathSpeed = reader->F32();
    state->pathScale = reader->F32();
    state->pathOrientation = reader->F32();
    state->pathEndAction = reader->S32();
    state->pathOriginX = reader->F32();
    state->pathOriginY = reader->F32();
    state->timelineIndex = reader->S32();
    state->timelinePlaybackMark = reader->F32();
    state->timelinePosition = reader->F32();
    state->timelineSpeed = reader->F32();
}

// The most members the unread part of the buffer can hold.
int64_t MemberRoom(const IBuffer* buffer)
{
    const int64_t end = ContentEnd(buffer);
    const int64_t left = buffer->m_Type == kBufferWrap ? end : end - buffer->m_Position;
    return left > 0 ? left / kMemberMinimumBytes : 0;
}

bool ReadMembers(RecordReader* reader, IBuffer* buffer, SavedInstance* saved)
{
    const int32_t count = reader->S32();
    if (!reader->Ok() || count < 0 || count > MemberRoom(buffer))
        return false;
    saved->members.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t variableId = reader->S32();
        if (!reader->Ok() || variableId < 0 || !RValue_SerialisedFits(buffer))
            return false;
        saved->members.emplace_back(variableId, RValue_MakeUndefined());
        RValue* value = &saved->members.back().second;
        RValue_ReadFromBuffer(value, buffer);
        // A staged array stays reachable until it is stored in its slot.
        if (RValue_Kind(value) == kRValueArray && value->ptr != nullptr && GC_IsEnabled())
        {
            GCRoot_Push(static_cast<ZkObjectBase*>(value->ptr));
            ++saved->rootedArrays;
        }
    }
    return true;
}

bool ReadRecord(IBuffer* buffer, SavedInstance* saved)
{
    RecordReader reader(buffer);
    saved->id = reader.S32();
    saved->flags = reader.U32();
    saved->objectIndex = reader.S32();
    saved->spriteIndex = reader.S32();
    for (float& field : saved->image)
        field = reader.F32();
    saved->imageBlend = reader.U32();
    saved->maskIndex = reader.S32();
    saved->depth = reader.F32();
    for (float& field : saved->motion)
        field = reader.F32();
    for (float& field : saved->bbox)
        field = reader.F32();
    saved->persistent = reader.Word();
    for (int32_t& alarm : saved->alarms)
        alarm = reader.S32();
    saved->hasPathTimeline = reader.Word();
    if (saved->hasPathTimeline)
        ReadPathTimeline(&reader, &saved->pathTimeline);
    saved->layerId = reader.S32();
    if (!reader.Ok())
        return false;
    return ReadMembers(&reader, buffer, saved);
}

// The cell a loaded member goes into: the slot of its variable id when the
// instance has a slot array that reaches it, else its member-map cell.
RValue* MemberCell(CInstance* instance, int32_t variableId)
{
    if (instance->slots != nullptr && variableId < instance->slotCount)
        return &instance->slots[variableId];
    return instance->FindOrAddMember(variableId);
}

// Moves a staged value into its cell (keeping the cell's property flags).
void StoreMember(CInstance* instance, RValue* cell, RValue* value)
{
    const uint32_t cellFlags = cell->flags;
    RValue_DropRef(cell);
    *cell = *value;
    cell->flags = cellFlags;
    *value = RValue_MakeUndefined();
    if (RValue_Kind(cell) == kRValueArray && cell->ptr != nullptr)
        GC_WriteBarrier(instance, static_cast<ZkObjectBase*>(cell->ptr));
}
} // namespace

void CInstance::SaveState(IBuffer* buffer)
{
    if ((instanceFlags & kInstanceFlagBBoxDirty) != 0 && Instance_GameLoop().computeBoundingBox != nullptr)
        Instance_GameLoop().computeBoundingBox(this);

    WriteS32(buffer, id);
    WriteU32(buffer, instanceFlags);
    WriteS32(buffer, objectIndex);
    WriteS32(buffer, spriteIndex);
    for (float field : {imageIndex, imageSpeed, imageXScale, imageYScale, imageAngle, imageAlpha})
        WriteF32(buffer, field);
    WriteU32(buffer, imageBlend);
    WriteS32(buffer, maskIndex);
    WriteF32(buffer, depth);
    for (int i = 0; i < 13; ++i)
        WriteF32(buffer, *MotionField(this, i));
    for (float field : {bboxLeft, bboxRight, bboxTop, bboxBottom})
        WriteF32(buffer, field);
    WriteS32(buffer, (instanceFlags & kInstanceFlagPersistent) != 0 ? 1 : 0);
    for (int32_t alarm : alarms)
        WriteS32(buffer, alarm);

    WriteS32(buffer, pathTimeline != nullptr ? 1 : 0);
    if (pathTimeline != nullptr)
    {
        const PathTimelineState& state = *pathTimeline;
        WriteS32(buffer, state.pathIndex);
        for (float field :
             {state.pathPosition, state.pathPositionPrevious, state.pathSpeed, state.pathScale, state.pathOrientation})
            WriteF32(buffer, field);
        WriteS32(buffer, state.pathEndAction);
        WriteF32(buffer, state.pathOriginX);
        WriteF32(buffer, state.pathOriginY);
        WriteS32(buffer, state.timelineIndex);
        for (float field : {state.timelinePlaybackMark, state.timelinePosition, state.timelineSpeed})
            WriteF32(buffer, field);
    }

    WriteS32(buffer, layerId);
    if (members == nullptr)
    {
        WriteS32(buffer, 0);
        return;
    }
    int32_t count = 0;
    for (const auto& entry : *members)
    {
        (void)entry;
        ++count;
    }
    WriteS32(buffer, count);
    for (const auto& entry : *members)
    {
        WriteS32(buffer, entry.key);
        RValue_WriteToBuffer(entry.value, buffer);
    }
}

bool CInstance::LoadState(IBuffer* buffer, bool addToObjectList)
{
    const int32_t startPosition = buffer->m_Position;
    const int32_t startWrapOffset = buffer->m_WrapOffset;
    SavedInstance saved;
    if (!ReadRecord(buffer, &saved))
    {
        buffer->m_Position = startPosition;
        buffer->m_WrapOffset = startWrapOffset;
        return false;
    }
    // The path and timeline state is the one allocation applying can need:
    // made before anything changes.
    if (saved.hasPathTimeline && GetOrCreatePathTimeline() == nullptr)
    {
        buffer->m_Position = startPosition;
        buffer->m_WrapOffset = startWrapOffset;
        return false;
    }

    id = saved.id;
    instanceFlags = (saved.flags & ~kInstanceFlagOnLayer) | (instanceFlags & kInstanceFlagOnLayer);
    SetObjectIndex(saved.objectIndex, addToObjectList && (saved.flags & kInstanceFlagDeactivated) == 0);
    lastFrameCount = kInstanceNoFrameCount;

    spriteIndex = saved.spriteIndex;
    imageIndex = saved.image[0];
    imageSpeed = saved.image[1];
    imageXScale = saved.image[2];
    imageYScale = saved.image[3];
    imageAngle = saved.image[4];
    imageAlpha = saved.image[5];
    imageBlend = saved.imageBlend;
    maskIndex = saved.maskIndex;
    depth = saved.depth;
    for (int i = 0; i < 13; ++i)
        *MotionField(this, i) = saved.motion[i];
    bboxLeft = saved.bbox[0];
    bboxRight = saved.bbox[1];
    bboxTop = saved.bbox[2];
    bboxBottom = saved.bbox[3];
    if (saved.persistent)
        instanceFlags |= kInstanceFlagPersistent;
    else
        instanceFlags &= ~kInstanceFlagPersistent;
    std::copy(std::begin(saved.alarms), std::end(saved.alarms), std::begin(alarms));

    if (saved.hasPathTimeline)
    {
        *pathTimeline = saved.pathTimeline;
        pathTimeline->pathPosition = std::clamp(pathTimeline->pathPosition, kPathPositionMin, kPathPositionMax);
        pathTimeline->pathPositionPrevious =
            std::clamp(pathTimeline->pathPositionPrevious, kPathPositionMin, kPathPositionMax);
    }

    layerId = saved.layerId;
    for (auto& member : saved.members)
    {
        RValue* cell = MemberCell(this, member.first);
        if (cell != nullptr)
            StoreMember(this, cell, &member.second);
    }
    return true;
}
