// Sequence elements drawn into a real window from their evaluated node tree:
// the element transform and the sequence origin, the frame a graphic track
// shows, hidden and disabled tracks, the instances of instance tracks, clip
// masks (nested ones included), a sequence nested in itself, and a sprite
// timed by its own sequence inside a sequence that does not move.
#include "Files/Room/LayerDrawSequence.h"

#include "tests/Files/Graphics/TextTestFont.h"
#include "tests/Files/TimeLine/SequenceEvaluateTestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Graphics/DrawPrimitives.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/TexturedQuads.h"
#include "Files/Graphics_API/CommonOpenGL/Matrices.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/LayerDraw.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Matrix.h"
#include "Files/Support/Support.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

// After the writer: the X11 headers define None.
#include "support/GameDataChunkAt.h"
#include "support/GraphicsWindow.h"

namespace
{

using seqtest::EvaluateTest;

constexpr int kDisplayWidth = 640;
constexpr int kDisplayHeight = 480;
// SetUp gives the viewport and the 2D view this same size, so one room unit covers one pixel and
// the tests can read a sprite back at its own coordinates.
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;

constexpr uint32_t kRed = 0xFF0000FFu; // 0xAABBGGRR
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// The 16 x 4 page: four 4 x 4 squares, red, green, blue and white.
constexpr int kPageWidth = 16;
constexpr int kPageHeight = 4;
constexpr int kSquare = 4;

// x / kSquare picks the square: columns 0 to 3 are red and 12 to 15 white. The page entries made
// in Load() start at 0, 4, 8 and 12 and have to agree with this layout.
std::vector<uint32_t> PagePixels()
{
    const uint32_t squares[] = {kRed, kGreen, kBlue, kWhite};
    std::vector<uint32_t> page(kPageWidth * kPageHeight);
    for (int y = 0; y < kPageHeight; ++y)
    {
        for (int x = 0; x < kPageWidth; ++x)
            page[size_t(y * kPageWidth + x)] = squares[x / kSquare];
    }
    return page;
}

uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

// Colours are compared as eight hex digits, so a failure prints them in the layout of the
// constants above instead of as decimal numbers.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class LayerDrawSequenceTest : public EvaluateTest
{
  protected:
    // One window serves all the tests of a suite, so what a test changes in the graphics state
    // would reach the next one if SetUp did not set it again. The fixtures derived from this one
    // inherit the function, and each of their suites starts a window of its own.
    static void SetUpTestSuite()
    {
        s_window = new TestGraphicsWindow();
        s_window->Start(kDisplayWidth, kDisplayHeight, kWindowWidth, kWindowHeight);
    }

    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        EvaluateTest::SetUp();
        // A failed assertion here ends SetUp early, but GoogleTest still calls TearDown. That is
        // why TearDown asks whether the window started, whether a page texture was found and
        // whether each sprite exists.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        TexturedQuads_SetServices(nullptr);
        Sprite_SetServices(nullptr);
        LayerDraw_SetServices(nullptr);
        ClipStack_Reset();
        g_SpriteNoCull = 0;
        TPE_ResetTable();
        Sprite_Init();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Matrix identity;
        Matrix_BuildIdentity(&identity);
        Gfx_SetMatrix(kMatrixWorld, &identity);
        Gfx_SetDepth(0);
        // An ASSERT inside Load() leaves only Load(). The wrapper carries the failure out, so that
        // no frame is started without the sprites.
        ASSERT_NO_FATAL_FAILURE(Load());
        ASSERT_TRUE(Start_Frame());
        Draw_Clear(kBlack);
        VertexBatch_Flush();
    }

    void TearDown() override
    {
        VertexBatch_Reset();
        if (s_window->Started())
            End_Frame(false);
        // A test may hang a sequence from NewSequence on a sprite. Such a sequence does not come
        // from the sprite data, so the link is cut before Sprite_Init clears the table.
        for (int32_t index : {m_duo, m_blue, m_white})
        {
            if (CSprite* sprite = Sprite_Get(index))
                sprite->sequence = nullptr;
        }
        Sprite_Init();
        if (m_pageTexture >= 0)
            Texture_Delete(m_pageTexture);
        GameData_FreeTextures();
        // The global points into m_image, which is destroyed with the fixture, so it must not keep
        // that address.
        g_GameDataImage = {nullptr, 0};
        TPE_ResetTable();
        ClipStack_Reset();
        LayerDraw_SetServices(nullptr);
        EvaluateTest::TearDown();
    }

    // The drawn size equals the frame size, so nothing is trimmed from the square: it fills its
    // frame from corner to corner, and the pixel checks can count on the exact edges.
    static GameDataTexturePageEntry Entry(const char* name, int16_t x)
    {
        GameDataTexturePageEntry entry;
        entry.name = name;
        entry.x = x;
        entry.y = 0;
        entry.width = entry.drawnWidth = entry.frameWidth = kSquare;
        entry.height = entry.drawnHeight = entry.frameHeight = kSquare;
        return entry;
    }

    static GameDataSprite Square(const char* name, std::vector<std::string> frames)
    {
        GameDataSprite sprite;
        sprite.name = name;
        sprite.width = sprite.height = kSquare;
        // The box holds its last column and row, not the ones after them, so a square of 4 ends at
        // 3.
        sprite.bboxRight = sprite.bboxBottom = kSquare - 1;
        sprite.frames = std::move(frames);
        return sprite;
    }

