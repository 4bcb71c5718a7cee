// The per-step animation of layers: scrolling, image indices of background
// and sprite elements (per frame and per second, wrapping both ways),
// sprites that play as sequences through the sequence hooks, tilemap frames
// from the tileset's frame time, the stop at a deactivated instance, the
// frame counts used for wrapping, and the step hook.
#include "Files/Room/LayerDraw.h"

#include "Files/Background/Background.h"
#include "Files/Room/Room.h"
#include "Files/Run/Step.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"
#include "tests/Files/Room/LayerTestSupport.h"
#include "tools/gamedata/GameDataWriter.h"

#include "support/GameDataChunkAt.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One step lasts 1/60 s, so a speed given per second moves by a sixtieth of itself.
constexpr double kFps = 60.0;

// Gives each test a sprite with four frames and a layer at depth 0, on top of the room from the
// base fixture. Step runs the animation pass directly, so no game loop is involved.
class LayerAnimateTest : public LayerTest
{
  protected:
    void SetUp() override
    {
        LayerTest::SetUp();
        // The timer, the services and the sprite table are global, so they are set here and reset
        // in TearDown. The base fixture goes first because the layer below is created in m_room.
        FrameTimer_Init(&g_GameTimer, kFps);
        LayerDraw_SetServices(nullptr);
        Sprite_Init();
        m_fourFrames = Sprite_AddEmpty();
        // The sprite has no images; the count alone is enough for the wrapping.
        Sprite_Get(m_fourFrames)->frameCount = 4;
        m_layer = RoomLayers_CreateLayer(&m_room, 0, "animated");
    }

    void TearDown() override
    {
        // Must run before Sprite_Init, which would otherwise reset a table whose sequence pointers
        // refer to plain integers. A slot may be empty, hence the null check.
        for (int32_t i = 0; i < Sprite_Count(); ++i)
        {
            if (CSprite* sprite = Sprite_Get(i))
                sprite->sequence = nullptr; // the tests' stand-ins are not sequences
        }
        Sprite_Init();
        Background_Clear();
        // The backgrounds loaded from the image are cleared before the reference to it is dropped.
        g_GameDataImage = {nullptr, 0};
        LayerDraw_SetServices(nullptr);
        FrameTimer_Init(&g_GameTimer, 0);
        LayerTest::TearDown();
    }

    // The fields are filled in before the element joins the layer. The returned pointer stays
    // usable until the element is removed or the room is torn down.
    SpriteElement* AddSprite(float index, float speed, int32_t speedType)
    {
        SpriteElement* element = RoomLayers_NewSpriteElement();
        element->sprite = m_fourFrames;
        element->imageIndex = index;
        element->imageSpeed = speed;
        element->speedType = speedType;
        RoomLayers_AddElement(&m_room, m_layer, element, true);
        return element;
    }

    // One tileset "tiles" (its tileset members set by the test), loaded
    // from writer-built data.
    CBackgroundImage* LoadTileset()
    {
        // Builds the smallest image the background loader accepts here: a page, one 16 x 16 entry
        // and a background tied to that entry by the name "tiles". Returns null when loading
        // fails, so callers assert on it.
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, {}});
        GameDataTexturePageEntry entry;
        entry.name = "tiles";
        entry.width = entry.drawnWidth = entry.frameWidth = 16;
        entry.height = entry.drawnHeight = entry.frameHeight = 16;
        writer.AddTexturePageEntry(entry);
        GameDataBackground background;
        background.name = "tiles";
        background.entry = "tiles";
        writer.SetBackgrounds({background});
        m_image = writer.Build();
        // The global points into m_image, which is a member so that it outlives this function; a
        // local vector would leave the global dangling.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        if (!Background_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("BGND"))))
            return nullptr;
        return Background_Get(0);
    }

    void Step(int32_t steps = 1)
    {
        for (int32_t i = 0; i < steps; ++i)
            RoomLayers_AnimateElements(&m_room);
    }

    int32_t m_fourFrames = -1;
    CLayerRecord* m_layer = nullptr;
    std::vector<uint8_t> m_image;
};

// Two steps add each speed twice: 10 + 2 x 2.5 = 15 and 0 + 2 x -1 = -2. A new layer has no speed
// and stays put.
TEST_F(LayerAnimateTest, LayersScrollByTheirSpeedsEveryStep)
{
    m_layer->xOffset = 10.0f;
    m_layer->hSpeed = 2.5f;
    m_layer->vSpeed = -1.0f;
    CLayerRecord* still = RoomLayers_CreateLayer(&m_room, 100, "still");
    Step(2);
    EXPECT_FLOAT_EQ(m_layer->xOffset, 15.0f);
    EXPECT_FLOAT_EQ(m_layer->yOffset, -2.0f);
    EXPECT_FLOAT_EQ(still->xOffset, 0.0f);
    EXPECT_FLOAT_EQ(still->yOffset, 0.0f);
}

