// Embedded curve records of the game data (a key's or a track's own curve),
// little-endian 32-bit fields, texts as file offsets of NUL-terminated
// strings (0: none):
//   +0 one word not read, +4 channel count, +8 the channel records;
//   channel record: name, type, iterations, point count, then the points,
//   each six floats (posx, value, handleInX, handleInY, handleOutX,
//   handleOutY).
// The whole record is checked against the image before anything is made, so
// a refused record leaves no object behind.
#include "Files/TimeLine/AnimCurve.h"

#include "Files/Code/GC.h"
#include "Files/Runner/GameData.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace
{

constexpr uint32_t kWord = 4;
// Curve record.
constexpr uint32_t kCurveChannelCount = 4;
constexpr uint32_t kCurveChannels = 8;
// Channel record.
constexpr uint32_t kChannelName = 0;
constexpr uint32_t kChannelType = 4;
constexpr uint32_t kChannelIterations = 8;
constexpr uint32_t kChannelPointCount = 12;
constexpr uint32_t kChannelPoints = 16;
constexpr uint32_t kPointFloats = 6;
constexpr uint32_t kPointSize = kPointFloats * kWord;

constexpr size_t kMessageSize = 160;

struct EmbeddedRead
{
    GameDataReader* reader;
    const char* chunkName;
    uint32_t start; // the record's file offset
};

// Fails the reader with a message naming the chunk and the record.
bool Refuse(const EmbeddedRead& read, const char* what)
{
    char message[kMessageSize];
    std::snprintf(message, sizeof message, "embedded curve of %s at offset %u: %s",
                  read.chunkName != nullptr ? read.chunkName : "?", read.start, what);
    GameDataReader_Fail(read.reader, message);
    return false;
}

// `length` bytes from `offset` lie inside the image.
bool Fits(const GameDataReader* reader, uint64_t offset, uint64_t length)
{
    return reader->image != nullptr && offset <= reader->imageSize && length <= reader->imageSize - offset;
}

// The text at a file offset ends inside the image (offset 0: no text).
bool TextFits(const GameDataReader* reader, uint32_t offset)
{
    if (offset == 0)
        return true;
    return reader->image != nullptr && offset < reader->imageSize &&
           std::memchr(reader->image + offset, '\0', reader->imageSize - offset) != nullptr;
}

// Checks one channel record at `at` and moves `at` past it.
bool CheckChannel(const EmbeddedRead& read, uint64_t& at)
{
    GameDataReader* reader = read.reader;
    if (!Fits(reader, at, kChannelPoints))
        return Refuse(read, "channel record runs past the end of the image");
    const uint32_t offset = static_cast<uint32_t>(at);
    if (!TextFits(reader, GameDataReader_U32At(reader, offset + kChannelName)))
        return Refuse(read, "channel name outside the image");
    const int32_t count = GameDataReader_I32At(reader, offset + kChannelPointCount);
    if (count < 0)
        return Refuse(read, "point count below zero");
    if (!Fits(reader, at + kChannelPoints, uint64_t(count) * kPointSize))
        return Refuse(read, "points run past the end of the image");
    at += kChannelPoints + uint64_t(count) * kPointSize;
    return true;
}

// Checks the whole record; `end` becomes the offset just past it.
bool CheckRecord(const EmbeddedRead& read, uint64_t& end)
{
    GameDataReader* reader = read.reader;
    if (!Fits(reader, read.start, kCurveChannels))
        return Refuse(read, "record runs past the end of the image");
    const int32_t count = GameDataReader_I32At(reader, read.start + kCurveChannelCount);
    if (count < 0)
        return Refuse(read, "channel count below zero");
    uint64_t at = uint64_t(read.start) + kCurveChannels;
    // Every channel record takes at least its head.
    if (!Fits(reader, at, uint64_t(count) * kChannelPoints))
        return Refuse(read, "channel count larger than the image");
    for (int32_t i = 0; i < count; ++i)
    {
        if (!CheckChannel(read, at))
            return false;
    }
    end = at;
    return !reader->failed;
}

CCurvePoint* ReadPoint(GameDataReader* reader, uint32_t at)
{
    auto* point = new CCurvePoint();
    float* fields[kPointFloats] = {&point->posx,      &point->value,      &point->handleInX,
                                   &point->handleInY, &point->handleOutX, &point->handleOutY};
    for (uint32_t i = 0; i < kPointFloats; ++i)
        *fields[i] = GameDataReader_F32At(reader, at + i * kWord);
    point->MarkChanged();
    return point;
}

// Makes the channel of a checked record at `at`; null when memory ran out.
CAnimCurveChannel* ReadChannel(GameDataReader* reader, uint32_t& at)
{
    auto* channel = new CAnimCurveChannel();
    const char* name = GameDataReader_String(reader, GameDataReader_U32At(reader, at + kChannelName));
    channel->type = GameDataReader_I32At(reader, at + kChannelType);
    channel->iterations = GameDataReader_I32At(reader, at + kChannelIterations);
    const int32_t count = GameDataReader_I32At(reader, at + kChannelPointCount);
    if (!channel->SetName(name))
        return nullptr;
    if (count > 0)
    {
        channel->points = static_cast<CCurvePoint**>(ZK_ALLOC_ZEROED(sizeof(CCurvePoint*) * size_t(count)));
        if (channel->points == nullptr)
            return nullptr;
        channel->pointCount = count;
    }
    channel->MarkChanged();
    at += kChannelPoints;
    for (int32_t i = 0; i < count; ++i, at += kPointSize)
    {
        channel->points[i] = ReadPoint(reader, at);
        GC_WriteBarrier(channel, channel->points[i]);
    }
    return channel;
}

// Makes the curve of a checked record; null when memory ran out (what was
// made is unreachable and goes with the next collection).
CAnimCurve* ReadCurve(GameDataReader* reader, uint32_t start)
{
    const int32_t count = GameDataReader_I32At(reader, start + kCurveChannelCount);
    auto* curve = new CAnimCurve();
    if (count > 0)
    {
        curve->channels = static_cast<CAnimCurveChannel**>(ZK_ALLOC_ZEROED(sizeof(CAnimCurveChannel*) * size_t(count)));
        if (curve->channels == nullptr)
            return nullptr;
        curve->channelCount = count;
    }
    curve->MarkChanged();
    uint32_t at = start + kCurveChannels;
    for (int32_t i = 0; i < count; ++i)
    {
        CAnimCurveChannel* channel = ReadChannel(reader, at);
        if (channel == nullptr)
            return nullptr;
        curve->channels[i] = channel;
        GC_WriteBarrier(curve, channel);
    }
    return curve;
}

} // namespace

CAnimCurve* AnimCurve_ReadEmbedded(GameDataReader* reader, uint32_t* at, const char* chunkName)
{
    if (reader == nullptr || at == nullptr || reader->failed)
        return nullptr;
    const EmbeddedRead read = {reader, chunkName, *at};
    uint64_t end = 0;
    if (!CheckRecord(read, end))
        return nullptr;
    CAnimCurve* curve = ReadCurve(reader, read.start);
    if (curve == nullptr)
    {
        Refuse(read, "out of memory");
        return nullptr;
    }
    *at = static_cast<uint32_t>(end);
    return curve;
}
