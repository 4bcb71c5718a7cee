/*
 * Builds in memory the game data that the sequences test program runs on: sprites, tones, scripts,
 * sequences, one object and one room. GameImage is the entry point; it creates a writer, passes it
 * each table and returns the built bytes. The tables refer to one another by position, so the
 * enums must match the order in which the vectors are filled, while scripts, code units and sprite
 * frames are matched by name. Small builders such as PerFrame, Position and Graphic supply the
 * repeated parts, and the tests' expected steps and pixels follow from the numbers given to them.
 */
#include "tests/Linux/SequencesGameData.h"

#include "support/TestGameRun.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWave.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <utility>

namespace sequencesgame
{
namespace
{

constexpr int32_t kConductorId = 100001;
constexpr int kBlock = 4;
constexpr int kPageWidth = 4 * kBlock;
constexpr double kToneSeconds = 4.0; // longer than the whole run
constexpr double kToneAmplitude = 0.5;
constexpr int32_t kSoundKind = 101;      // plain WAV
constexpr int32_t kPositionTrack = 14;   // the parameter that sets posx and posy
constexpr int32_t kEventStepHandler = 3; // the sequence's "event_step"
constexpr int32_t kOtherEvents = 7;
constexpr int32_t kBroadcastMessage = 76;
constexpr int32_t kDrawBegin = 72;

// These are positions in the list AddSprites passes to SetSprites; reordering one without the
// other makes the tracks show the wrong sprite.
enum Sprite : int32_t
{
    kSprRed,
    kSprFlip,
    kSprGreen,
    kSprTimed,
};

// Each value serves as the sound's index and as the index of its audio entry, so AddSounds has to
// fill both lists in this order.
enum Sound : int32_t
{
    kSndTone,
    kSndMuted,
};

// These are positions in the vector Sequences returns, and both the room's elements and its
// sequence list use them.
enum SequenceIndex : int32_t
{
    kSeqQuiet,
    kSeqHello,
    kSeqDraw,
    kSeqSound,
    kSeqMuted,
    kSeqGc,
    kSeqWitness,
};

// Script units are listed under the name AddScripts composes, "vls_Script_" plus the script's
// name, so a new script needs an entry here and in kScripts.
const std::vector<std::string> kUnits = {
    "vls_Object_Conductor_Create",     "vls_Object_Conductor_Step",   "vls_Object_Conductor_Broadcast",
    "vls_Object_Conductor_DrawGUIEnd", "vls_Script_scr_hello_moment", "vls_Script_scr_hello_step",
    "vls_Script_scr_gc_first",         "vls_Script_scr_gc_second",    "vls_Object_Conductor_DrawBegin",
    "vls_Object_Conductor_Draw",       "vls_Script_scr_gc_witness"};
const char* const kScripts[] = {"scr_hello_moment", "scr_hello_step", "scr_gc_first", "scr_gc_second",
                                "scr_gc_witness"};

// Pixel words 0xAABBGGRR: red, blue, yellow and green blocks side by side.
std::vector<uint8_t> PagePng()
{
    const uint32_t blocks[] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FFFFu, 0xFF00FF00u};
    std::vector<uint32_t> pixels(kPageWidth * kBlock);
    // The integer division picks the block: x = 9 gives 9 / 4 = 2, which is yellow.
    for (int y = 0; y < kBlock; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            pixels[y * kPageWidth + x] = blocks[x / kBlock];
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kBlock, &png));
    return png;
}

GameDataSprite Block(const char* name, std::vector<std::string> frames)
{
    GameDataSprite sprite;
    sprite.name = std::string(name);
    sprite.width = sprite.height = kBlock;
    sprite.bboxRight = sprite.bboxBottom = kBlock - 1;
    sprite.frames = std::move(frames);
    return sprite;
}

// Blue, then yellow, one frame per game frame.
GameDataSprite FlipSprite()
{
    GameDataSprite sprite = Block("spr_flip", {"blue", "yellow"});
    sprite.extended = true;
    sprite.playbackSpeed = 1.0f;
    // Type 1 counts the speed in frames per game frame, so the sprite changes from blue to yellow
    // after a single step.
    sprite.playbackSpeedType = 1;
    return sprite;
}

