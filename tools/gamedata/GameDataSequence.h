// Descriptions of sequences and animation curves for the game-data writer:
// the ACRV chunk (curves), the SEQN chunk (sequences with their tracks,
// keyframes, event handlers, messages and moments) and the sequence block of
// an extended sprite record, which holds one sequence record of the same
// layout.
//
// Layout, as written (all fields 32-bit little-endian words: int32 unless
// marked float; a text is the file offset of a NUL-terminated string, 0 for
// none). Records follow one another without padding, so every count decides
// where the next field stands.
//
//   ACRV          {word0, count, count curve-record offsets (0: nullopt slot)}
//   curve         {name, unreadWord, channel count, channels}
//   embedded      {unreadWord, channel count, channels}
//   curve channel {name, type, iterations, point count, points}
//   point         {posx, value, handleInX, handleInY, handleOutX, handleOutY} (floats)
//
//   SEQN          {word0, count, count sequence-record offsets (0: nullopt slot)}
//   sequence      {name, loopmode, playbackSpeed (float), playbackSpeedType,
//                  length (float), xorigin, yorigin, volume (float),
//                  message keyframe count, message keyframes,
//                  track count, tracks,
//                  event-handler count, handlers {event index, function name},
//                  moment keyframe count, moment keyframes}
//   keyframe      {frame (float), length (float), stretch, unreadWord,
//                  channel count, channel records of the list's kind}
//   message       {channel, message count, message texts}
//   moment        {channel, count, function name only when count > 0}
//   track         {type name, name, subType, traits, defaultFlag, tag count,
//                  resource count, sub-track count, tags, resources,
//                  sub-tracks, keyframe list (keyed types only)}
//   tag           {type, linked track id only for type 0}
//   resource      {kind text, embedded curve only when kind is "VLAnimCurve"}
//   keyframe list {interpolation (real and colour tracks only), count, keyframes}
//
// Channel records of a track's keyframes, by track type (channel first):
//   graphic {channel, spriteIndex}          instance {channel, objectIndex}
//   sequence {channel, sequence}            sprite frames {channel, imageIndex}
//   audio {channel, soundIndex, emitterIndex, playbackMode}
//   text {channel, text, wrap, alignment word, fontIndex}
//   bool {channel, value}                   string {channel, value text}
//   colour {channel, colour, embedded flag, curve index, [embedded curve]}
//   real {channel, value (float), embedded flag, curve index, [embedded curve]}
// The embedded flag is 1 when the key carries an embedded curve, which then
// follows the record at once; else 0.
//
// Every member has a default, so that a description may name only the fields
// it needs ({channel, value} or designated initializers).
//
// Counts are written from the sizes of the vectors. Everything else is written
// as given, so that tests can describe data the runner refuses (an event
// handler without a name, an empty curve slot, an unknown track type name); the
// build fails only where the description cannot be written at all: a key of
// another type than its track, keyframes on a track type without a keyframe
// list, a resource whose kind and curve disagree, or a track type number that
// is none of the fourteen.
//
// Example: a sequence of 10 frames with a real track whose key carries an
// embedded curve, and a message at frame 5.
//   GameDataEmbeddedCurve ease{.channels = {{.name = "ease", .points = {{0, 0}, {1, 1}}}}};
//   GameDataTrack position{.type = GameDataTrackType::Real, .name = "position"};
//   position.keyframes = {{.length = 10, .channels = {GameDataRealKey{.value = 4, .curve = ease}}}};
//   GameDataSequence walk{.name = "seq_walk", .length = 10, .tracks = {position}};
//   walk.messages = {{.frame = 5, .channels = {{.channel = 0, .messages = {"step"}}}}};
//   writer.SetSequences({.sequences = {walk}});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A nullable string field: nullopt is written as offset 0.
using GameDataText = std::optional<std::string>;

// ---- Animation curves -------------------------------------------------------------

