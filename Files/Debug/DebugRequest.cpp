// The bounds-checked reader over a debugger request. Every read checks the
// bytes it takes against what is left of the request; the first read that
// does not fit fails the reader for good, so a caller may read a whole
// section and test Failed() once.
#include "Files/Debug/DebugCommands.h"

#include <cstring>

namespace
{

template <typename T> bool ReadRaw(const uint8_t* data, int length, int* position, bool* failed, T* value)
{
    if (*failed || data == nullptr || length - *position < static_cast<int>(sizeof(T)))
    {
        *failed = true;
        return false;
    }
    std::memcpy(value, data + *position, sizeof(T));
    *position += static_cast<int>(sizeof(T));
    return true;
}

} // namespace

bool DebugRequest::ReadU32(uint32_t* value)
{
    return ReadRaw(m_data, m_length, &m_position, &m_failed, value);
}

bool DebugRequest::ReadS32(int32_t* value)
{
    return ReadRaw(m_data, m_length, &m_position, &m_failed, value);
}

bool DebugRequest::ReadU64(uint64_t* value)
{
    return ReadRaw(m_data, m_length, &m_position, &m_failed, value);
}

bool DebugRequest::ReadF64(double* value)
{
    return ReadRaw(m_data, m_length, &m_position, &m_failed, value);
}

bool DebugRequest::ReadBytes(const uint8_t** bytes, uint32_t count)
{
    if (m_failed || m_data == nullptr || static_cast<uint64_t>(count) > static_cast<uint64_t>(Remaining()))
    {
        m_failed = true;
        return false;
    }
    *bytes = m_data + m_position;
    m_position += static_cast<int>(count);
    return true;
}

bool DebugRequest::ReadString(std::string* text)
{
    uint32_t count = 0;
    const uint8_t* bytes = nullptr;
    if (!ReadU32(&count) || !ReadBytes(&bytes, count))
        return false;
    // std::string keeps a NUL after its bytes: the copy always ends with one.
    text->assign(reinterpret_cast<const char*>(bytes), count);
    return true;
}
