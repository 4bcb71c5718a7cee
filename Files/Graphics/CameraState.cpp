// The camera table in saved games: the capacity, then per slot a presence
// word and the camera's record (id, six matrices, nine floats, target, three
// script indices, simple 2D, dirty). Values go through the buffer's typed
// writes, little-endian.
#include "Files/Graphics/Camera.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Room/Room.h"

namespace
{

constexpr int32_t kSlotEmpty = 0;
constexpr int32_t kSlotPresent = 1;
// Every slot of a saved table takes at least its presence word.
constexpr int64_t kSlotMinBytes = 4;

void WriteS32(IBuffer* buffer, int32_t value)
{
    const RValue v = RValue_MakeReal(value);
    buffer->Write(kBufferS32, &v);
}

void WriteF32(IBuffer* buffer, float value)
{
    const RValue v = RValue_MakeReal(value);
    buffer->Write(kBufferF32, &v);
}

bool ReadNumber(IBuffer* buffer, int type, double* out)
{
    RValue value = RValue_MakeUndefined();
    if (buffer->Read(type, &value) != kBufferOk)
        return false;
    return RValue_NumberOf(&value, out);
}

bool ReadS32(IBuffer* buffer, int32_t* out)
{
    double number = 0.0;
    if (!ReadNumber(buffer, kBufferS32, &number))
        return false;
    *out = static_cast<int32_t>(number);
    return true;
}

bool ReadF32(IBuffer* buffer, float* out)
{
    double number = 0.0;
    if (!ReadNumber(buffer, kBufferF32, &number))
        return false;
    *out = static_cast<float>(number);
    return true;
}

// The most slots the unread part of the buffer can hold (a wrapping buffer
// never runs out: its size bounds them).
int64_t SlotsLeft(const IBuffer* buffer)
{
    const int64_t left =
        buffer->m_Type == kBufferWrap ? int64_t(buffer->m_Size) : int64_t(buffer->m_UsedSize) - buffer->m_Position;
    return left > 0 ? left / kSlotMinBytes : 0;
}

// A method has no index a saved game could name.
int32_t ScriptIndexOf(const RValue* script)
{
    return RValue_Kind(script) == kRValueObject ? kCameraNoScript : RValue_ToInt32(script);
}

} // namespace

void CViewCamera::WriteState(IBuffer* buffer) const
{
    WriteS32(buffer, m_id);
    const Matrix* matrices[] = {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj};
    for (const Matrix* matrix : matrices)
        Matrix_WriteToBuffer(matrix, buffer);
    const float values[] = {m_viewX,  m_viewY,   m_viewWidth, m_viewHeight, m_speedX,
                            m_speedY, m_borderX, m_borderY,   m_angle};
    for (float value : values)
        WriteF32(buffer, value);
    WriteS32(buffer, m_target);
    WriteS32(buffer, ScriptIndexOf(&m_beginScript));
    WriteS32(buffer, ScriptIndexOf(&m_endScript));
    WriteS32(buffer, ScriptIndexOf(&m_updateScript));
    WriteS32(buffer, m_simple2D ? 1 : 0);
    WriteS32(buffer, m_dirty ? 1 : 0);
}

bool CViewCamera::ReadState(IBuffer* buffer)
{
    bool ok = ReadS32(buffer, &m_id);
    Matrix* matrices[] = {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj};
    for (Matrix* matrix : matrices)
        ok = ok && Matrix_ReadFromBuffer(matrix, buffer);
    float* values[] = {&m_viewX,  &m_viewY,   &m_viewWidth, &m_viewHeight, &m_speedX,
                       &m_speedY, &m_borderX, &m_borderY,   &m_angle};
    for (float* value : values)
        ok = ok && ReadF32(buffer, value);
    ok = ok && ReadS32(buffer, &m_target);
    RValue* scripts[] = {&m_beginScript, &m_endScript, &m_updateScript};
    for (RValue* script : scripts)
    {
        int32_t index = kCameraNoScript;
        ok = ok && ReadS32(buffer, &index);
        const RValue value = RValue_MakeReal(index);
        SetScript(script, &value, kCameraUpdateScriptName);
    }
    int32_t simple2D = 0;
    int32_t dirty = 0;
    ok = ok && ReadS32(buffer, &simple2D) && ReadS32(buffer, &dirty);
    m_simple2D = simple2D != 0;
    m_dirty = dirty != 0;
    return ok;
}

void CViewCameraManager::SaveState(IBuffer* buffer) const
{
    WriteS32(buffer, m_capacity);
    for (int32_t slot = 0; slot < m_capacity; ++slot)
    {
        const CViewCamera* camera = m_cameras[slot];
        WriteS32(buffer, camera != nullptr ? kSlotPresent : kSlotEmpty);
        if (camera != nullptr)
            camera->WriteState(buffer);
    }
}

bool CViewCameraManager::LoadState(IBuffer* buffer)
{
    for (int32_t slot = 0; slot < m_capacity; ++slot)
    {
        if (m_cameras[slot] != nullptr && m_cameras[slot]->GetId() != kCameraNone)
            DestroyCamera(m_cameras[slot]->GetId());
    }
    // The table grows to the ids, which lie below the count: a count the rest
    // of the buffer cannot hold is damage, never a size.
    int32_t count = 0;
    if (!ReadS32(buffer, &count) || count < 0 || count > SlotsLeft(buffer))
        return false;
    for (int32_t entry = 0; entry < count; ++entry)
    {
        int32_t present = kSlotEmpty;
        if (!ReadS32(buffer, &present))
            return false;
        if (present == kSlotEmpty)
            continue;
        auto* camera = new CViewCamera();
        // A record that ends early, or names a slot outside the table it
        // was saved from, is not a camera of that table.
        if (!camera->ReadState(buffer) || camera->GetId() < 0 || camera->GetId() >= count ||
            !AddCamera(camera, camera->GetId()))
        {
            delete camera;
            return false;
        }
    }
    return true;
}