// Runs each case on a sprite element and on a background element, since both must follow the same
// rule. With four frames, 3.5 + 3 x 15 / 60 = 4.25 wraps to 0.25, 3 + 1.5 = 4.5 wraps to 0.5, and
// 0 - 1 wraps to 3.
TEST_F(LayerAnimateTest, ImageIndicesAdvanceByTheirSpeedAndWrapIntoTheFrameCount)
{
    const struct
    {
        const char* what;
        float start;
        float speed;
        int32_t speedType;
        double fps;
        int32_t steps;
        float expected;
    } cases[] = {
        {"15 per second at 60 fps: a quarter frame per step", 0.0f, 15.0f, 0, 60.0, 1, 0.25f},
        {"past the last frame wraps to the first", 3.5f, 15.0f, 0, 60.0, 3, 0.25f},
        {"per frame", 3.0f, 1.5f, kLayerSpeedPerFrame, 60.0, 1, 0.5f},
        {"backwards below 0 wraps to the end", 0.0f, -1.0f, kLayerSpeedPerFrame, 60.0, 1, 3.0f},
    };
    for (const auto& c : cases)
    {
        FrameTimer_Init(&g_GameTimer, c.fps);
        SpriteElement* sprite = AddSprite(c.start, c.speed, c.speedType);
        BackgroundElement* background = RoomLayers_NewBackgroundElement();
        // The element needs its own data block before its fields can be set; zeroing gives the
        // fields not set here a defined value.
        background->data = static_cast<BackgroundLayerData*>(ZK_ALLOC_ZEROED(sizeof(BackgroundLayerData)));
        RoomLayers_AddElement(&m_room, m_layer, background, true);
        background->data->sprite = m_fourFrames;
        background->data->imageIndex = c.start;
        background->data->imageSpeed = c.speed;
        background->data->speedType = c.speedType;
        Step(c.steps);
        EXPECT_FLOAT_EQ(sprite->imageIndex, c.expected) << c.what;
        EXPECT_FLOAT_EQ(background->data->imageIndex, c.expected) << c.what;
        // Both are taken out again, so the next case steps its own pair and nothing left over.
        RoomLayers_RemoveElement(&m_room, m_layer, sprite, false);
        RoomLayers_RemoveElement(&m_room, m_layer, background, false);
    }
}

TEST_F(LayerAnimateTest, TilemapFramesFollowTheTilesetFrameTime)
{
    CBackgroundImage* tileset = LoadTileset();
    ASSERT_NE(tileset, nullptr);
    tileset->framesPerTile = 4;
    // The frame time is in microseconds: 100000 is a tenth of a second, so a step at 60 fps moves
    // the frame by 10 / 60 = 1/6.
    tileset->frameTime = 100000; // ten frames a second
    TilemapElement* tilemap = RoomLayers_NewTilemapElement();
    tilemap->tileset = 0;
    RoomLayers_AddElement(&m_room, m_layer, tilemap, true);

    Step();
    EXPECT_NEAR(tilemap->frame, 1.0f / 6.0f, 1e-5f);
    Step(24); // four frames take 24 steps at 60 fps
    // After 25 steps in all the frame has passed 4 once and is back at 1/6. The tolerance is wider
    // than above because 25 float additions accumulate rounding.
    EXPECT_NEAR(tilemap->frame, 1.0f / 6.0f, 1e-4f);

    const struct
    {
        const char* what;
        int64_t frameTime;
        int32_t framesPerTile;
        double fps;
    } stopped[] = {
        {"frame time 0", 0, 4, 60.0},
        {"no frames per tile", 100000, 0, 60.0},
    };
    for (const auto& c : stopped)
    {
        tileset->frameTime = c.frameTime;
        tileset->framesPerTile = c.framesPerTile;
        FrameTimer_Init(&g_GameTimer, c.fps);
        // Starts at 2 so that the expected 0 shows a reset; a frame merely left alone would stay
        // at 2.
        tilemap->frame = 2.0f;
        Step();
        EXPECT_EQ(tilemap->frame, 0.0f) << c.what;
    }

    tilemap->tileset = 7; // no such tileset: left alone
    tilemap->frame = 2.0f;
    Step();
    // Unlike a tileset that does not animate, a missing one does not reset the frame.
    EXPECT_EQ(tilemap->frame, 2.0f);
}

