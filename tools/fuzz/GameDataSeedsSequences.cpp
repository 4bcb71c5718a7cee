// Seeds of the animation chunks: curves (ACRV), sequences with every track
// type and key kind (SEQN) and timelines (TMLN).
#include "tools/fuzz/GameDataSeeds.h"

namespace
{

// Sets the iterations to 4 for each channel; callers choose just the name, the type and the
// points.
GameDataCurveChannel Channel(const char* name, int32_t type, std::vector<GameDataCurvePoint> points)
{
    GameDataCurveChannel channel;
    channel.name = std::string(name);
    channel.type = type;
    channel.iterations = 4;
    channel.points = std::move(points);
    return channel;
}

// One linear channel from (0, 0) to (1, 1), without a curve name. The real key, the colour key and
// the track resource below each embed a copy of it.
GameDataEmbeddedCurve Ramp()
{
    GameDataEmbeddedCurve curve;
    curve.channels = {Channel("ramp", kGameDataCurveLinear, {{0.0f, 0.0f}, {1.0f, 1.0f}})};
    return curve;
}

GameDataCurves Curves()
{
    GameDataCurve bezier;
    bezier.name = std::string("ac_bezier");
    // Members left out of a point take their defaults: the first point gives six values, the
    // second four, and the points of "y" two. The "y" values run 2, -3, 8, so the smooth channel
    // changes direction at its middle point.
    bezier.channels = {Channel("x", kGameDataCurveBezier, {{0.0f, 0.0f, 0, 0, 0.2f, 0.5f}, {1.0f, 1.0f, -0.2f, 0}}),
                       Channel("y", kGameDataCurveSmooth, {{0.0f, 2.0f}, {0.5f, -3.0f}, {1.0f, 8.0f}})};
    GameDataCurve single;
    single.name = std::string("ac_single");
    // A single point in the middle of the range leaves nothing to interpolate between.
    single.channels = {Channel("v", kGameDataCurveLinear, {{0.5f, 1.0f}})};
    GameDataCurves curves;
    curves.curves = {bezier, single};
    return curves;
}

// Gives each keyframe a length of 2, which decides whether neighbours meet: the position keys at 0
// and 6 leave a gap, while the caption keys at 1 and 3 touch.
GameDataTrackKeyframe Keyframe(float frame, std::vector<GameDataKeyChannel> channels)
{
    GameDataTrackKeyframe keyframe;
    keyframe.frame = frame;
    keyframe.length = 2.0f;
    keyframe.channels = std::move(channels);
    return keyframe;
}

// The keyframes may be left out, for tracks that hold sub-tracks or tags instead of keys.
GameDataTrack Track(GameDataTrackType type, const char* name, std::vector<GameDataTrackKeyframe> keyframes = {})
{
    GameDataTrack track;
    track.type = type;
    track.name = std::string(name);
    track.keyframes = std::move(keyframes);
    return track;
}

// A graphic track whose parameter sub-tracks (real with an own curve and an
// embedded-curve key, colour, linked real) hang under it.
GameDataTrack GraphicWithParameters()
{
    // The first keyframe has two channels: 0 has -1 with an embedded ramp, 1 has 0 in that place
    // and no ramp. The second keyframe gives channel 0 alone, so channel 1 has no later key.
    GameDataTrack position = Track(GameDataTrackType::Real, "position",
                                   {Keyframe(0.0f, {GameDataRealKey{0, 4.0f, -1, Ramp()}, GameDataRealKey{1, 8.0f, 0}}),
                                    Keyframe(6.0f, {GameDataRealKey{0, 12.0f}})});
    position.subType = 14;
    // Three states of a resource: default, with an embedded curve, and with a text but no curve.
    position.resources = {GameDataTrackResource{}, GameDataTrackResource::Curve(Ramp()),
                          GameDataTrackResource{std::string("other"), std::nullopt}};
    GameDataTrack blend = Track(GameDataTrackType::Colour, "image_blend",
                                {Keyframe(0.0f, {GameDataColourKey{0, 0xFF00FF00u, -1, Ramp()}})});
    blend.interpolation = 0;
    GameDataTrack linked = Track(GameDataTrackType::Real, "rotation");
    // The track has no keyframes; its content is the link tag, next to a tag that is just a kind.
    linked.tags = {GameDataTrackTag::Link(1), GameDataTrackTag{kGameDataTagDisable}};
    GameDataTrack graphic = Track(GameDataTrackType::Graphic, "sprite", {Keyframe(0.0f, {GameDataGraphicKey{0, 0}})});
    // One tag with a named constant and one with the bare number 7.
    graphic.tags = {GameDataTrackTag{kGameDataTagInvisible}, GameDataTrackTag{7}};
    graphic.subTracks = {position, blend, linked};
    return graphic;
}

// Puts sub-tracks under the clip mask and the group as well as under the graphic track, so nested
// tracks occur with several parent types.
std::vector<GameDataTrack> EveryTrackType()
{
    // The second key has no string, so the track goes from a text to an absent one.
    GameDataTrack text = Track(GameDataTrackType::Text, "caption",
                               {Keyframe(1.0f, {GameDataTextKey{0, std::string("hello"), 1, 0x0102u, 0}}),
                                Keyframe(3.0f, {GameDataTextKey{0, std::nullopt, 2}})});
    GameDataTrack clip = Track(GameDataTrackType::ClipMask, "clip");
    clip.subTracks = {Track(GameDataTrackType::ClipMaskMask, "mask"),
                      Track(GameDataTrackType::ClipMaskSubject, "subject")};
    GameDataTrack group = Track(GameDataTrackType::Group, "group");
    // The flag's value 0x101 is 257, which does not fit in one byte. In the label, channel 0 has a
    // text and channel 1 has none.
    group.subTracks = {Track(GameDataTrackType::Bool, "flag", {Keyframe(0.0f, {GameDataBoolKey{0, 0x101}})}),
                       Track(GameDataTrackType::String, "label",
                             {Keyframe(0.0f, {GameDataStringKey{0, std::string("go")}, GameDataStringKey{1}})})};
    // The sprite-frame keys come at frames 5, 0 and 5: out of order, and with two keys of
    // different values at the same frame. Sorting or merging them would lose that case.
    return {GraphicWithParameters(),
            Track(GameDataTrackType::Instance, "instance", {Keyframe(0.0f, {GameDataInstanceKey{0, 0}})}),
            Track(GameDataTrackType::Sequence, "nested", {Keyframe(2.0f, {GameDataSequenceKey{0, 0}})}),
            Track(GameDataTrackType::Audio, "sound", {Keyframe(0.0f, {GameDataAudioKey{0, 0, -1, 1}})}),
            Track(GameDataTrackType::SpriteFrames, "frames",
                  {Keyframe(5.0f, {GameDataSpriteFramesKey{0, 1}}), Keyframe(0.0f, {GameDataSpriteFramesKey{0, 0}}),
                   Keyframe(5.0f, {GameDataSpriteFramesKey{0, 2}})}),
            text,
            clip,
            group};
}

std::vector<GameDataSeed> Sequences()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    writer.SetCurves(Curves());
    // A sequence with nothing but a name, next to the full one and an empty slot.
    GameDataSequence plain;
    plain.name = std::string("seq_plain");
    GameDataSequences sequences;
    sequences.sequences = {GameDataSeed_Sequence(), std::nullopt, plain};
    writer.SetSequences(sequences);
    // Returns a list of one, so that GameDataSeeds_Sequences can append the timelines to it.
    return {{"sequences.unx", writer.Build()}};
}