    // The sprites "duo" (frames red, green), "blue" and "white".
    void Load()
    {
        // The sprites are written as game data and read back through the loaders, so the drawing
        // works on sprites, page entries and textures built in the same way as loaded ones.
        const std::vector<uint32_t> pixels = PagePixels();
        std::vector<uint8_t> png;
        ASSERT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kPageHeight, &png));
        CGameDataWriter writer;
        writer.SetHeader(GameDataHeader());
        writer.AddTexturePage({0, 0, png});
        writer.AddTexturePageEntry(Entry("red", 0));
        writer.AddTexturePageEntry(Entry("green", 4));
        writer.AddTexturePageEntry(Entry("blue", 8));
        writer.AddTexturePageEntry(Entry("white", 12));
        writer.SetSprites({Square("duo", {"red", "green"}), Square("blue", {"blue"}), Square("white", {"white"})});
        m_image = writer.Build();
        // Only the address and size are stored, which is why the bytes live in a member that lasts
        // as long as the test and not in a local.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};

        Wire_GameDataTextureServices();
        GameData_RememberTexturePageEntries(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TPAG")));
        // The result is kept and asserted after the services are cleared. Asserting at once would
        // leave the texture services set when loading fails. The sprites are loaded last, after
        // the entries and the texture that their frames refer to.
        const bool pages = GameData_LoadTextures(TestGameData_ChunkAt(m_image, writer.ChunkOffset("TXTR")));
        GameData_SetTextureServices(nullptr);
        ASSERT_TRUE(pages);
        ASSERT_TRUE(Sprite_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("SPRT"))));
        m_duo = Sprite_Lookup("duo");
        m_blue = Sprite_Lookup("blue");
        m_white = Sprite_Lookup("white");
        ASSERT_GE(m_duo, 0);
        ASSERT_GE(m_blue, 0);
        ASSERT_GE(m_white, 0);
        ASSERT_NE(Sprite_Get(m_duo)->frames, nullptr);
        ASSERT_NE(Sprite_Get(m_duo)->frames[0], nullptr);
        // The four entries lie on one page, so the texture id of any frame will do. It is
        // remembered here because TearDown clears the sprites before it deletes the texture.
        m_pageTexture = Sprite_Get(m_duo)->frames[0]->texturePage;
    }

    static void AddSpriteKey(CSequenceBaseTrack* graphic, float frame, float length, int32_t sprite)
    {
        auto* data = static_cast<CGraphicTrackKey*>(TrackKey_New(kTrackTypeGraphic));
        data->spriteIndex = sprite;
        AddKey(graphic, frame, length, data);
    }

    // A graphic track showing `sprite` from frame 0 to 60 at (x, y).
    static CSequenceBaseTrack* AddGraphic(CSequence* sequence, int32_t sprite, float x, float y)
    {
        // A track added later stands earlier in the sequence's list and is drawn earlier, so the
        // first one added ends up on top. Several tests below depend on this order.
        CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
        AddSpriteKey(graphic, 0.0f, 60.0f, sprite);
        AddReal(graphic, kParamPosition, {{0.0f, 60.0f, {x, y}}});
        return graphic;
    }

    static SequenceElement Element(float x, float y)
    {
        // Value initialisation leaves the scales, the colour and the alpha at zero, which would
        // hide the sequence, so they are set to neutral values. The sequence instance stays -1
        // until DrawAt fills it in.
        SequenceElement element{};
        element.kind = kLayerElementSequence;
        element.sequence = -1;
        element.sequenceInstance = -1;
        element.speedScale = 1.0f;
        element.xScale = element.yScale = 1.0f;
        element.colour = 0xFFFFFFFFu;
        element.alpha = 1.0f;
        element.x = x;
        element.y = y;
        return element;
    }

    // Evaluates the sequence at `head` and draws it on an element at (x, y).
    void DrawAt(CSequence* sequence, float head, float previousHead, SequenceElement element)
    {
        // The evaluation comes first because it also provides m_instance when there is none yet,
        // and it builds the nodes that the drawing walks. The two heads are then written to the
        // instance, where the drawing finds the time to show.
        Evaluate(sequence, head, previousHead, true);
        m_instance->headPosition = head;
        m_instance->lastHeadPosition = previousHead;
        element.sequenceInstance = m_instance->id;
        CLayerRecord layer{};
        layer.visible = 1;
        SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element);
        // Sprites are collected in a batch, so without this flush the pixels read afterwards would
        // not hold them yet.
        VertexBatch_Flush();
    }

    void Clear()
    {
        Draw_Clear(kBlack);
        VertexBatch_Flush();
    }

    static bool WorldIsIdentity()
    {
        Matrix world;
        Matrix identity;
        Gfx_GetMatrix(kMatrixWorld, &world);
        Matrix_BuildIdentity(&identity);
        // The comparison allows no tolerance. Drawing has to put back the saved matrix itself;
        // undoing a transform by calculation could leave rounding errors and fail here.
        return std::equal(world.m, world.m + kMatrixElements, identity.m);
    }

    std::vector<uint8_t> m_image;
    int32_t m_pageTexture = -1;
    int32_t m_duo = -1;
    int32_t m_blue = -1;
    int32_t m_white = -1;

    static inline TestGraphicsWindow* s_window = nullptr;
};

// ---- Element transform and origin -------------------------------------------------------

