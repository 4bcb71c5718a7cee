// Sequence playback benchmark: 1,000 sequence elements on one layer of a
// room, each playing a sequence of its own made of a graphic track (one key
// showing a 32 x 32 sprite over the whole sequence) with a position track
// under it: 100 keys of length 1 at frames 0, 16, 32, ..., 1584, linear
// between keys, the positions from a fixed-seed generator over the window.
// The sequences loop over 1,600 frames at one sequence frame per game frame,
// so every step moves every sprite. After a warm-up, N frames are timed:
// "step" is the sequences phase of the step (StepRoomSequences on the room:
// head advance, loop, track evaluation); "draw" is the whole frame: clear,
// the element walk of the layer, the batch's last flush, glFinish and the
// buffer swap. Prints ms per frame of each, batch flushes (GL draw calls) per
// frame, and the sum of every sprite's evaluated x and y after the last
// step, which the peer reproduces from the same keys.
//
// Runs on $DISPLAY, or on a private Xvfb it starts when DISPLAY is unset.
// Usage: sequence_bench [frames]
// The peer side is tools/bench/peers/love-sequences.
#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchObjectModel.h"
#include "BenchWindow.h"
#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/Layer.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceBase.h"
#include "Files/TimeLine/SequenceEvalNode.h"
#include "Files/TimeLine/SequenceEvaluate.h"
#include "Files/TimeLine/SequenceKeyData.h"
#include "Files/TimeLine/SequenceKeyframe.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceParameterTrack.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "Linux/X11Window.h"

namespace
{

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kDefaultFrames = 300;
constexpr int kWarmUpFrames = 10;
constexpr uint32_t kClearColour = 0xFF000000u; // 0xAABBGGRR

// The elements and their sequences.
constexpr int32_t kElementCount = 1000;
constexpr int32_t kPositionKeys = 100;
// A power of two, so that every position between two keys at a whole head
// is exact in float as in double (the peer's numbers).
constexpr float kKeySpacing = 16.0f;
constexpr float kKeyLength = 1.0f;
constexpr float kSequenceLength = kKeySpacing * kPositionKeys;
constexpr float kPlaybackSpeed = 1.0f; // sequence frames per game frame

// The sprite: 32 x 32, origin at its centre, opaque, two colours in 4 x 4
// squares.
constexpr int32_t kSpriteSize = 32;
constexpr int32_t kSpriteOrigin = kSpriteSize / 2;
constexpr int32_t kCheckerCell = 4;
constexpr uint32_t kSpriteColourA = 0xFF20C0FFu; // 0xAABBGGRR
constexpr uint32_t kSpriteColourB = 0xFFFF6020u;

// Key positions: whole pixels that keep the sprite inside the window.
constexpr uint32_t kSeed = 20261216u;
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;
constexpr int32_t kLcgDropBits = 8;
constexpr uint32_t kRangeX = kWindowWidth - kSpriteSize + 1;
constexpr uint32_t kRangeY = kWindowHeight - kSpriteSize + 1;

struct Result
{
    double stepMilliseconds;
    double drawMilliseconds;
    double flushesPerFrame;
    double positionSum;
    int32_t drawn; // elements whose node holds the sprite
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "sequence_bench: %s\n", what);
    std::exit(1);
}

class Lcg
{
  public:
    uint32_t Next(uint32_t range)
    {
        m_state = m_state * kLcgMultiplier + kLcgIncrement;
        return (m_state >> kLcgDropBits) % range;
    }

  private:
    uint32_t m_state = kSeed;
};

// ---- Object model -----------------------------------------------------------------------

// Sequences are roots while they are in the sequence table (BenchObjectModel.h).
void StartObjectModel()
{
    if (Bench_StartObjectModel() == nullptr)
        Fail("no global object");
}

// ---- Sequences ------------------------------------------------------------------------------