// The pass over a layer stops at the first deactivated instance. The test therefore needs the
// order sprite, deactivated instance, sprite, plus a second layer to show that the stop does not
// spread.
TEST_F(LayerAnimateTest, ADeactivatedInstanceHoldsBackTheRestOfItsLayerOnly)
{
    CInstance* instance = Make(100001, 0.0f);
    RoomLayers_AddInstanceToLayer(&m_room, m_layer, instance);
    SpriteElement* before = AddSprite(0.0f, 1.0f, kLayerSpeedPerFrame);
    instance->instanceFlags |= kInstanceFlagDeactivated;
    // Moves the instance behind the first sprite, so that sprite is still reached.
    RoomLayers_MoveDeactivatedToEnd(m_layer);
    SpriteElement* after = RoomLayers_NewSpriteElement();
    after->id = RoomLayers_NewElementId(&m_room);
    after->sprite = m_fourFrames;
    after->speedType = kLayerSpeedPerFrame;
    // Linked directly with an id drawn by hand, to place the sprite behind the deactivated
    // instance. Its speed is not set, so the later step of 1 relies on the default of a new
    // element.
    RoomLayers_LinkElement(&m_room, m_layer, after, true);
    CLayerRecord* other = RoomLayers_CreateLayer(&m_room, 10, "other");
    SpriteElement* elsewhere = RoomLayers_NewSpriteElement();
    elsewhere->sprite = m_fourFrames;
    elsewhere->speedType = kLayerSpeedPerFrame;
    RoomLayers_AddElement(&m_room, other, elsewhere, true);
    // Confirms the order the test depends on before anything is stepped.
    ASSERT_EQ(m_layer->elements.first, before);
    ASSERT_EQ(m_layer->elements.last, after);

    Step();
    EXPECT_EQ(before->imageIndex, 1.0f);
    EXPECT_EQ(after->imageIndex, 0.0f);
    EXPECT_EQ(elsewhere->imageIndex, 1.0f);

    // The flag is looked at anew in each pass: once it is cleared the sprite behind the instance
    // moves, without any relinking.
    instance->instanceFlags &= ~kInstanceFlagDeactivated;
    Step();
    EXPECT_EQ(after->imageIndex, 1.0f);
}

// What the sequence hooks saw and answer.
struct SequenceCalls
{
    int wraps = 0;
    float wrappedFrom = 0.0f;
    float keyAskedAt = 0.0f;
    float messagesFrom = 0.0f;
    float messagesTo = 0.0f;
    float messagesFps = 0.0f;
    float messagesScale = 0.0f;
    float messagesDirection = 0.0f;
    int32_t messagesOwner = 0;
};
// Global because the hooks are lambdas without captures and have no other place to record to. The
// test resets it before installing them.
SequenceCalls g_calls;