TEST_F(LayerDrawSequenceTest, TheElementPlacesTheSequenceOriginAtItsPosition)
{
    CSequence* sequence = NewSequence();
    // The graphic stands exactly on the origin, so the two cancel out and the top left corner of
    // the square lands on the element's own position. If the origin were ignored, the square would
    // be 32 pixels off in both directions.
    sequence->xorigin = 32.0f;
    sequence->yorigin = 32.0f;
    AddGraphic(sequence, m_blue, 32.0f, 32.0f);
    // At scale 2 the square covers 50 to 57 across and 60 to 67 down. With the quarter turn the
    // corner (4, 0) goes to (0, -4) and (0, 4) goes to (4, 0), so the square stands above y = 40,
    // on rows 36 to 39.
    const struct
    {
        float x, y, scale, angle;
        int left, top, size; // the blue square seen
    } cases[] = {
        {100.0f, 100.0f, 1.0f, 0.0f, 100, 100, 4},
        {0.0f, 0.0f, 1.0f, 0.0f, 0, 0, 4},
        {50.0f, 60.0f, 2.0f, 0.0f, 50, 60, 8},
        {120.0f, 40.0f, 1.0f, 90.0f, 120, 36, 4}, // a quarter turn: (1, 0) goes to (0, -1)
    };
    for (const auto& c : cases)
    {
        Clear();
        SequenceElement element = Element(c.x, c.y);
        element.xScale = element.yScale = c.scale;
        element.angle = c.angle;
        DrawAt(sequence, 5.0f, 4.0f, element);
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(Hex(Pixel(c.left, c.top)), Hex(kBlue)) << where;
        EXPECT_EQ(Hex(Pixel(c.left + c.size - 1, c.top + c.size - 1)), Hex(kBlue)) << where;
        EXPECT_EQ(Hex(Pixel(c.left + c.size, c.top + c.size)), Hex(kBlack)) << where;
        // At x = 0 there is no pixel further left to read.
        if (c.left > 0)
        {
            EXPECT_EQ(Hex(Pixel(c.left - 1, c.top)), Hex(kBlack)) << where;
        }
        // The transform is set for the element alone. If it stayed on the world matrix, it would
        // move whatever is drawn next, and a path left on the stack would give later tracks the
        // wrong key.
        EXPECT_TRUE(WorldIsIdentity()) << where;
        EXPECT_EQ(TrackPathStack_Depth(), 0) << where;
    }
}

TEST_F(LayerDrawSequenceTest, MissingInstanceNodesOrSequenceDrawNothing)
{
    CSequence* sequence = NewSequence();
    AddGraphic(sequence, m_blue, 10.0f, 10.0f);
    CLayerRecord layer{};
    SequenceElement element = Element(0.0f, 0.0f);
    SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element); // no instance
    SequenceElement_Draw(Gfx_GetViewBounds(), &layer, nullptr);
    // Playing makes the instance but builds no nodes, which is the state of a sequence started
    // since the last evaluation.
    Play(sequence);
    element.sequenceInstance = m_instance->id;
    SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element); // not evaluated yet
    Evaluate(sequence, 1.0f);
    // Now the nodes exist and only the sequence cannot be found, so this call gets further than
    // the earlier ones before it must give up. One flush after the four calls shows that none of
    // them left a sprite in the batch.
    m_instance->sequence = -1; // the sequence is gone
    SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element);
    VertexBatch_Flush();
    EXPECT_EQ(Hex(Pixel(10, 10)), Hex(kBlack));
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

TEST_F(LayerDrawSequenceTest, TheLayerWalkReachesSequenceElementsThroughTheWiring)
{
    CSequence* sequence = NewSequence();
    AddGraphic(sequence, m_blue, 10.0f, 10.0f);
    Evaluate(sequence, 1.0f);
    SequenceElement element = Element(30.0f, 40.0f);
    element.sequenceInstance = m_instance->id;
    CLayerRecord layer{};
    layer.visible = 1;
    // SetUp cleared the services of the layer drawing. The wiring has to connect sequence elements
    // to their drawing, or the walk has nothing to call for them.
    Wire_LayerDrawServices();
    EXPECT_TRUE(LayerElement_Draw(Gfx_GetViewBounds(), &layer, &element));
    VertexBatch_Flush();
    // The element's (30, 40) plus the track's (10, 10) puts the square at (40, 50); the pixel read
    // is one inside its corner.
    EXPECT_EQ(Hex(Pixel(41, 51)), Hex(kBlue));
}

// ---- Graphic tracks ---------------------------------------------------------------------

TEST_F(LayerDrawSequenceTest, AGraphicTrackShowsTheFrameOfTheTimeIntoItsKey)
{
    CSprite* duo = Sprite_Get(m_duo);
    duo->playbackSpeed = 1.0f;
    duo->playbackSpeedType = kLayerSpeedPerFrame;
    CSequence* sequence = NewSequence();
    sequence->playbackSpeed = 30.0f;
    CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
    AddSpriteKey(graphic, 10.0f, 5.0f, m_duo);
    AddReal(graphic, kParamPosition, {{0.0f, 60.0f, {20.0f, 20.0f}}});
    // The sprite advances one image for each frame spent in the key, counted from the key's start
    // at 10. Head 12 is 2 frames in, and with two images that wraps to red; 13.5 is 3.5 in, so
    // image 3 wraps to green. The key's end at 15 already shows nothing.
    const struct
    {
        float head;
        uint32_t seen;
    } cases[] = {
        {9.0f, kBlack}, {10.0f, kRed}, {11.0f, kGreen}, {12.0f, kRed}, {13.5f, kGreen}, {15.0f, kBlack},
    };
    for (const auto& c : cases)
    {
        Clear();
        DrawAt(sequence, c.head, c.head - 1.0f, Element(0.0f, 0.0f));
        EXPECT_EQ(Hex(Pixel(21, 21)), Hex(c.seen)) << "head " << c.head;
    }
}