// Unlike the other sprites this one sets no size, box or frame names of its own; it carries a
// nested sequence with a frames track. No track here shows it: the test reads its speed, 12, and
// its messages through the sprite's info.
GameDataSprite TimedSprite()
{
    GameDataTrack frames;
    frames.type = GameDataTrackType::SpriteFrames;
    frames.name = std::string("frames");
    frames.keyframes = {{.frame = 0, .length = 2, .channels = {GameDataSpriteFramesKey{0, 0}}}};
    GameDataSequence own;
    own.name = std::string("spr_timed_sequence");
    own.playbackSpeed = 12.0f;
    own.playbackSpeedType = 1;
    own.length = 2.0f;
    own.tracks = {frames};
    // The test expects the messages listed in this order with their frames, "0:first 1:second".
    own.messages = {{.frame = 0, .length = 1, .channels = {{.channel = 0, .messages = {"first"}}}},
                    {.frame = 1, .length = 1, .channels = {{.channel = 0, .messages = {"second"}}}}};
    GameDataSprite sprite;
    sprite.name = std::string("spr_timed");
    sprite.extended = true;
    sprite.recordVersion = 2;
    sprite.sequence = own;
    return sprite;
}

// A sequence of `length` frames at one frame per game frame.
GameDataSequence PerFrame(const char* name, float length, int32_t loopmode)
{
    GameDataSequence sequence;
    sequence.name = std::string(name);
    sequence.loopmode = loopmode;
    sequence.playbackSpeed = 1.0f;
    sequence.playbackSpeedType = 1;
    sequence.length = length;
    return sequence;
}

// Message and moment keys are points (length 0): a key with a length is
// passed again by every step that starts inside its span.
GameDataSequence Hello()
{
    GameDataSequence hello = PerFrame("seq_hello", 10, 1);
    // The fractions keep the keys off the whole frames where the head stands. Going from 0 to 1
    // passes 0.2 in step 1, and going from 9 to 10 passes 9.8 in step 10.
    hello.messages = {{.frame = 0.2f, .channels = {{.channel = 0, .messages = {"hello"}}}}};
    hello.moments = {{.frame = 9.8f, .channels = {{.channel = 0, .function = "scr_hello_moment"}}}};
    hello.eventHandlers = {{kEventStepHandler, std::string("scr_hello_step")}};
    return hello;
}

GameDataTrack Position(float x, float y, float length)
{
    GameDataTrack position;
    position.type = GameDataTrackType::Real;
    position.name = std::string("position");
    position.subType = kPositionTrack;
    // One key holds both coordinates, x on channel 0 and y on channel 1, constant over its whole
    // length.
    position.keyframes = {
        {.frame = 0,
         .length = length,
         .channels = {GameDataRealKey{.channel = 0, .value = x}, GameDataRealKey{.channel = 1, .value = y}}}};
    return position;
}

GameDataTrack Graphic(const char* name, int32_t sprite, float from, float length, float x, float y)
{
    GameDataTrack graphic;
    graphic.type = GameDataTrackType::Graphic;
    graphic.name = std::string(name);
    graphic.keyframes = {{.frame = from, .length = length, .channels = {GameDataGraphicKey{0, sprite}}}};
    // The position key starts at 0, not at `from`, so its length has to reach the end of the
    // graphic's key: for the flip track 10 + 10 = 20 frames.
    graphic.subTracks = {Position(x, y, from + length)};
    return graphic;
}

// A clip track: its mask and its subject each show a sprite.
GameDataTrack Clip()
{
    // The sprites are 4 pixels wide, so the mask covers x 56..59 and the subject 58..61. They
    // overlap in 58..59 only, which leaves one part with the mask alone, one with both and one
    // with the subject cut off.
    GameDataTrack mask;
    mask.type = GameDataTrackType::ClipMaskMask;
    mask.name = std::string("mask");
    mask.subTracks = {Graphic("mask sprite", kSprRed, 0, 30, 56, 32)};
    GameDataTrack subject;
    subject.type = GameDataTrackType::ClipMaskSubject;
    subject.name = std::string("subject");
    subject.subTracks = {Graphic("subject sprite", kSprGreen, 0, 30, 58, 32)};
    GameDataTrack clip;
    clip.type = GameDataTrackType::ClipMask;
    clip.name = std::string("clip");
    clip.subTracks = {mask, subject};
    return clip;
}