std::vector<GameDataSeed> Timelines()
{
    CGameDataWriter writer = GameDataSeed_CompiledGame();
    const std::vector<std::string> units = GameDataSeed_Units();
    GameDataTimeline walk;
    walk.name = std::string("tl_walk");
    // One moment for each way of giving code: by unit name, none at all, and by the number 1.
    walk.moments = {{0, GameDataCodeRef::Unit(units[0])}, {4, GameDataCodeRef::None()}, {9, GameDataCodeRef::Id(1)}};
    // The last timeline is default-made, without a name or moments set here.
    writer.SetTimelines({walk, std::nullopt, GameDataTimeline{}});
    return {{"timelines.unx", writer.Build()}};
}

} // namespace

// Used both by the sequence seed and by the extended sprite in GameDataSeedsAssets.cpp, so a
// change here alters both corpus files.
GameDataSequence GameDataSeed_Sequence()
{
    GameDataSequence sequence;
    sequence.name = std::string("seq_full");
    sequence.loopmode = 1;
    sequence.length = 10.0f;
    sequence.xorigin = 4;
    sequence.yorigin = -2;
    sequence.volume = 0.5f;
    GameDataMessageKeyframe message;
    // Just short of the length of 10, so the message lies at the very end of the sequence.
    message.frame = 9.9999f;
    // Both entries use channel 0, and the first holds an absent message after "hit".
    message.channels = {{0, {std::string("hit"), std::nullopt}}, {0, {std::string("again")}}};
    GameDataMessageKeyframe early = message;
    early.frame = 2.0f;
    // The frames run 9.9999, 2, 9.9999: unsorted and with a duplicate, which a sorted list would
    // not show.
    sequence.messages = {message, early, message};
    sequence.tracks = EveryTrackType();
    sequence.eventHandlers = {{0, std::string("seq_create")}, {-1, std::string("seq_any")}, {3, std::string("")}};
    GameDataMomentKeyframe moment;
    moment.frame = 5.0f;
    // The second channel has no name for its moment, the counterpart to "seq_moment".
    moment.channels = {{0, 3, std::string("seq_moment")}, {1, 0, std::nullopt}};
    sequence.moments = {moment};
    return sequence;
}

std::vector<GameDataSeed> GameDataSeeds_Sequences()
{
    std::vector<GameDataSeed> seeds = Sequences();
    // The loop keeps the returned vector alive until it ends, and the reference is not const, so
    // each seed can be moved out instead of copied.
    for (GameDataSeed& seed : Timelines())
        seeds.push_back(std::move(seed));
    return seeds;
}
