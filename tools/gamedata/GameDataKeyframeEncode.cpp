// Keyframe records: the common head, then the channel records of the list's
// kind. Real and colour keys with an embedded curve are followed at once by
// the curve record.
#include "tools/gamedata/GameDataKeyframeEncode.h"

#include "tools/gamedata/GameDataCurveEncode.h"

#include <iterator>
#include <type_traits>
#include <variant>

namespace
{

constexpr uint32_t kListAlignment = 4;

// The track type of each alternative of GameDataKeyChannel, in its order.
constexpr GameDataTrackType kKeyTrackTypes[] = {
    GameDataTrackType::Graphic, GameDataTrackType::Instance,     GameDataTrackType::Sequence,
    GameDataTrackType::Audio,   GameDataTrackType::Text,         GameDataTrackType::Bool,
    GameDataTrackType::String,  GameDataTrackType::SpriteFrames, GameDataTrackType::Colour,
    GameDataTrackType::Real,
};
// Catches an alternative added without a table entry. It compares only the counts, so a change of
// order in the variant must be carried over by hand.
static_assert(std::size(kKeyTrackTypes) == std::variant_size_v<GameDataKeyChannel>);

// Shared by the three kinds of keyframe list. It writes the count and each five-word head, and the
// caller's writeChannel appends the channel record at once. No offsets are stored, so a reader has
// to walk the records in order, and a channel writer must append its whole record.
template <class Channel, class WriteChannel>
void EncodeKeyframes(CGameDataBlock& block, const std::vector<GameDataKeyframe<Channel>>& keyframes,
                     WriteChannel writeChannel)
{
    block.U32(static_cast<uint32_t>(keyframes.size()));
    for (size_t k = 0; k < keyframes.size(); k++)
    {
        const GameDataKeyframe<Channel>& keyframe = keyframes[k];
        block.F32(keyframe.frame);
        block.F32(keyframe.length);
        block.U32(keyframe.stretch ? 1 : 0);
        block.I32(keyframe.unreadWord);
        block.U32(static_cast<uint32_t>(keyframe.channels.size()));
        // The keyframe and channel indices are passed along for error messages; the message and
        // moment writers ignore them.
        for (size_t c = 0; c < keyframe.channels.size(); c++)
            writeChannel(keyframe.channels[c], k, c);
    }
}

// The flag and the index are written in both cases, so the index takes its word even when a curve
// is embedded. The curve record follows only when the flag is 1, which makes such keys vary in
// length.
void EncodeCurveKey(CGameDataBlock& block, const std::optional<GameDataEmbeddedCurve>& curve, int32_t curveIndex,
                    const std::string& context)
{
    block.U32(curve ? 1 : 0);
    block.I32(curveIndex);
    if (curve)
        GameDataEncode_EmbeddedCurve(block, *curve, context);
}

// Every key starts with its channel number, and the type held in the variant decides the rest. The
// chain must be if constexpr: a plain if would compile each branch for every record type and fail
// on members that type does not have.
void EncodeKey(CGameDataBlock& block, const GameDataKeyChannel& key, const std::string& context)
{
    std::visit(
        [&](const auto& record)
        {
            using Record = std::decay_t<decltype(record)>;
            block.I32(record.channel);
            if constexpr (std::is_same_v<Record, GameDataGraphicKey>)
                block.I32(record.spriteIndex);
            else if constexpr (std::is_same_v<Record, GameDataInstanceKey>)
                block.I32(record.objectIndex);
            else if constexpr (std::is_same_v<Record, GameDataSequenceKey>)
                block.I32(record.sequence);
            else if constexpr (std::is_same_v<Record, GameDataAudioKey>)
            {
                block.I32(record.soundIndex);
                block.I32(record.emitterIndex);
                block.I32(record.playbackMode);
            }
            else if constexpr (std::is_same_v<Record, GameDataTextKey>)
            {
                // A text key writes four words after the channel, the first being the reference to
                // its text. The order of these lines is the order of the record.
                block.String(record.text, context);
                block.I32(record.wrap);
                block.U32(record.alignment);
                block.I32(record.fontIndex);
            }
            else if constexpr (std::is_same_v<Record, GameDataBoolKey>)
                block.I32(record.value);
            else if constexpr (std::is_same_v<Record, GameDataStringKey>)
                block.String(record.value, context);
            else if constexpr (std::is_same_v<Record, GameDataSpriteFramesKey>)
                block.I32(record.imageIndex);
            else if constexpr (std::is_same_v<Record, GameDataColourKey>)
            {
                block.U32(record.colour);
                EncodeCurveKey(block, record.curve, record.curveIndex, context);
            }
            else
            {
                // The last branch accepts real keys only, so a new alternative without a branch of
                // its own stops the build here instead of being written as a real key.
                static_assert(std::is_same_v<Record, GameDataRealKey>);
                block.F32(record.value);
                EncodeCurveKey(block, record.curve, record.curveIndex, context);
            }
        },
        key);
}

} // namespace