int32_t MakeSprite()
{
    std::vector<uint32_t> pixels(kSpriteSize * kSpriteSize);
    for (int32_t y = 0; y < kSpriteSize; ++y)
        for (int32_t x = 0; x < kSpriteSize; ++x)
            pixels[y * kSpriteSize + x] =
                ((x / kCheckerCell + y / kCheckerCell) % 2 == 0) ? kSpriteColourA : kSpriteColourB;
    const int32_t sprite = Sprite_AddFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), kSpriteSize,
                                                kSpriteSize, 1, false, false, kSpriteOrigin, kSpriteOrigin);
    if (sprite < 0)
        Fail("the sprite could not be made");
    return sprite;
}

KeyChannelMap* Channels(std::initializer_list<CTrackKeyBase*> keys)
{
    KeyChannelMap* map = KeyChannelMap_New();
    if (map == nullptr)
        Fail("out of memory");
    for (CTrackKeyBase* key : keys)
        map->Insert(key->channel, key);
    return map;
}

CRealTrackKey* RealKey(int32_t channel, float value)
{
    auto* key = new CRealTrackKey();
    key->channel = channel;
    key->value = value;
    return key;
}

// A looping sequence: the graphic track showing `sprite` for the whole
// length, its position track with the next kPositionKeys positions of `lcg`.
CSequence* MakeSequence(int32_t sprite, Lcg* lcg)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    if (sequence == nullptr)
        Fail("no sequence slot");
    sequence->length = kSequenceLength;
    sequence->loopmode = kLoopModeLoop;
    sequence->playbackSpeed = kPlaybackSpeed;
    sequence->playbackSpeedType = kSequenceSpeedPerFrame;

    CSequenceBaseTrack* graphic = SequenceTrack_New(kTrackTypeGraphic);
    sequence->AddTrack(graphic);
    auto* show = static_cast<CGraphicTrackKey*>(TrackKey_New(kTrackTypeGraphic));
    show->channel = 0;
    show->spriteIndex = sprite;
    if (!KeyframeStore_AddKeyframe(graphic->GetKeyframeStore(), kTrackTypeGraphic, 0.0f, kSequenceLength, false,
                                   Channels({show})))
        Fail("the graphic key was refused");

    auto* position = static_cast<CSequenceRealTrack*>(SequenceTrack_New(kTrackTypeReal));
    graphic->AddSubTrack(position);
    position->subType = kParamPosition;
    position->interpolation = kInterpolationLinear;
    for (int32_t k = 0; k < kPositionKeys; ++k)
    {
        const auto x = static_cast<float>(lcg->Next(kRangeX));
        const auto y = static_cast<float>(lcg->Next(kRangeY));
        if (!KeyframeStore_AddKeyframe(position->keyframeStore, kTrackTypeReal, kKeySpacing * static_cast<float>(k),
                                       kKeyLength, false, Channels({RealKey(0, x), RealKey(1, y)})))
            Fail("a position key was refused");
    }
    return sequence;
}

// The room: one layer holding an element per sequence, each with its
// instance made as the layer system's service makes one (the sequence, the
// element's head and speed), minus the Create event, which has no script
// here.
CLayerRecord* MakeRoom(CRoomLayers* room, int32_t sprite)
{
    RoomLayers_InitPools();
    if (!RoomLayers_InitState(room))
        Fail("no room state");
    CLayerRecord* layer = RoomLayers_CreateLayer(room, 0, "Sequences");
    if (layer == nullptr)
        Fail("no layer");
    Lcg lcg;
    for (int32_t i = 0; i < kElementCount; ++i)
    {
        CSequence* sequence = MakeSequence(sprite, &lcg);
        SequenceElement* element = RoomLayers_NewSequenceElement();
        element->sequence = sequence->id;
        if (RoomLayers_AddElement(room, layer, element, false) < 0)
            Fail("the element was refused");
        CSequenceInstance* instance = g_SequenceManager.NewInstance();
        if (instance == nullptr)
            Fail("no instance slot");
        instance->sequence = sequence->id;
        instance->headPosition = element->headPosition;
        instance->lastHeadPosition = element->headPosition;
        instance->speedScale = element->speedScale;
        instance->elementID = element->id;
        element->sequenceInstance = instance->id;
        RoomLayers_AddSequenceElement(room, element->id);
    }
    return layer;
}