TEST_F(LayerDrawSequenceTest, TheNodeColourTintsTheSpriteAndItsAlphaFadesIt)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* graphic = AddGraphic(sequence, m_white, 20.0f, 20.0f);
    // White multiplied by a colour gives that colour, so the pixel shows the tint alone. Green has
    // its red and blue at zero, so it reads the same whichever of the two comes first in the word.
    AddColour(graphic, kParamColourMultiply, 0.0f, 60.0f, 0xFF00FF00u); // green, opaque
    Clear();
    DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
    EXPECT_EQ(Hex(Pixel(21, 21)), Hex(kGreen));

    Clear();
    SequenceElement faded = Element(0.0f, 0.0f);
    faded.alpha = 0.0f;
    DrawAt(sequence, 1.0f, 0.0f, faded);
    EXPECT_EQ(Hex(Pixel(21, 21)), Hex(kBlack));
}

TEST_F(LayerDrawSequenceTest, HiddenAndDisabledTracksDrawNeitherThemselvesNorTheirSubTracks)
{
    for (const bool hide : {true, false})
    {
        CSequence* sequence = NewSequence();
        AddGraphic(sequence, m_white, 60.0f, 10.0f); // drawn last
        CSequenceBaseTrack* off = AddGraphic(sequence, m_blue, 10.0f, 10.0f);
        CSequenceBaseTrack* child = AddSubTrack(off, kTrackTypeGraphic);
        AddSpriteKey(child, 0.0f, 60.0f, m_blue);
        // A sub-track's position is relative to its parent: 10 + 20 places it at x = 30, clear of
        // the parent's square, so the two can be checked apart.
        AddReal(child, kParamPosition, {{0.0f, 60.0f, {20.0f, 0.0f}}});
        ASSERT_TRUE(hide ? off->SetVisible(false) : off->SetEnabled(false));
        // The instance of the previous round plays the previous sequence. Clearing the pointer
        // makes the evaluation start a new one for this round's sequence.
        m_instance = nullptr;
        Clear();
        DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
        const char* how = hide ? "hidden" : "disabled";
        EXPECT_EQ(Hex(Pixel(11, 11)), Hex(kBlack)) << how;
        EXPECT_EQ(Hex(Pixel(31, 11)), Hex(kBlack)) << how << ": its sub-track";
        // The next track is drawn with its own node.
        EXPECT_EQ(Hex(Pixel(61, 11)), Hex(kWhite)) << how;
    }
}

// The sprite's own sequence shows image 0 for frame 0 and image 1 for frame
// 1; the playing sequence does not move (speed 0). The time into the key
// goes to the sprite's sequence one for one.
TEST_F(LayerDrawSequenceTest, ASequenceTimedSpriteInASequenceOfSpeedZeroShowsItsKeyedFrames)
{
    // The two keys fill the length of 2, and the looping carries on from there: head 10 is 0
    // frames into the sprite key and shows image 0, head 11 shows image 1, and head 12 is 2 frames
    // in and wraps back to image 0.
    CSequence* own = NewSequence(2.0f);
    own->loopmode = kLoopModeLoop;
    own->playbackSpeed = 15.0f;
    CSequenceBaseTrack* frames = AddTrack(own, kTrackTypeSpriteFrames);
    for (int32_t image : {0, 1})
    {
        auto* data = static_cast<CSpriteFramesTrackKey*>(TrackKey_New(kTrackTypeSpriteFrames));
        data->imageIndex = image;
        AddKey(frames, float(image), 1.0f, data);
    }
    Sprite_Get(m_duo)->sequence = own;

    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* graphic = AddTrack(sequence, kTrackTypeGraphic);
    AddSpriteKey(graphic, 10.0f, 5.0f, m_duo);
    AddReal(graphic, kParamPosition, {{0.0f, 60.0f, {20.0f, 20.0f}}});
    // Dividing by the speed of the playing sequence would fail at 0, so the frames must come out
    // the same for both ways of counting the sprite's speed.
    for (const int32_t speedType : {kSequenceSpeedPerSecond, kSequenceSpeedPerFrame})
    {
        own->playbackSpeedType = speedType;
        sequence->playbackSpeed = 0.0f;
        const struct
        {
            float head;
            uint32_t seen;
        } cases[] = {{10.0f, kRed}, {11.0f, kGreen}, {12.0f, kRed}};
        for (const auto& c : cases)
        {
            Clear();
            // Both heads are equal because a sequence of speed 0 stays where it is between two
            // steps.
            DrawAt(sequence, c.head, c.head, Element(0.0f, 0.0f));
            EXPECT_EQ(Hex(Pixel(21, 21)), Hex(c.seen)) << "head " << c.head << " speed type " << speedType;
        }
    }
}

// ---- Instance tracks ------------------------------------------------------------------