constexpr int32_t kGameDataCurveLinear = 0;
constexpr int32_t kGameDataCurveSmooth = 1;
constexpr int32_t kGameDataCurveBezier = 2;

struct GameDataCurvePoint
{
    float posx = 0.0f;
    float value = 0.0f;
    float handleInX = 0.0f;
    float handleInY = 0.0f;
    float handleOutX = 0.0f;
    float handleOutY = 0.0f;
};

struct GameDataCurveChannel
{
    GameDataText name = std::nullopt;
    int32_t type = kGameDataCurveLinear;
    int32_t iterations = 16;
    std::vector<GameDataCurvePoint> points = {};
};

// A curve embedded in a track resource or in a real or colour key: no name.
struct GameDataEmbeddedCurve
{
    uint32_t unreadWord = 0;
    std::vector<GameDataCurveChannel> channels = {};
};

// A curve of the ACRV chunk.
struct GameDataCurve
{
    GameDataText name = std::nullopt;
    uint32_t unreadWord = 0;
    std::vector<GameDataCurveChannel> channels = {};
};

struct GameDataCurves
{
    uint32_t word0 = 0; // not read by the runner
    // The runner refuses an empty slot (offset 0); tests may write one.
    std::vector<std::optional<GameDataCurve>> curves = {};
};

// ---- Keyframes ----------------------------------------------------------------------

// One keyframe record; `Channel` is the channel record kind of its list.
template <class Channel> struct GameDataKeyframe
{
    float frame = 0.0f;
    float length = 0.0f;
    bool stretch = false;
    int32_t unreadWord = 0; // the word at +12
    std::vector<Channel> channels = {};
};

struct GameDataGraphicKey
{
    int32_t channel = 0;
    int32_t spriteIndex = -1;
};
struct GameDataInstanceKey
{
    int32_t channel = 0;
    int32_t objectIndex = -1;
};
struct GameDataSequenceKey
{
    int32_t channel = 0;
    int32_t sequence = -1;
};
struct GameDataAudioKey
{
    int32_t channel = 0;
    int32_t soundIndex = -1;
    int32_t emitterIndex = -1;
    int32_t playbackMode = 0;
};
struct GameDataTextKey
{
    int32_t channel = 0;
    GameDataText text = std::nullopt;
    int32_t wrap = 0;       // the runner takes only 1 as true
    uint32_t alignment = 0; // horizontal in bits 0-7, vertical in bits 8-15
    int32_t fontIndex = -1;
};
struct GameDataBoolKey
{
    int32_t channel = 0;
    int32_t value = 0; // the runner reads the low byte
};
struct GameDataStringKey
{
    int32_t channel = 0;
    GameDataText value = std::nullopt;
};
struct GameDataSpriteFramesKey
{
    int32_t channel = 0;
    int32_t imageIndex = 0;
};
struct GameDataColourKey
{
    int32_t channel = 0;
    uint32_t colour = 0xFFFFFFFF; // 0xAABBGGRR
    int32_t curveIndex = -1;
    std::optional<GameDataEmbeddedCurve> curve = std::nullopt; // written right after the record
};
struct GameDataRealKey
{
    int32_t channel = 0;
    float value = 0.0f;
    int32_t curveIndex = -1;
    std::optional<GameDataEmbeddedCurve> curve = std::nullopt; // written right after the record
};

// A channel record of a track keyframe; its alternative must match the track.
using GameDataKeyChannel =
    std::variant<GameDataGraphicKey, GameDataInstanceKey, GameDataSequenceKey, GameDataAudioKey, GameDataTextKey,
                 GameDataBoolKey, GameDataStringKey, GameDataSpriteFramesKey, GameDataColourKey, GameDataRealKey>;
using GameDataTrackKeyframe = GameDataKeyframe<GameDataKeyChannel>;

struct GameDataMessageChannel
{
    int32_t channel = 0;
    std::vector<GameDataText> messages = {}; // nullopt: a null message
};
using GameDataMessageKeyframe = GameDataKeyframe<GameDataMessageChannel>;