GameDataSequence Draw()
{
    GameDataSequence draw = PerFrame("seq_draw", 30, 0);
    // The origin is subtracted from a track's position: the flip sprite at x = 40 on the element
    // at 100 is drawn at 100 + 40 - 32 = 108.
    draw.xorigin = draw.yorigin = 32;
    GameDataTrack hidden = Graphic("hidden", kSprGreen, 0, 30, 48, 32);
    // Nothing else is drawn at x = 48, so any green there would come from this track.
    hidden.tags = {GameDataTrackTag{kGameDataTagInvisible}};
    draw.tracks = {Graphic("red", kSprRed, 0, 30, 32, 32), Graphic("flip", kSprFlip, 10, 10, 40, 32), hidden, Clip()};
    return draw;
}

// The sequence is 60 frames long, so both audio keys, 0..20 and 20..60, fit inside it. At 30 game
// frames a second the first lasts about 0.67 seconds, far less than the 4 second tone, so the
// sound ends with the key and not with the wave.
GameDataSequence Sounding(const char* name, int32_t sound, float from, float length, float volume)
{
    GameDataTrack audio;
    audio.type = GameDataTrackType::Audio;
    audio.name = std::string("tone");
    audio.keyframes = {
        {.frame = from, .length = length, .channels = {GameDataAudioKey{.channel = 0, .soundIndex = sound}}}};
    GameDataSequence sequence = PerFrame(name, 60, 0);
    // The volume belongs to the whole sequence; the audio key itself is the same for the silent
    // tone and the audible one.
    sequence.volume = volume;
    sequence.tracks = {audio};
    return sequence;
}

GameDataSequence Gc()
{
    GameDataSequence gc = PerFrame("seq_gc", 10, 0);
    // Both moments lie between head 3 and head 4, as does the one at 3.8 in Witness, so a single
    // step passes all three. Moving one beyond 4 would put it in a later step and the case would
    // no longer be tested.
    gc.moments = {{.frame = 3.2f, .channels = {{.channel = 0, .function = "scr_gc_first"}}},
                  {.frame = 3.6f, .channels = {{.channel = 0, .function = "scr_gc_second"}}}};
    return gc;
}

// A sequence of its own, on its own element, so that its moment can still run after el_gc has been
// destroyed.
GameDataSequence Witness()
{
    GameDataSequence witness = PerFrame("seq_witness", 10, 0);
    witness.moments = {{.frame = 3.8f, .channels = {{.channel = 0, .function = "scr_gc_witness"}}}};
    return witness;
}

GameDataSequences Sequences()
{
    return {.sequences = {PerFrame("seq_quiet", 10, 1), Hello(), Draw(), Sounding("seq_sound", kSndTone, 0, 20, 1),
                          Sounding("seq_muted", kSndMuted, 20, 40, 0), Gc(), Witness()}};
}

GameDataLayerAsset Element(const char* name, int32_t sequence, int32_t x = 0, int32_t y = 0)
{
    GameDataLayerAsset element;
    element.name = std::string(name);
    element.asset = sequence;
    element.x = x;
    element.y = y;
    return element;
}

GameDataRoom TheRoom()
{
    GameDataRoom room;
    room.name = std::string("rm_sequences");
    room.width = kWindowWidth;
    room.height = kWindowHeight;
    room.colour = 0x000000;
    room.recordVersion = 3;
    room.instances = {TestGame_Placement(0, kConductorId)};
    GameDataRoomLayer instances = TestGame_Layer("Instances", 1, kGameDataLayerInstances, 0);
    // The layer lists the instance by the id it was placed with above.
    instances.instances = {kConductorId};
    // The greater depth puts this layer behind the instances, so it is drawn before the
    // conductor's Draw event.
    GameDataRoomLayer assets = TestGame_Layer("Assets", 2, kGameDataLayerAssets, 100);
    assets.sequences =
        std::vector<GameDataLayerAsset>{Element("el_hello", kSeqHello), Element("el_draw", kSeqDraw, 100, 100),
                                        Element("el_sound", kSeqSound), Element("el_muted", kSeqMuted),
                                        Element("el_gc", kSeqGc),       Element("el_witness", kSeqWitness)};
    room.layers = {instances, assets};
    // There are seven sequences, with indices 0 to 6, so 7 names none; the test expects one
    // element from these two entries.
    room.sequences = {kSeqQuiet, 7};
    return room;
}