TEST_F(LayerDrawSequenceTest, AnInstanceTrackDrawsItsVisibleInstanceInRoomCoordinates)
{
    constexpr int32_t kId = 100001;
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeInstance);
    auto* key = static_cast<CInstanceTrackKey*>(TrackKey_New(kTrackTypeInstance));
    AddKey(track, 0.0f, 60.0f, key);
    Evaluate(sequence, 1.0f);
    // The path the spawning records: sequence, track, keyframe, key data.
    const Keyframe<int>* keyframe = track->GetKeyframeStore()->At(0);
    // The path is made of the addresses of these four objects in the order of descent. The drawing
    // looks the instance up by the same path, so another order, or a copy of one of the objects,
    // would not be found.
    const uint64_t elements[] = {uint64_t(uintptr_t(sequence)), uint64_t(uintptr_t(track)),
                                 uint64_t(uintptr_t(keyframe)), uint64_t(uintptr_t(key))};
    const TrackPath path{4, elements};
    ASSERT_TRUE(m_instance->instanceMap.Insert(path, SequenceObjectEntry{key, -1, kId, false}));

    InstanceIdMap_Init();
    CInstance instance(kId, -1, false, 30, 30);
    instance.spriteIndex = m_blue;
    // The map is global and holds the address of a local object, so the entry has to be removed
    // before the test returns.
    g_InstanceIdMap.Add(kId, &instance);
    // Visible alone is drawn. An instance without the flag is not, and neither is one that is
    // visible but already marked as destroyed.
    for (const uint32_t flags : {kInstanceFlagVisible, 0u, kInstanceFlagVisible | kInstanceFlagDestroyed})
    {
        instance.instanceFlags = flags;
        Clear();
        // The element stands at (100, 100) and the instance at (30, 30). Its sprite must appear at
        // its own place; (131, 131) is where it would show if the element's transform were applied
        // to it too.
        DrawAt(sequence, 1.0f, 0.0f, Element(100.0f, 100.0f));
        const bool drawn = flags == kInstanceFlagVisible;
        EXPECT_EQ(Hex(Pixel(31, 31)), Hex(drawn ? kBlue : kBlack)) << std::hex << flags;
        EXPECT_EQ(Hex(Pixel(131, 131)), Hex(kBlack)) << std::hex << flags;
        EXPECT_TRUE(WorldIsIdentity());
        EXPECT_EQ(TrackPathStack_Depth(), 0);
    }
    InstanceIdMap_Remove(kId, &instance);
    EXPECT_EQ(g_InstanceBeingDrawn, nullptr);
}

// ---- Nested sequences ------------------------------------------------------------------

TEST_F(LayerDrawSequenceTest, ANestedSequenceDrawsAtItsOwnHead)
{
    CSprite* duo = Sprite_Get(m_duo);
    duo->playbackSpeed = 1.0f;
    duo->playbackSpeedType = kLayerSpeedPerFrame;
    CSequence* nested = NewSequence(10.0f);
    nested->playbackSpeed = 30.0f;
    CSequenceBaseTrack* graphic = AddTrack(nested, kTrackTypeGraphic);
    AddSpriteKey(graphic, 0.0f, 10.0f, m_duo);
    AddReal(graphic, kParamPosition, {{0.0f, 10.0f, {40.0f, 40.0f}}});

    CSequence* outer = NewSequence();
    outer->playbackSpeed = 30.0f;
    CSequenceBaseTrack* track = AddTrack(outer, kTrackTypeSequence);
    // The nested sequence runs on the time since its key began: head 21 is nested frame 1 and
    // shows green, 22 is frame 2 and shows red again. The key covers 20 up to but not including
    // 30. Returning to 20 after the gap must start from the first image again.
    AddSequenceKey(track, 20.0f, 10.0f, nested);
    // In order on one instance: the first step lands on the key's start,
    // where the nested sequence already shows its first frame.
    const struct
    {
        float head;
        uint32_t seen;
    } cases[] = {{20.0f, kRed}, {21.0f, kGreen}, {22.0f, kRed}, {19.0f, kBlack}, {30.0f, kBlack}, {20.0f, kRed}};
    for (const auto& c : cases)
    {
        Clear();
        DrawAt(outer, c.head, c.head - 1.0f, Element(0.0f, 0.0f));
        EXPECT_EQ(Hex(Pixel(41, 41)), Hex(c.seen)) << "head " << c.head;
        EXPECT_EQ(TrackPathStack_Depth(), 0);
    }
}

// A sequence whose sequence track names itself: even with a node tree that
// reaches below the key, the sequence is not drawn inside itself.
TEST_F(LayerDrawSequenceTest, ASequenceIsNeverDrawnInsideItself)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* self = AddTrack(sequence, kTrackTypeSequence);
    AddSequenceKey(self, 0.0f, 60.0f, sequence);
    AddGraphic(sequence, m_blue, 10.0f, 10.0f); // first in the list
    Evaluate(sequence, 1.0f, 0.0f, true);
    TrackEvalNode* graphicNode = Top();
    ASSERT_NE(graphicNode, nullptr);
    // The graphic was added last and so leads the list, which makes the node after it the one of
    // the sequence track.
    TrackEvalNode* selfNode = graphicNode->next;
    ASSERT_NE(selfNode, nullptr);
    ASSERT_EQ(selfNode->track, self);
    // What drawing the sequence inside itself would use: the graphic 50
    // pixels further right.
    auto* inner = new TrackEvalNode(selfNode);
    inner->track = graphicNode->track;
    std::copy(graphicNode->matrix, graphicNode->matrix + kEvalNodeMatrixSize, inner->matrix);
    // Element 12 holds the movement along x, so the copy would show at 60 while the real graphic
    // stays at 10.
    inner->matrix[12] += 50.0f;
    selfNode->firstChild = inner;
    // The child was linked by a plain assignment, so the collector has to be told of the new
    // reference from the parent.
    GC_WriteBarrier(selfNode, inner);

    m_instance->headPosition = 1.0f;
    m_instance->lastHeadPosition = 0.0f;
    SequenceElement element = Element(0.0f, 0.0f);
    element.sequenceInstance = m_instance->id;
    CLayerRecord layer{};
    Clear();
    SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element);
    VertexBatch_Flush();
    // The first pixel shows that the sequence itself is drawn; without it, the black at 61 could
    // just as well mean that nothing was drawn at all.
    EXPECT_EQ(Hex(Pixel(11, 11)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(61, 11)), Hex(kBlack));
    EXPECT_EQ(TrackPathStack_Depth(), 0);
    EXPECT_TRUE(WorldIsIdentity());
}