// Uses the position of the held alternative as the table index, so the key must hold a value; a
// valueless variant has no valid index.
GameDataTrackType GameDataKey_TrackType(const GameDataKeyChannel& key)
{
    return kKeyTrackTypes[key.index()];
}

void GameDataEncode_TrackKeyframes(CGameDataBlock& block, const GameDataTrack& track, const std::string& context,
                                   std::vector<std::string>& errors)
{
    // Every field is a word, so this never pads; the runner aligns here too.
    block.Align(kListAlignment);
    // Only parameter tracks have this word, and it comes before the count. A reader must know the
    // track type before it can find the count.
    if (GameDataTrack_IsParameter(track.type))
        block.I32(track.interpolation);
    EncodeKeyframes(block, track.keyframes,
                    [&](const GameDataKeyChannel& key, size_t k, size_t c)
                    {
                        // Names the exact key, for example "keyframe 2 channel 0" behind the
                        // track's context, for the mismatch error and for the strings inside the
                        // key.
                        const std::string where =
                            context + " keyframe " + std::to_string(k) + " channel " + std::to_string(c);
                        const GameDataTrackType keyType = GameDataKey_TrackType(key);
                        // A mismatch is recorded but does not stop the encoding. The key is then
                        // written by its own type, not the track's, and later keys are still
                        // checked.
                        if (keyType != track.type)
                            errors.push_back(where + ": a " + GameDataTrack_TypeName(keyType) + " key in a " +
                                             GameDataTrack_TypeName(track.type));
                        EncodeKey(block, key, where);
                    });
}

// Each channel holds a list of its own: the channel number, the number of messages and one string
// for each. A channel without messages is just two words, the second of them 0.
void GameDataEncode_MessageKeyframes(CGameDataBlock& block, const std::vector<GameDataMessageKeyframe>& keyframes,
                                     const std::string& context)
{
    EncodeKeyframes(block, keyframes,
                    [&](const GameDataMessageChannel& channel, size_t, size_t)
                    {
                        block.I32(channel.channel);
                        block.U32(static_cast<uint32_t>(channel.messages.size()));
                        for (const GameDataText& message : channel.messages)
                            block.String(message, context + " message");
                    });
}

// Channel records differ in length here: the function string is present only when count is above
// 0. One function is written however large the count is, so a count of 3 still gives three words
// in all.
void GameDataEncode_MomentKeyframes(CGameDataBlock& block, const std::vector<GameDataMomentKeyframe>& keyframes,
                                    const std::string& context)
{
    EncodeKeyframes(block, keyframes,
                    [&](const GameDataMomentChannel& channel, size_t, size_t)
                    {
                        block.I32(channel.channel);
                        block.I32(channel.count);
                        if (channel.count > 0)
                            block.String(channel.function, context + " moment");
                    });
}