// A sprite whose record has a sequence moves its head position instead of its image index, by
// record speed x direction x element speed. The hooks then wrap the head, choose the image and
// collect the messages passed on the way.
TEST_F(LayerAnimateTest, ASpriteThatPlaysAsASequenceMovesItsHeadThroughTheSequence)
{
    CSprite* record = Sprite_Get(m_fourFrames);
    // Only the address matters: it makes the record look like it has a sequence, and the hooks
    // below never read through it.
    static int standIn = 0;
    record->sequence = reinterpret_cast<CSequence*>(&standIn);
    record->playbackSpeed = 30.0f; // per second
    record->playbackSpeedType = 0;
    SpriteElement* sprite = AddSprite(0.0f, 2.0f, 0);
    sprite->headPosition = 4.0f;
    sprite->headDirection = -1.0f;

    // Without the sequence operations only the head moves.
    Step();
    EXPECT_FLOAT_EQ(sprite->headPosition, 3.0f); // 30 / 60 x -1 x 2
    // The element's speed of 2 scales the head's movement and does not advance the image index
    // itself.
    EXPECT_EQ(sprite->imageIndex, 0.0f);

    g_calls = SequenceCalls{};
    LayerDrawServices services = {};
    // Receives the head after it moved and may change both head and direction. The values 9 and 1
    // lie off the normal path, so later checks can tell whether they were taken over.
    services.wrapHeadPosition = [](CSequence*, float* head, float* direction)
    {
        ++g_calls.wraps;
        g_calls.wrappedFrom = *head;
        *head = 9.0f;
        *direction = 1.0f;
    };
    // Asked with the head after wrapping; its answer becomes the image index when it reports
    // sprite frames.
    services.spriteFramesKeyAt = [](CSequence*, float head, bool* isSpriteFrames)
    {
        g_calls.keyAskedAt = head;
        *isSpriteFrames = true;
        return int32_t(3);
    };
    services.collectMessageEvents =
        [](CSequence*, int32_t owner, float fps, float scale, float direction, float from, float to)
    {
        g_calls.messagesOwner = owner;
        g_calls.messagesFps = fps;
        g_calls.messagesScale = scale;
        g_calls.messagesDirection = direction;
        g_calls.messagesFrom = from;
        g_calls.messagesTo = to;
    };
    LayerDraw_SetServices(&services);
    // The head goes from 3 to 2, the wrap hook turns that into 9 with direction 1, and the key is
    // asked for at 9. Messages then cover 3, the head before the step, to 9, with the direction as
    // it is after the wrap.
    Step();
    EXPECT_EQ(g_calls.wraps, 1);
    EXPECT_FLOAT_EQ(g_calls.wrappedFrom, 2.0f);
    EXPECT_FLOAT_EQ(sprite->headPosition, 9.0f);
    EXPECT_FLOAT_EQ(sprite->headDirection, 1.0f);
    EXPECT_FLOAT_EQ(g_calls.keyAskedAt, 9.0f);
    EXPECT_EQ(sprite->imageIndex, 3.0f);
    EXPECT_EQ(g_calls.messagesOwner, sprite->id);
    EXPECT_FLOAT_EQ(g_calls.messagesFps, 60.0f);
    EXPECT_FLOAT_EQ(g_calls.messagesScale, 2.0f);
    EXPECT_FLOAT_EQ(g_calls.messagesDirection, 1.0f);
    EXPECT_FLOAT_EQ(g_calls.messagesFrom, 3.0f);
    EXPECT_FLOAT_EQ(g_calls.messagesTo, 9.0f);

    // Per game frame the sprite's speed is not divided by the frame rate; a
    // first track that holds no sprite frames leaves the image index.
    services.spriteFramesKeyAt = [](CSequence*, float, bool* isSpriteFrames)
    {
        *isSpriteFrames = false;
        return int32_t(-1);
    };
    // Without a wrap hook the head simply keeps the position it moved to.
    services.wrapHeadPosition = nullptr;
    LayerDraw_SetServices(&services);
    record->playbackSpeedType = kLayerSpeedPerFrame;
    record->playbackSpeed = 0.5f;
    Step();
    EXPECT_FLOAT_EQ(sprite->headPosition, 10.0f); // 9 + 0.5 x 1 x 2
    EXPECT_EQ(sprite->imageIndex, 3.0f);
}

// Unknown sprite indices count 0 frames. A skeleton sprite counts 1 unless it has skeleton data
// and a service that can report the length of its first animation.
TEST_F(LayerAnimateTest, FrameCountsUsedForWrapping)
{
    const int32_t skeleton = Sprite_AddEmpty();
    Sprite_Get(skeleton)->spriteType = kSpriteTypeSkeleton;
    EXPECT_EQ(LayerElement_SpriteFrameCount(-1), 0);
    EXPECT_EQ(LayerElement_SpriteFrameCount(99), 0);
    EXPECT_EQ(LayerElement_SpriteFrameCount(m_fourFrames), 4);
    EXPECT_EQ(LayerElement_SpriteFrameCount(skeleton), 1); // no skeleton data

    static int standIn = 0;
    Sprite_Get(skeleton)->skeleton = reinterpret_cast<CSkeletonResource*>(&standIn);
    EXPECT_EQ(LayerElement_SpriteFrameCount(skeleton), 1); // nobody to ask
    LayerDrawServices services = {};
    services.skeletonFirstAnimationFrames = [](CSprite*) { return int32_t(12); };
    LayerDraw_SetServices(&services);
    EXPECT_EQ(LayerElement_SpriteFrameCount(skeleton), 12);
    // Cleared by the test itself because TearDown resets sequence pointers and not this one.
    Sprite_Get(skeleton)->skeleton = nullptr;
}

// Uses a room of its own, since the step hook takes a whole room record and not just its layers.
TEST_F(LayerAnimateTest, TheStepsLayerPhaseAnimatesTheRoomWhileTheLayerSystemIsOn)
{
    CRoomRecord room;
    CLayerRecord* layer = RoomLayers_CreateLayer(&room.layers, 0, nullptr);
    layer->hSpeed = 3.0f;
    LayerDraw_AdvanceRoomLayers(&room);
    EXPECT_EQ(layer->xOffset, 3.0f);
    // With the layer system off the hook leaves the offset at 3, where another step would have
    // made it 6.
    RoomLayers_ForceLayerSystem(0);
    LayerDraw_AdvanceRoomLayers(&room);
    EXPECT_EQ(layer->xOffset, 3.0f);
    // The switch is global, so it is turned on again for later tests. It also means that the call
    // below gets past the switch and has to cope with the null room itself.
    RoomLayers_ForceLayerSystem(1);
    LayerDraw_AdvanceRoomLayers(nullptr);
}

} // namespace