// ---- Many elements ------------------------------------------------------------------------

// Elements whose graphic tracks move, turn and scale their sprites, drawn
// into one batch, against the same elements drawn with each node's matrix
// set as the world matrix (one batch each).
class ManyElementsDrawTest : public LayerDrawSequenceTest
{
  protected:
    static constexpr int kElements = 1000;
    static constexpr int kMostFlushes = 10;

    // The node transform of element i: most only move; some scale, turn a
    // quarter, or turn by an odd angle at an odd scale.
    struct Look
    {
        float x, y, rotation, scale;
    };
    // The factors scatter the elements, and the 8 taken from each size leaves room for a doubled
    // sprite at the right and bottom edges. Element 13, for example, gets x = 481 % 248 = 233 and
    // y = 689 % 152 = 81, at scale 2.
    static Look LookOf(int i)
    {
        const auto x = float((i * 37) % (kWindowWidth - 8));
        const auto y = float((i * 53) % (kWindowHeight - 8));
        switch (i % 10)
        {
        case 3:
            return {x, y, 0.0f, 2.0f};
        case 6:
            return {x, y, 90.0f, 1.0f};
        case 9:
            // Fractions of a pixel and a turn of 30 degrees put the corners off the pixel grid,
            // where a small difference between the two ways of drawing would change which pixels
            // are covered.
            return {x + 0.25f, y + 0.5f, 30.0f, 1.5f};
        default:
            return {x, y, 0.0f, 1.0f};
        }
    }

    // Element i's own sequence, instance and evaluated nodes.
    void Build()
    {
        for (int i = 0; i < kElements; ++i)
        {
            const Look look = LookOf(i);
            CSequence* sequence = NewSequence();
            // Blue and white alternate, but both lie on the same texture page, so the change of
            // sprite gives no reason to end the batch.
            CSequenceBaseTrack* graphic = AddGraphic(sequence, i % 2 == 0 ? m_blue : m_white, look.x, look.y);
            if (look.rotation != 0.0f)
                AddReal(graphic, kParamRotation, {{0.0f, 60.0f, {look.rotation}}});
            if (look.scale != 1.0f)
                AddReal(graphic, kParamScale, {{0.0f, 60.0f, {look.scale, look.scale}}});
            // Without this the next evaluation would go on with the instance of the previous
            // element; each element needs its own instance and its own nodes.
            m_instance = nullptr;
            Evaluate(sequence, 1.0f, 0.0f, true);
            m_instance->headPosition = 1.0f;
            m_instance->lastHeadPosition = 0.0f;
            SequenceElement element = Element(0.0f, 0.0f);
            element.sequenceInstance = m_instance->id;
            m_elements.push_back(element);
            m_sequences.push_back(sequence);
        }
    }

    // The whole window, row by row from the top.
    static std::vector<uint32_t> Window()
    {
        glFinish();
        glReadBuffer(GL_BACK);
        std::vector<uint32_t> pixels(size_t(kWindowWidth * kWindowHeight));
        // The bytes arrive as red, green, blue, alpha, which on a little-endian machine is the
        // 0xAABBGGRR layout of the colour constants, so the words can be compared with kBlack
        // directly.
        glReadPixels(0, Gfx_GetDefaultTargetHeight() - kWindowHeight, kWindowWidth, kWindowHeight, GL_RGBA,
                     GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Each element's graphic track drawn with its node's matrix set on the
    // world matrix around the sprite.
    void DrawWithWorldMatrices()
    {
        CLayerRecord layer{};
        layer.visible = 1;
        for (size_t i = 0; i < m_elements.size(); ++i)
        {
            SequenceElement& element = m_elements[i];
            CSequenceInstance* instance = g_SequenceManager.GetInstance(element.sequenceInstance);
            ASSERT_NE(instance, nullptr);
            TrackEvalNode* node = instance->activeTracks;
            ASSERT_NE(node, nullptr);
            const SequenceDrawCall call{&Gfx_GetViewBounds(), &layer, &element, instance, element.sequenceInstance};
            Matrix saved;
            SequenceTrack_ApplyNodeMatrix(&saved, node);
            // The heads 1 and 0 are the ones Build() gave each instance, so both ways of drawing
            // show the same moment.
            GraphicTrack_Draw(call, node, 1.0f, 0.0f, m_sequences[i]->firstTrack, m_sequences[i]);
            // Restored before the next element, since otherwise each node's matrix would be
            // applied on top of the ones before it.
            SequenceTrack_RestoreMatrix(&saved);
        }
        VertexBatch_Flush();
    }

    std::vector<SequenceElement> m_elements;
    std::vector<CSequence*> m_sequences;
};

TEST_F(ManyElementsDrawTest, AThousandElementsShareAFewBatchesAndDrawThePixelsOfTheirNodeMatrices)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CLayerRecord layer{};
    layer.visible = 1;
    Clear();
    // The counter runs on through the whole program, so only its growth counts. The closing flush
    // is part of it.
    const int before = g_VertexBatchFlushCount;
    for (SequenceElement& element : m_elements)
        SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element);
    VertexBatch_Flush();
    EXPECT_LE(g_VertexBatchFlushCount - before, kMostFlushes);
    EXPECT_TRUE(WorldIsIdentity());
    const std::vector<uint32_t> batched = Window();

    Clear();
    const int separate = g_VertexBatchFlushCount;
    ASSERT_NO_FATAL_FAILURE(DrawWithWorldMatrices());
    EXPECT_GE(g_VertexBatchFlushCount - separate, kElements); // the matrix path's flush per element
    const std::vector<uint32_t> expected = Window();