GameDataObject Conductor()
{
    GameDataObject conductor = TestGame_Object("obj_conductor");
    conductor.events[kTestGameCreate] = {TestGame_On(0, "Conductor_Create")};
    conductor.events[kTestGameStep] = {TestGame_On(0, "Conductor_Step")};
    conductor.events[kOtherEvents] = {TestGame_On(kBroadcastMessage, "Conductor_Broadcast")};
    // Draw Begin runs before the asset layer is drawn and Draw after it, so the two handlers can
    // compare the render states around the clip.
    conductor.events[kTestGameDraw] = {TestGame_On(kDrawBegin, "Conductor_DrawBegin"),
                                       TestGame_On(kTestGameDrawNumber, "Conductor_Draw"),
                                       TestGame_On(kTestGameDrawGUIEnd, "Conductor_DrawGUIEnd")};
    return conductor;
}

std::vector<uint8_t> Tone(double frequency, int32_t rate)
{
    std::vector<uint8_t> wave;
    EXPECT_TRUE(GameDataWave_Sine(frequency, kToneSeconds, rate, kToneAmplitude, &wave));
    return wave;
}

void AddSounds(CGameDataWriter& writer, int32_t toneRate)
{
    GameDataSounds sounds;
    // The order of the pairs matters: a sound's index is its place in this list, and it has to
    // equal the enum value stored as its audio index.
    for (const auto& [name, index] : {std::pair{"snd_tone", kSndTone}, std::pair{"snd_muted", kSndMuted}})
    {
        GameDataSound sound;
        sound.name = std::string(name);
        sound.kind = kSoundKind;
        sound.audioIndex = index;
        sounds.push_back(sound);
    }
    writer.SetSounds(sounds);
    writer.SetAudioGroups({GameDataAudioGroup{std::string("audiogroup_default")}});
    // Entry 0 is the audible 440 Hz tone and entry 1 the 660 Hz one. The different pitches let the
    // test look for each separately in one capture.
    writer.SetAudio({Tone(kToneHz, toneRate), Tone(kMutedToneHz, toneRate)});
}

void AddScripts(CGameDataWriter& writer)
{
    GameDataScripts scripts;
    for (const char* name : kScripts)
    {
        GameDataScript script;
        script.name = std::string(name);
        script.code = GameDataCodeRef::Unit(std::string("vls_Script_") + name);
        scripts.push_back(script);
    }
    writer.SetScripts(scripts);
}

void AddSprites(CGameDataWriter& writer)
{
    writer.AddTexturePage({0, 0, PagePng()});
    // The names follow the order of the blocks in PagePng, with entry i at x = i * 4: "yellow"
    // starts at 8. The sprites' frames refer to these names.
    const char* const entries[] = {"red", "blue", "yellow", "green"};
    for (int i = 0; i < 4; ++i)
        writer.AddTexturePageEntry(TestGame_PageEntry(entries[i], int16_t(i * kBlock), 0, kBlock, kBlock));
    writer.SetSprites({Block("spr_red", {"red"}), FlipSprite(), Block("spr_green", {"green"}), TimedSprite()});
}

} // namespace

std::vector<uint8_t> GameImage(int32_t toneRate)
{
    GameDataHeader header = TestGame_Header(kWindowWidth, kWindowHeight, {0});
    header.gameSpeed = float(kGameSpeed);
    GameDataOptions options;
    // The flag is added to the options' default flags and does not replace them.
    options.flags |= kGameDataOptionNewAudio;
    CGameDataWriter writer = TestGame_Writer(header, kUnits, options);
    AddScripts(writer);
    AddSprites(writer);
    AddSounds(writer, toneRate);
    writer.SetObjects({Conductor()});
    writer.SetSequences(Sequences());
    writer.SetRooms({TheRoom()});
    return writer.Build();
}

} // namespace sequencesgame