// The runner reads one name when count > 0, none otherwise, whatever the count.
struct GameDataMomentChannel
{
    int32_t channel = 0;
    int32_t count = 1;
    GameDataText function = std::nullopt; // written only when count > 0
};
using GameDataMomentKeyframe = GameDataKeyframe<GameDataMomentChannel>;

// ---- Tracks ---------------------------------------------------------------------------

// Track types: the number the runner gives the track and, through
// GameDataTrack_TypeName, the name stored in the record.
enum class GameDataTrackType : int32_t
{
    Graphic = 1,
    Audio = 2,
    Real = 3,
    Colour = 4,
    Bool = 5,
    String = 6,
    Sequence = 7,
    ClipMask = 8,
    ClipMaskMask = 9,
    ClipMaskSubject = 10,
    Group = 11,
    SpriteFrames = 13,
    Instance = 14,
    Text = 17,
};

// The two letters stored before every track type name.
constexpr const char* kGameDataTrackTypePrefix = "VL";
// The resource kind that carries an embedded curve.
constexpr const char* kGameDataCurveResourceKind = "VLAnimCurve";

// The stored type name: the prefix and the type's name ("VLRealTrack").
std::string GameDataTrack_TypeName(GameDataTrackType type);
// False for the group and clip-mask types, whose records carry no keyframes.
bool GameDataTrack_HasKeyframes(GameDataTrackType type);
// True for real and colour tracks (their list starts with the interpolation).
bool GameDataTrack_IsParameter(GameDataTrackType type);

constexpr int32_t kGameDataTagLink = 0;
constexpr int32_t kGameDataTagInvisible = 1;
constexpr int32_t kGameDataTagDisable = 2;

struct GameDataTrackTag
{
    int32_t type = kGameDataTagInvisible;
    int32_t linkedTrack = 0; // written only for a link (type 0)

    static GameDataTrackTag Link(int32_t trackId) { return {kGameDataTagLink, trackId}; }
};

// A resource record: its kind text, and the embedded curve that follows it
// exactly when the kind is kGameDataCurveResourceKind.
struct GameDataTrackResource
{
    GameDataText kind = std::nullopt;
    std::optional<GameDataEmbeddedCurve> curve = std::nullopt;

    static GameDataTrackResource Curve(const GameDataEmbeddedCurve& curve)
    {
        return {std::string(kGameDataCurveResourceKind), curve};
    }
};

struct GameDataTrack
{
    GameDataTrackType type = GameDataTrackType::Group;
    std::optional<std::string> typeName = std::nullopt; // stored in place of GameDataTrack_TypeName(type)
    GameDataText name = std::nullopt;
    int32_t subType = 0;
    int32_t traits = 0;
    bool defaultFlag = false;
    std::vector<GameDataTrackTag> tags = {};
    std::vector<GameDataTrackResource> resources = {}; // own curves and other resources
    std::vector<GameDataTrack> subTracks = {};         // in record order
    int32_t interpolation = 1;                         // real and colour tracks only
    std::vector<GameDataTrackKeyframe> keyframes = {}; // keyed types only, in record order
};

// ---- Sequences ------------------------------------------------------------------------

struct GameDataEventHandler
{
    int32_t event = -1;
    GameDataText function = std::nullopt; // the runner refuses nullopt (offset 0); tests may write it
};

struct GameDataSequence
{
    GameDataText name = std::nullopt;
    int32_t loopmode = 0;
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;
    float length = 0.0f;
    int32_t xorigin = 0;
    int32_t yorigin = 0;
    float volume = 1.0f;
    std::vector<GameDataMessageKeyframe> messages = {};
    std::vector<GameDataTrack> tracks = {}; // in record order
    std::vector<GameDataEventHandler> eventHandlers = {};
    std::vector<GameDataMomentKeyframe> moments = {};
};

struct GameDataSequences
{
    uint32_t word0 = 0; // not read by the runner
    std::vector<std::optional<GameDataSequence>> sequences = {};
};