    int drawn = 0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        drawn += expected[i] != kBlack ? 1 : 0;
        ASSERT_EQ(Hex(batched[i]), Hex(expected[i])) << "x " << i % kWindowWidth << " y " << i / kWindowWidth;
    }
    // Two empty pictures would also be equal. At least a quarter of the window, more than 10240 of
    // its 40960 pixels, has to be covered for the comparison to mean anything.
    EXPECT_GT(drawn, kWindowWidth * kWindowHeight / 4); // the elements cover much of the window
}

// Element 14 of a node matrix is its movement along the depth axis. With 0.5 there, each element
// has to flush at least once, in contrast to the few shared batches of the test above. The world
// matrix must still come back as the identity.
TEST_F(ManyElementsDrawTest, NodesWithADepthOfTheirOwnEachTakeTheWorldMatrix)
{
    ASSERT_NO_FATAL_FAILURE(Build());
    CLayerRecord layer{};
    layer.visible = 1;
    // A node matrix with a depth of its own is drawn through the world matrix.
    for (size_t i = 0; i < m_elements.size(); ++i)
        g_SequenceManager.GetInstance(m_elements[i].sequenceInstance)->activeTracks->matrix[14] = 0.5f;
    Clear();
    const int before = g_VertexBatchFlushCount;
    for (SequenceElement& element : m_elements)
        SequenceElement_Draw(Gfx_GetViewBounds(), &layer, &element);
    VertexBatch_Flush();
    EXPECT_GE(g_VertexBatchFlushCount - before, kElements);
    EXPECT_TRUE(WorldIsIdentity());
}

// ---- Text tracks -----------------------------------------------------------------------

// Text in the test font: every letter a white 4 x 8 block, 4 apart.
class TextTrackDrawTest : public LayerDrawSequenceTest
{
  protected:
    void SetUp() override
    {
        LayerDrawSequenceTest::SetUp();
        // The flag is global, so its old value is kept and put back in TearDown, or the choice
        // would reach tests of other suites.
        m_newer = g_fNewerGameData;
        g_fNewerGameData = true;
        Text_Shutdown();
        const std::vector<uint32_t> atlas = texttestfont::AtlasPixels();
        m_texture = Texture_CreateFromPixels(texttestfont::kAtlasWidth, texttestfont::kAtlasHeight,
                                             reinterpret_cast<const uint8_t*>(atlas.data()),
                                             uint32_t(atlas.size() * sizeof(uint32_t)));
        ASSERT_NE(m_texture, kNoTextureId);
        texttestfont::TextureId() = m_texture;
        texttestfont::Install();
        Draw_ResetState();
    }

    // The reverse of SetUp: the text state goes before the font it uses, the font before its
    // texture, and the base class last, because it ends the frame and clears the sprites.
    void TearDown() override
    {
        Text_Shutdown();
        texttestfont::Remove();
        if (m_texture != kNoTextureId)
            Texture_Delete(m_texture);
        g_fNewerGameData = m_newer;
        LayerDrawSequenceTest::TearDown();
    }

    // A text track at (20, 20) with an 8 x 8 frame.
    static CSequenceBaseTrack* AddText(CSequence* sequence, const char* text, bool wrap)
    {
        CSequenceBaseTrack* track = AddTrack(sequence, kTrackTypeText);
        auto* data = static_cast<CTextTrackKey*>(TrackKey_New(kTrackTypeText));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(data->SetText(text));
        data->wrap = wrap;
        data->fontIndex = -1;
        AddKey(track, 0.0f, 60.0f, data);
        AddReal(track, kParamPosition, {{0.0f, 60.0f, {20.0f, 20.0f}}});
        AddReal(track, kParamFrameSize, {{0.0f, 60.0f, {8.0f, 8.0f}}});
        return track;
    }

    int32_t m_texture = kNoTextureId;
    bool m_newer = false;
};

// The frame is (20, 20) to (28, 28); the font draws the first line's
// letters from about (18, 27) down to 37, the word 19 pixels wide.
TEST_F(TextTrackDrawTest, WrappedTextLargerThanItsFrameShowsOnlyInsideTheFrame)
{
    // The same text is drawn both ways. Without wrapping it spills over the frame at all three
    // places, which proves that the black pixels of the wrapped case come from the clipping and
    // not from text that never reached them.
    const struct
    {
        bool wrap;
        uint32_t below;  // (22, 32): the first line below the frame
        uint32_t beside; // (32, 28): the first word right of the frame
        uint32_t before; // (19, 28): left of the frame
    } cases[] = {{true, kBlack, kBlack, kBlack}, {false, kWhite, kWhite, kWhite}};
    for (const auto& c : cases)
    {
        CSequence* sequence = NewSequence();
        AddText(sequence, "AAAA AAAA", c.wrap);
        m_instance = nullptr;
        Clear();
        // A colour that nothing else here uses, so the check below can tell a restored colour from
        // a default one. The white pixels show that the text takes its colour from the track and
        // not from this setting.
        Draw_SetColour(0x123456);
        DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
        const char* how = c.wrap ? "wrapped" : "one line";
        EXPECT_EQ(Hex(Pixel(22, 28)), Hex(kWhite)) << how;
        EXPECT_EQ(Hex(Pixel(22, 32)), Hex(c.below)) << how;
        EXPECT_EQ(Hex(Pixel(32, 28)), Hex(c.beside)) << how;
        EXPECT_EQ(Hex(Pixel(19, 28)), Hex(c.before)) << how;
        EXPECT_EQ(Draw_GetColourRGB(), 0x123456u) << how << ": the draw colour is put back";
        EXPECT_EQ(ClipStack_Depth(), 0);
    }
}

