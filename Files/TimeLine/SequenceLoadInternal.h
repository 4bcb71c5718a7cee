// What the sequence loaders share: refusals that name the chunk, counts
// checked against the image, a cursor that reads word after word, and the
// keyframe head and channel maps that event keyframes and track keyframes
// have in common.
#pragma once

#include "Files/Runner/GameData.h"
#include "Files/TimeLine/KeyframeStore.h"

#include <cstdint>

namespace seqload
{

constexpr uint32_t kWord = 4;
// The head of every keyframe record: frame, length, stretch, a word not
// read, channel count.
constexpr uint32_t kKeyframeHeadSize = 20;
// Deepest nesting of sub-tracks a file may have.
constexpr int32_t kMaxTrackDepth = 128;

// Fails the reader with "bad game data: <chunk> <what>"; answers false.
bool Refuse(GameDataReader* reader, const char* what);

// `count` (a count read from the data) is not below zero and `count` records
// of at least `minSize` bytes fit between `at` and the end of the image;
// otherwise the reader is failed naming `what`.
bool CheckCount(GameDataReader* reader, uint32_t at, int32_t count, uint32_t minSize, const char* what);

// Reads at *at and moves the cursor past the field (not once the reader has
// failed, so a failed read never moves it).
int32_t TakeI32(GameDataReader* reader, uint32_t* at);
float TakeF32(GameDataReader* reader, uint32_t* at);
// A text field: null for offset 0, and on failure.
const char* TakeText(GameDataReader* reader, uint32_t* at);

struct KeyframeHead
{
    float frame;
    float length;
    bool stretch;
    int32_t channelCount;
};

// Reads a keyframe head at *at and moves past it; the channel count must
// leave room for its records of at least `channelSize` bytes each.
bool TakeKeyframeHead(GameDataReader* reader, uint32_t* at, uint32_t channelSize, KeyframeHead* head);

// Reads one channel record at *at, moves past it, and returns its new key
// data; null, with the reader failed, on bad data.
using ChannelReader = CTrackKeyBase* (*)(GameDataReader* reader, uint32_t* at);

// A new channel map of `count` records read with `read`, a later record of a
// channel replacing an earlier one. Null, with the reader failed and the map
// freed, on bad data or when memory ran out (the key data made are left to
// the collector).
KeyChannelMap* TakeChannelMap(GameDataReader* reader, uint32_t* at, int32_t count, ChannelReader read);

// Adds a keyframe holding `map` to a store of key type `type`; a keyframe
// whose frame the store holds already is dropped with its map.
void AddOrDropKeyframe(IKeyframeStore* store, int32_t type, const KeyframeHead& head, KeyChannelMap* map);

} // namespace seqload