// ---- Frames -----------------------------------------------------------------------------------

// Draws the layer as a frame (the room's layer walk over one layer) and
// returns the batch flushes of the frame.
int DrawFrame(CLayerRecord* layer)
{
    Start_Frame();
    Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
    Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
    Draw_Clear(kClearColour);
    const GfxRect bounds = Gfx_GetViewBounds();
    for (LayerElement* element = layer->elements.first; element != nullptr; element = element->next)
        LayerElement_Draw(bounds, layer, element);
    End_Frame(true);
    glFinish();
    glXSwapBuffers(g_X11Window.pDisplay, g_X11Window.window);
    // Cleared at frame begin; End_Frame's own flush is counted.
    return g_VertexBatchFlushCount;
}

// The sum of x + y over the evaluated graphic nodes, and how many hold the
// sprite.
void SumPositions(int32_t sprite, Result* result)
{
    result->positionSum = 0.0;
    result->drawn = 0;
    for (int32_t id = 0; id < g_SequenceManager.instanceCapacity; ++id)
    {
        const CSequenceInstance* instance = g_SequenceManager.GetInstance(id);
        const TrackEvalNode* node = instance != nullptr ? instance->activeTracks : nullptr;
        if (node == nullptr)
            continue;
        result->positionSum += static_cast<double>(node->posx) + static_cast<double>(node->posy);
        if (node->asset1.index == sprite)
            ++result->drawn;
    }
}

Result Measure(CRoomLayers* room, CLayerRecord* layer, int32_t sprite, int frames)
{
    for (int i = 0; i < kWarmUpFrames; ++i)
    {
        g_SequenceManager.StepRoomSequences(room);
        DrawFrame(layer);
    }
    int64_t stepTime = 0, drawTime = 0, flushes = 0;
    for (int i = 0; i < frames; ++i)
    {
        const int64_t start = Timing_Time();
        g_SequenceManager.StepRoomSequences(room);
        const int64_t stepped = Timing_Time();
        flushes += DrawFrame(layer);
        const int64_t drawn = Timing_Time();
        stepTime += stepped - start;
        drawTime += drawn - stepped;
    }
    const double perFrame = 1000.0 * frames;
    Result result{double(stepTime) / perFrame, double(drawTime) / perFrame, double(flushes) / frames, 0.0, 0};
    SumPositions(sprite, &result);
    return result;
}

int Run(int frames)
{
    StartObjectModel();
    Wire_LayerDrawServices();
    Wire_SequenceEvalServices();
    Sprite_Init();
    const int32_t sprite = MakeSprite();
    CRoomLayers room{};
    CLayerRecord* layer = MakeRoom(&room, sprite);
    printf("%dx%d window; %d sequence elements, each a graphic track of a %dx%d sprite and a %d-key position "
           "track (keys %g frames apart, linear, looping over %g frames at 1 frame a step); %d frames after %d "
           "warm-up frames\n",
           kWindowWidth, kWindowHeight, kElementCount, kSpriteSize, kSpriteSize, kPositionKeys, double(kKeySpacing),
           double(kSequenceLength), frames, kWarmUpFrames);
    printf("%-10s %14s %14s %16s %16s %10s\n", "elements", "step ms", "draw ms", "draw calls/frame", "sum of x+y",
           "drawn");
    const Result r = Measure(&room, layer, sprite, frames);
    printf("%-10d %14.3f %14.3f %16.1f %16.2f %10d\n", kElementCount, r.stepMilliseconds, r.drawMilliseconds,
           r.flushesPerFrame, r.positionSum, r.drawn);
    RoomLayers_TermState(&room);
    RoomLayers_FreePools();
    Sequences_FreeAll();
    Sprite_DeleteAll();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = BenchWindow_Frames(argc, argv, kDefaultFrames);
    return BenchWindow_Run(kWindowWidth, kWindowHeight, [frames] { return Run(frames); });
}