TEST_F(TextTrackDrawTest, AnEmptyTextDrawsNothing)
{
    CSequence* sequence = NewSequence();
    AddText(sequence, "", true);
    DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
    EXPECT_EQ(Hex(Pixel(21, 21)), Hex(kBlack));
}

// ---- Clip masks -----------------------------------------------------------------------

class ClipMaskDrawTest : public LayerDrawSequenceTest
{
  protected:
    // A clip-mask track whose mask shows the white square at (mx, my); its
    // subject's tracks are added by the caller. Returns the subject.
    CSequenceBaseTrack* AddClip(CSequenceBaseTrack* owner, CSequence* sequence, float mx, float my)
    {
        // With an owner the clip is hung below that track, and `sequence` is not used; this is how
        // one clip is placed inside another's subject.
        CSequenceBaseTrack* clip =
            owner != nullptr ? AddSubTrack(owner, kTrackTypeClipMask) : AddTrack(sequence, kTrackTypeClipMask);
        CSequenceBaseTrack* subject = AddSubTrack(clip, kTrackTypeClipMaskSubject);
        CSequenceBaseTrack* mask = AddSubTrack(clip, kTrackTypeClipMaskMask);
        // The shape is a sub-track of the mask and not of the clip, so it only marks where the
        // subject may show. Its white never reaches the picture, as the tests see blue or black in
        // its place.
        CSequenceBaseTrack* shape = AddSubTrack(mask, kTrackTypeGraphic);
        AddSpriteKey(shape, 0.0f, 60.0f, m_white);
        AddReal(shape, kParamPosition, {{0.0f, 60.0f, {mx, my}}});
        return subject;
    }

    // A graphic sub-track showing `sprite` at (x, y), twice its size.
    void AddLargeGraphic(CSequenceBaseTrack* owner, int32_t sprite, float x, float y)
    {
        CSequenceBaseTrack* graphic = AddSubTrack(owner, kTrackTypeGraphic);
        AddSpriteKey(graphic, 0.0f, 60.0f, sprite);
        // Doubling makes the square 8 pixels wide against the mask's 4. Placed 2 pixels up and
        // left of the mask, it sticks out by 2 on each side, so there is subject to cut off all
        // round.
        AddReal(graphic, kParamScale, {{0.0f, 60.0f, {2.0f, 2.0f}}});
        AddReal(graphic, kParamPosition, {{0.0f, 60.0f, {x, y}}});
    }
};

TEST_F(ClipMaskDrawTest, TheSubjectShowsOnlyWhereTheMaskIs)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* subject = AddClip(nullptr, sequence, 40.0f, 40.0f);
    AddLargeGraphic(subject, m_blue, 38.0f, 38.0f); // 38..45 over the mask's 40..43
    DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
    // Both inner corners of the mask, 40 and 43, show the subject, and the pixels just outside
    // them, 39 and 44, do not, so a mask that is one pixel too large or too small is noticed.
    EXPECT_EQ(Hex(Pixel(40, 40)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(43, 43)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(39, 39)), Hex(kBlack)) << "subject outside the mask";
    EXPECT_EQ(Hex(Pixel(44, 44)), Hex(kBlack)) << "subject outside the mask";
    EXPECT_EQ(ClipStack_Depth(), 0);
    EXPECT_EQ(TrackPathStack_Depth(), 0);
}

// The outer subject holds a nested clip first and a graphic after it: the
// graphic is drawn once the nested clip ended, still inside the outer mask.
TEST_F(ClipMaskDrawTest, AfterANestedClipEndsTheOuterClipsContentStillDraws)
{
    CSequence* sequence = NewSequence();
    CSequenceBaseTrack* subject = AddClip(nullptr, sequence, 40.0f, 40.0f);
    AddLargeGraphic(subject, m_blue, 38.0f, 38.0f); // drawn after the nested clip
    // Added after the graphic, so it is drawn before it. Its mask at x = 80 does not touch the
    // outer one at 40, which keeps the nested clip away from the pixels checked below.
    CSequenceBaseTrack* innerSubject = AddClip(subject, sequence, 80.0f, 40.0f);
    AddLargeGraphic(innerSubject, m_duo, 78.0f, 38.0f);
    DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
    // If the end of the nested clip left colour writes off, this pixel would stay black. The next
    // two lie inside the blue square but outside the outer mask, so they show that the outer
    // clipping is still in force as well.
    EXPECT_EQ(Hex(Pixel(41, 41)), Hex(kBlue));
    EXPECT_EQ(Hex(Pixel(39, 39)), Hex(kBlack));
    EXPECT_EQ(Hex(Pixel(45, 45)), Hex(kBlack));
    EXPECT_EQ(ClipStack_Depth(), 0);
}

TEST_F(ClipMaskDrawTest, AClipMaskWithoutAMaskOrASubjectDrawsNothing)
{
    CSequence* sequence = NewSequence();
    // The clip gets a subject but no mask. The subject must then stay hidden instead of being
    // drawn without clipping, and no clip may be left open on the stack.
    CSequenceBaseTrack* clip = AddTrack(sequence, kTrackTypeClipMask);
    CSequenceBaseTrack* subject = AddSubTrack(clip, kTrackTypeClipMaskSubject);
    AddLargeGraphic(subject, m_blue, 38.0f, 38.0f);
    DrawAt(sequence, 1.0f, 0.0f, Element(0.0f, 0.0f));
    EXPECT_EQ(Hex(Pixel(41, 41)), Hex(kBlack));
    EXPECT_EQ(ClipStack_Depth(), 0);
}

} // namespace
