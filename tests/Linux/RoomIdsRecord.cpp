#include "tests/Linux/RoomIdsRecord.h"

#include "Files/Code/RValue.h"
#include "Files/Run/SavedGame.h"
#include "Files/Support/Matrix.h"

#include <cstring>

namespace
{

constexpr size_t kWord = 4;
constexpr size_t kDouble = 8;
// The header's words between the mark and the score caption, and after the
// health caption.
constexpr int32_t kWordsBeforeScoreCaption = 7;
constexpr int32_t kWordsBeforeLivesCaption = 2;
constexpr int32_t kWordsAfterHealthCaption = 3;
// A camera: its id, six matrices, nine floats, the target, three script
// indices, simple 2D and dirty.
constexpr size_t kCameraMatrices = 6;
constexpr size_t kCameraFloats = 9;
constexpr size_t kCameraWordsAfterFloats = 6;
constexpr size_t kCameraBytes =
    kWord + kCameraMatrices * kMatrixElements * kWord + kCameraFloats * kWord + kCameraWordsAfterFloats * kWord;
constexpr int32_t kCameraSlotEmpty = 0;
// Arrays in arrays deeper than this are not the program's globals.
constexpr int32_t kMaxArrayDepth = 16;

// Reads that stop at the end of the bytes and remember it.
class RecordBytes
{
  public:
    explicit RecordBytes(const std::string& bytes) : m_bytes(bytes) {}

    bool Skip(size_t count)
    {
        if (!m_ok || count > m_bytes.size() - m_at)
            m_ok = false;
        else
            m_at += count;
        return m_ok;
    }

    int32_t I32()
    {
        int32_t value = 0;
        if (Skip(kWord))
            std::memcpy(&value, m_bytes.data() + m_at - kWord, kWord);
        return value;
    }

    // A zero-terminated text.
    void Text()
    {
        const size_t end = m_ok ? m_bytes.find('\0', m_at) : std::string::npos;
        if (end == std::string::npos)
            m_ok = false;
        else
            m_at = end + 1;
    }

    void Words(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            I32();
    }

    // A count of items of at least `itemBytes` each that the rest can hold.
    int32_t Count(size_t itemBytes)
    {
        const int32_t count = I32();
        if (count < 0 || size_t(count) > (m_bytes.size() - m_at) / itemBytes)
            m_ok = false;
        return m_ok ? count : 0;
    }

    void Fail() { m_ok = false; }
    bool Ok() const { return m_ok; }
    size_t At() const { return m_at; }

  private:
    const std::string& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

void SkipValue(RecordBytes& in, int32_t depth)
{
    const uint32_t kind = uint32_t(in.I32()) & kRValueKindMask;
    switch (kind)
    {
    case kRValueReal:
    case kRValueBool:
    case kRValuePtr:
    case kRValueInt64:
        in.Skip(kDouble);
        break;
    case kRValueString:
        in.Text();
        break;
    case kRValueInt32:
        in.Skip(kWord);
        break;
    case kRValueArray:
    {
        const int32_t length = in.Count(kWord);
        if (depth >= kMaxArrayDepth)
            in.Fail();
        for (int32_t i = 0; i < length && in.Ok(); ++i)
            SkipValue(in, depth + 1);
        break;
    }
    default:
        break;
    }
}

void SkipHeader(RecordBytes& in)
{
    if (in.I32() != kSavedGameMark)
        in.Fail();
    in.Words(kWordsBeforeScoreCaption);
    in.Text();
    in.Words(kWordsBeforeLivesCaption);
    in.Text();
    in.Skip(kDouble);
    in.I32();
    in.Text();
    in.Words(kWordsAfterHealthCaption);
}

void SkipGlobals(RecordBytes& in)
{
    const int32_t count = in.Count(kWord);
    for (int32_t i = 0; i < count && in.Ok(); ++i)
        SkipValue(in, 0);
    in.Skip(size_t(in.Count(kWord)) * kWord);
}

void SkipCameras(RecordBytes& in)
{
    const int32_t count = in.Count(kWord);
    for (int32_t i = 0; i < count && in.Ok(); ++i)
        if (in.I32() != kCameraSlotEmpty)
            in.Skip(kCameraBytes);
}

} // namespace

bool RoomIdsRecord_Counters(const std::string& bytes, IdRecordCounters* counters)
{
    RecordBytes in(bytes);
    SkipHeader(in);
    SkipGlobals(in);
    SkipCameras(in);
    // The room count, then the counters.
    in.I32();
    counters->instanceAt = in.At();
    counters->instance = in.I32();
    counters->tileAt = in.At();
    counters->tile = in.I32();
    return in.Ok();
}

std::string RoomIdsRecord_WithWord(const std::string& bytes, size_t at, int32_t value)
{
    std::string patched = bytes;
    if (at <= patched.size() && patched.size() - at >= kWord)
        std::memcpy(patched.data() + at, &value, kWord);
    return patched;
}
