// Backgrounds made while the game runs, drawn into a real window: image files
// of both file areas (PNG, JPEG, GIF), files that do not decode, images too
// large for a texture, one-colour and gradient images, deletion, and
// downloads from a server on 127.0.0.1 finished by the image-loaded event.
#include "Files/Background/BackgroundRuntime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/DrawingDepth.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GPUTexture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/IO/Http.h"
#include "Files/Run/Wiring.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "support/GraphicsWindow.h"
#include "support/LoopbackHttpServer.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tools/assets/ImageEncode.h"
#include "tools/gamedata/GameDataPng.h"

namespace
{

// Exercises run-time backgrounds end to end: encoded test images are written to a sandboxed file
// area or served over HTTP, turned into backgrounds, drawn into a real window and read back pixel
// by pixel. The fixture opens one window for the whole suite, and around each test it swaps the
// console and the event hook for capturing ones and empties the background table. Downloads finish
// only while frames are pumped, so those tests run the polling loop until the hook has recorded an
// event. Most drawing checks go through one helper that knows the four-block test image.
constexpr int kWindowWidth = 256;
constexpr int kWindowHeight = 160;
constexpr int kSide = 16; // the test image: four 8 x 8 blocks
constexpr int kBlock = 8;

// 0xAABBGGRR
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kDrawWhite = 0xFFFFFF; // drawing colour 0xBBGGRR
// Blocks of the test image: top-left, top-right, bottom-left, bottom-right.
const uint32_t kBlocks[4] = {kRed, kGreen, kBlue, kWhite};

uint32_t Pixel(int x, int y)
{
    return TestGraphicsWindow::BackBufferPixel(x, y);
}

::testing::AssertionResult Near(uint32_t pixel, uint32_t colour, int tolerance)
{
    // Compares red, green and blue only; the loop stops before shift 24, so alpha plays no part.
    // The channels become int so that a difference can go below zero before abs.
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = int((pixel >> shift) & 0xFF);
        const int b = int((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "pixel 0x" << pixel << " is not 0x" << colour;
    }
    return ::testing::AssertionSuccess();
}

// Builds the test image row by row from the top. Pixel (3, 12) gives (12 / 8) * 2 + 3 / 8 = 2, the
// blue bottom-left block. Four different colours make a flipped or mirrored image show up.
std::vector<uint32_t> TestWords()
{
    std::vector<uint32_t> words(size_t(kSide * kSide));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            words[size_t(y * kSide + x)] = kBlocks[(y / kBlock) * 2 + x / kBlock];
    return words;
}

std::string Bytes(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string TestPng()
{
    std::vector<uint8_t> png;
    const std::vector<uint32_t> words = TestWords();
    GameDataPng_EncodeWords(words.data(), kSide, kSide, &png);
    return Bytes(png);
}

std::string TestJpeg()
{
    std::vector<uint8_t> rgb;
    // The words hold red in the lowest byte, so taking bytes from the low end gives R, G, B order.
    // Alpha is dropped, as the JPEG is encoded with three channels.
    for (uint32_t word : TestWords())
        rgb.insert(rgb.end(), {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)});
    JpegEncodeOptions options;
    options.quality = 100;
    std::vector<uint8_t> jpeg;
    ImageEncode_Jpeg(rgb.data(), kSide, kSide, 3, options, &jpeg);
    return Bytes(jpeg);
}

std::string TestGif()
{
    GifSpec spec;
    spec.screenWidth = spec.screenHeight = kSide;
    // The palette follows the order of kBlocks, so the block number computed below serves directly
    // as the colour index.
    spec.colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    GifFrameSpec frame;
    frame.width = frame.height = kSide;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            frame.indices.push_back(uint8_t((y / kBlock) * 2 + x / kBlock));
    spec.frames = {frame};
    std::vector<uint8_t> gif;
    ImageEncode_Gif(spec, &gif);
    return Bytes(gif);
}

// Bytes that start as a PNG and end at once.
const std::string kBrokenPng = std::string("\x89PNG\x01\x02\x03", 7);

// The image-loaded events raised while a test runs.
struct LoadedEvent
{
    int kind;
    std::vector<std::string> keys;
    std::string filename;
    double id;
    double httpStatus;
    double status;
};
std::vector<LoadedEvent> g_events;

// Copies every value out of the map while the event is being raised, so that tests can inspect
// plain data afterwards.
void RecordEvent(int kind, int32_t map)
{
    g_events.push_back({kind, AsyncTest_MapKeys(map), AsyncTest_MapString(map, "filename"),
                        AsyncTest_MapReal(map, "id"), AsyncTest_MapReal(map, "http_status"),
                        AsyncTest_MapReal(map, "status")});
}

class BackgroundRuntimeTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // One window serves all tests of the suite; TearDownTestSuite deletes it.
        s_window = new TestGraphicsWindow();
        s_window->Start(640, 480, kWindowWidth, kWindowHeight);
    }
    static void TearDownTestSuite()
    {
        delete s_window;
        s_window = nullptr;
    }

    void SetUp() override
    {
        // A failed assertion here ends SetUp and skips the test body, yet TearDown still runs.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        ASSERT_TRUE(m_areas.Enter("bgtest"));
        AsyncTest_Start();
        // The old hook has to be read before the new one is installed, or TearDown would have
        // nothing to put back. The console pointer below follows the same order.
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(RecordEvent);
        g_events.clear();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        // Empties the table so that backgrounds of an earlier test cannot be seen in this one.
        Background_Clear();
        Wire_BackgroundBitmapServices();
        Gfx_SetViewport(0, 0, kWindowWidth, kWindowHeight);
        // The view has the same size as the viewport, so one drawing unit is one window pixel and
        // drawing positions can be used directly for reading pixels back.
        Gfx_SetViewMatrices2D(0, 0, kWindowWidth, kWindowHeight, 0);
        Gfx_SetDepth(0);
        ASSERT_TRUE(Start_Frame());
        // The black ground matters to ExpectDrawnBlocks, which expects exact black just right of
        // an image.
        Draw_Clear(kBlack);
    }

    void TearDown() override
    {
        // A frame was begun only if the window had started, so the end of the frame depends on the
        // same condition.
        if (s_window->Started())
            End_Frame(false);
        // The HTTP side is shut down first, while the backgrounds, the bitmap services and the
        // recording hook are still in place.
        Http_Shutdown();
        Background_Clear();
        Background_SetBitmapServices(nullptr);
        g_pConsole = m_savedConsole;
        Async_SetEventHook(m_savedHook);
        g_events.clear();
        m_areas.Leave();
    }

    // Draws background `index` at (x, y) and expects the four blocks.
    static void ExpectDrawnBlocks(int32_t index, int x, int y, int tolerance)
    {
        // The ASSERT checks in this helper return from the helper only; the calling test goes on
        // after such a failure, although it is marked as failed.
        CBackgroundImage* background = Background_Get(index);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->GetWidth(), kSide);
        EXPECT_EQ(background->GetHeight(), kSide);
        ASSERT_TRUE(background->Draw(float(x), float(y)));
        // Drawing is batched, so the batch has to be flushed before the back buffer is read.
        VertexBatch_Flush();
        // Samples the middle of each block, 4 and 12 pixels in, away from the edges where lossy
        // colours blend. Drawn at (0, 10), the image is read at (4, 14), (12, 14), (4, 22) and
        // (12, 22).
        const int a = kBlock / 2;
        const int b = kBlock + kBlock / 2;
        EXPECT_TRUE(Near(Pixel(x + a, y + a), kRed, tolerance));
        EXPECT_TRUE(Near(Pixel(x + b, y + a), kGreen, tolerance));
        EXPECT_TRUE(Near(Pixel(x + a, y + b), kBlue, tolerance));
        EXPECT_TRUE(Near(Pixel(x + b, y + b), kWhite, tolerance));
        EXPECT_EQ(Pixel(x + kSide, y), kBlack) << "nothing right of the image";
    }

    // Runs frames of the asynchronous phase until an event has come.
    static bool RunFramesUntilEvent()
    {
        // The deadline turns a lost event into a test failure instead of an endless loop. The
        // steady clock is not affected by changes to the system time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Returns at once if an event is already recorded, so a test that waits more than once
        // must clear g_events before each new request.
        while (g_events.empty())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Http_Poll();
            Async_ProcessRequests();
            // A short pause leaves the processor to the server thread between polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    AsyncEventHook m_savedHook = nullptr;

    // Static because the test framework builds a new fixture object for each test, while the
    // window has to outlive them all.
    static inline TestGraphicsWindow* s_window = nullptr;
};

// ---- Files --------------------------------------------------------------------------

TEST_F(BackgroundRuntimeTest, ImageFilesOfEachFormatDrawTheirPixels)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool inSaveArea;
        int tolerance;
    };
    // PNG and GIF keep these four colours exactly, so their tolerance is 0; JPEG is lossy even at
    // quality 100 and may be off by 24 per channel. The JPEG goes into the bundle, so both file
    // areas are read.
    const Case cases[] = {
        {"a.png", TestPng(), true, 0},
        {"b.jpg", TestJpeg(), false, 24},
        {"c.gif", TestGif(), true, 0},
    };
    int x = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        TestFileAreas::WriteFile((c.inSaveArea ? m_areas.SaveDir() : m_areas.BundleDir()) / c.name, c.bytes);
        const int32_t index = Background_Add(c.name, false, false, false);
        ASSERT_GE(index, 0);
        // A background made at run time is named after its index: slot 5 would be
        // "__newbackground5".
        EXPECT_STREQ(Background_GetName(index), ("__newbackground" + std::to_string(index)).c_str());
        ExpectDrawnBlocks(index, x, 10, c.tolerance);
        // Steps 32 pixels for a 16-pixel image, so the column right of each image stays black for
        // the helper's last check.
        x += 2 * kSide;
    }
    EXPECT_EQ(m_console.text.find("Failed"), std::string::npos) << m_console.text;
}

TEST_F(BackgroundRuntimeTest, TheSaveAreaIsReadBeforeTheBundle)
{
    // The bundle copy does not decode, so a valid background can only have come from the save
    // area.
    TestFileAreas::WriteFile(m_areas.BundleDir() / "same.png", "not an image");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "same.png", TestPng());
    const int32_t index = Background_Add("same.png", false, false, false);
    ASSERT_GE(index, 0);
    ExpectDrawnBlocks(index, 0, 0, 0);

    // From a file, the colour of the bottom-left pixel becomes transparent.
    const int32_t removed = Background_AddFromFile("same.png", false);
    ASSERT_GE(removed, 0);
    const CBitmap32* image = Background_Get(removed)->image;
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(Background_Get(removed)->GetTransparent());
    EXPECT_EQ(image->GetBuffer()[0], kRed);
    // Row 15, column 0 is word 15 * 16 = 240, the first pixel of the last row. Its alpha must be
    // 0, while word 0, in the red block, stays opaque.
    EXPECT_EQ(image->GetBuffer()[(kSide - 1) * kSide] >> 24, 0u) << "the blue block";
    EXPECT_EQ(Background_Add("nowhere.png", false, false, false), -1);
    EXPECT_EQ(Background_Add(nullptr, false, false, false), -1);
    // The last successful add still owns the highest slot, so neither the missing file nor the
    // null name extended the table.
    EXPECT_EQ(Background_Count(), removed + 1) << "a missing file adds no slot";
}

// A file that does not decode is a failure, not a background: Add gives -1
// (its slot stays, empty, and is not handed out again) and Replace gives 0
// with the background it was asked to replace unchanged.
TEST_F(BackgroundRuntimeTest, AFileThatDoesNotDecodeFails)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "broken.png", kBrokenPng);
    TestFileAreas::WriteFile(m_areas.SaveDir() / "good.png", TestPng());

    // The failed adds each use up a slot: "broken.png" takes index `before` with Background_Add
    // and `before` + 1 with Background_AddFromFile, which leaves `before` + 2 for the good file.
    const int32_t before = Background_Count();
    EXPECT_EQ(Background_Add("broken.png", false, false, false), -1);
    EXPECT_EQ(Background_Count(), before + 1);
    EXPECT_FALSE(Background_IsValid(before)) << "the slot stays empty";
    // The message is checked in two parts, its beginning and its end, so the directory printed
    // between them does not matter.
    EXPECT_NE(m_console.text.find("Failed to decode background data in "), std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("broken.png\n"), std::string::npos) << m_console.text;
    EXPECT_EQ(Background_AddFromFile("broken.png", false), -1);

    const int32_t good = Background_Add("good.png", false, false, false);
    EXPECT_EQ(good, before + 2) << "indices are never reused";
    EXPECT_EQ(Background_Replace(good, "broken.png", false, false, false), 0);
    EXPECT_EQ(Background_ReplaceFromFile(good, "broken.png", false), 0);
    // Drawing after both failed replacements shows that the old image is still there and usable.
    ExpectDrawnBlocks(good, 0, 0, 0);
    EXPECT_EQ(Background_Replace(good, "good.png", false, false, false), 1);
    // The good background sits in the last slot, so the next index is the first one past the end.
    EXPECT_EQ(Background_Replace(good + 1, "good.png", false, false, false), 0) << "outside the table";
}

// ---- Sizes ----------------------------------------------------------------------------

// A side one above the largest texture side gives a placeholder of the
// clamped size filled with opaque red; a side equal to it is kept.
TEST_F(BackgroundRuntimeTest, AnImageLargerThanATextureBecomesAPlaceholder)
{
    // The limit is asked of the running graphics system, so the cases fit whatever the machine
    // supports.
    const int max = Gfx_GetMaxTextureSize();
    struct Case
    {
        int width;
        int height;
        bool placeholder;
    };
    // The other side is 1 pixel, which keeps the buffers small. With a limit of 4096, 4097 x 1
    // would become 4096 x 1 and 1 x 4097 would become 1 x 4096, both red, while 4096 x 1 would
    // stay green.
    const Case cases[] = {{max + 1, 1, true}, {1, max + 1, true}, {max, 1, false}};
    const std::string message = "Error creating background: image width or height exceeds maximum texture size of " +
                                std::to_string(max) + "\n";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        m_console.text.clear();
        // The source is green throughout, so red words can only come from the placeholder.
        const std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.height), kGreen);
        CBackgroundImage* background = Background_AddEmpty();
        ASSERT_TRUE(background->CreateFromPixels(pixels.data(), c.width, c.height, false, false, false, true));
        EXPECT_EQ(background->GetWidth(), std::min(c.width, max));
        EXPECT_EQ(background->GetHeight(), std::min(c.height, max));
        ASSERT_NE(background->image, nullptr);
        const uint32_t* words = background->image->GetBuffer();
        // Index of the last pixel in the clamped size. Checking both ends shows that the fill or
        // the copy covered the whole buffer.
        const size_t last = size_t(background->GetWidth()) * size_t(background->GetHeight()) - 1;
        const uint32_t expected = c.placeholder ? kRed : kGreen;
        EXPECT_EQ(words[0], expected);
        EXPECT_EQ(words[last], expected);
        // The message must appear for a placeholder and must be absent for the image that fits.
        EXPECT_EQ(m_console.text.find(message) != std::string::npos, c.placeholder) << m_console.text;
        // A placeholder is a full background too: it needs a texture and a page entry just like
        // the image that fits.
        EXPECT_TRUE(Texture_Exists(background->texture));
        ASSERT_NE(background->pageEntry, nullptr);
        EXPECT_EQ(background->pageEntry->frameWidth, background->GetWidth());
    }
}

// ---- Colour and gradient ---------------------------------------------------------------

TEST_F(BackgroundRuntimeTest, ColourAndGradientImagesHaveTheirCornerColours)
{
    // Script colours are 0xBBGGRR with no alpha, whereas the expected pixels carry alpha 0xFF.
    constexpr uint32_t kScriptGreen = 0x00FF00;
    constexpr uint32_t kScriptRed = 0x0000FF;
    // The last column (row) of a 4-pixel gradient lies 3/4 of the way.
    constexpr uint32_t kMix = 0xFF0040BFu;
    struct Case
    {
        const char* what;
        int kind;            // -1: one colour
        uint32_t corners[4]; // top-left, top-right, bottom-left, bottom-right
    };
    // Column 0 of the horizontal gradient is pure green and column 3 is 3/4 of the way to red: red
    // 255 * 3/4 = 191 = 0xBF and green 255 / 4 = 64 = 0x40, which gives kMix. The vertical
    // gradient does the same by rows.
    const Case cases[] = {
        {"colour", -1, {kRed, kRed, kRed, kRed}},
        {"horizontal", kGradientHorizontal, {kGreen, kMix, kGreen, kMix}},
        {"vertical", kGradientVertical, {kGreen, kGreen, kMix, kMix}},
    };
    int x = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CBackgroundImage* background = Background_AddEmpty();
        if (c.kind < 0)
            ASSERT_TRUE(background->CreateFromColour(4, 4, kScriptRed, false));
        else
            ASSERT_TRUE(background->CreateGradient(4, 4, kScriptGreen, kScriptRed, c.kind, false));
        EXPECT_EQ(background->GetWidth(), 4);
        EXPECT_FALSE(background->GetTransparent());
        ASSERT_TRUE(background->Draw(float(x), 20));
        VertexBatch_Flush();
        // The tolerance of 1 leaves room for rounding in the gradient. The offsets of 3 reach the
        // last column and row of the 4 x 4 image.
        EXPECT_TRUE(Near(Pixel(x, 20), c.corners[0], 1));
        EXPECT_TRUE(Near(Pixel(x + 3, 20), c.corners[1], 1));
        EXPECT_TRUE(Near(Pixel(x, 23), c.corners[2], 1));
        EXPECT_TRUE(Near(Pixel(x + 3, 23), c.corners[3], 1));
        x += 10;
    }
}

// ---- Deletion and copies ---------------------------------------------------------------

TEST_F(BackgroundRuntimeTest, DeletingTwiceGivesOneThenZero)
{
    const int32_t index = Background_Create();
    ASSERT_TRUE(Background_Get(index)->CreateFromColour(2, 2, 0xFF, false));
    // The texture number is kept before the deletion, because the slot gives no background to ask
    // afterwards.
    const int32_t texture = Background_Get(index)->texture;
    EXPECT_EQ(Background_Delete(index), 1);
    EXPECT_FALSE(Texture_Exists(texture));
    EXPECT_FALSE(Background_IsValid(index));
    EXPECT_STREQ(Background_GetName(index), "<undefined>");
    EXPECT_EQ(Background_Delete(index), 0);
    EXPECT_EQ(Background_Delete(-1), 0);
    // This index is one past the end, and has to be tried before the Background_Create below makes
    // it a real slot.
    EXPECT_EQ(Background_Delete(index + 1), 0);
    EXPECT_EQ(Background_Create(), index + 1) << "the deleted slot is not reused";
}

TEST_F(BackgroundRuntimeTest, CopiesOwnTheirImages)
{
    TestFileAreas::WriteFile(m_areas.SaveDir() / "a.png", TestPng());
    const int32_t source = Background_Add("a.png", false, false, false);
    const int32_t copy = Background_Duplicate(source);
    ASSERT_GE(copy, 0);
    // Different image and page-entry pointers show that the duplicate shares neither with its
    // source.
    EXPECT_NE(Background_Get(copy)->image, Background_Get(source)->image);
    EXPECT_NE(Background_Get(copy)->pageEntry, Background_Get(source)->pageEntry);
    // Creating and then deleting is how the test gets a slot that lies inside the table but holds
    // no background.
    const int32_t empty = Background_Create();
    EXPECT_EQ(Background_Delete(empty), 1);
    EXPECT_EQ(Background_Assign(empty, source), 1) << "an empty destination gets a background";
    // The source goes away before either copy is drawn, so a copy that still leaned on the
    // source's image would fail the pixel checks.
    EXPECT_EQ(Background_Delete(source), 1);
    ExpectDrawnBlocks(copy, 0, 0, 0);
    ExpectDrawnBlocks(empty, 40, 0, 0);
    EXPECT_EQ(Background_Duplicate(source), -1);
    EXPECT_EQ(Background_Assign(copy, source), 0) << "the source slot is empty";
}

// ---- Downloads -----------------------------------------------------------------------

// Answers each path of `replies` with its reply, any other path 404 with an
// empty body.
LoopbackResponder ServePaths(std::map<std::string, LoopbackReply> replies)
{
    // The map is moved into the returned function, which therefore keeps its replies for as long
    // as the server holds it.
    return [replies = std::move(replies)](const LoopbackRequest& request) {
        const auto found = replies.find(request.path);
        return found != replies.end() ? found->second : LoopbackReply{404, ""};
    };
}

TEST_F(BackgroundRuntimeTest, DownloadsRaiseTheImageLoadedEventAndFillTheSlot)
{
    // The 404 reply carries a valid PNG on purpose: the image must stay unset because of the
    // status code, not because of the data. "/gif7" has a body that begins like a GIF but does not
    // decode.
    LoopbackHttpServer server(ServePaths({{"/good.png", {200, TestPng()}},
                                          {"/missing.png", {404, TestPng()}},
                                          {"/gif7", {200, "GIF7a-and-more"}},
                                          {"/empty", {200, ""}}}));
    ASSERT_TRUE(server.Listening());
    struct Case
    {
        const char* path;
        double httpStatus;
        double status;
        bool decoded;
        bool complains;
    };
    // The event's status is about the transfer, not the decoding: "/gif7" reports 0 although it
    // gives no image and a console message. An empty body reports -1 even with HTTP 200, and
    // nothing is printed.
    const Case cases[] = {
        {"/good.png", 200, 0, true, false},
        {"/missing.png", 404, 0, false, false},
        {"/gif7", 200, 0, false, true},
        {"/empty", 200, -1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // An event left from the previous case would end the wait at once, and old console text
        // could pass for this case's complaint.
        g_events.clear();
        m_console.text.clear();
        const std::string url = server.Url(c.path);
        const int32_t index = Background_Add(url.c_str(), false, false, false);
        ASSERT_GE(index, 0);
        ASSERT_NE(Background_Get(index), nullptr) << "the slot holds an empty background at once";
        // Width 0 shows that Background_Add returned before any image data was put in the slot.
        EXPECT_EQ(Background_Get(index)->GetWidth(), 0);
        ASSERT_TRUE(RunFramesUntilEvent());
        ASSERT_EQ(g_events.size(), 1u);
        const LoadedEvent& event = g_events[0];
        EXPECT_EQ(event.kind, kBackgroundImageLoadedEvent);
        // Four keys are the ones RecordEvent reads: filename, id, http_status and status.
        EXPECT_EQ(event.keys.size(), 4u);
        EXPECT_EQ(event.filename, url);
        EXPECT_EQ(event.id, index);
        EXPECT_EQ(event.httpStatus, c.httpStatus);
        EXPECT_EQ(event.status, c.status);
        EXPECT_EQ(Background_Get(index)->image != nullptr, c.decoded);
        if (c.decoded)
            ExpectDrawnBlocks(index, 0, 0, 0);
        // The whole line is matched, URL and line end included, so a message about another
        // download does not count.
        const bool complained =
            m_console.text.find("Failed to decode data in Sprite_Add " + url + "\n") != std::string::npos;
        EXPECT_EQ(complained, c.complains) << m_console.text;
    }
}

// Only names that begin with "http://" or "https://" exactly are downloads;
// a download that reaches no server still ends in the event, with no data.
TEST_F(BackgroundRuntimeTest, HttpsNamesAreDownloadsAndOtherSpellingsAreFiles)
{
    // nothing listens on this port
    const std::string url = "https://127.0.0.1:" + std::to_string(LoopbackHttp_ClosedPort()) + "/a.png";

    EXPECT_EQ(Background_Add("HTTP://127.0.0.1/a.png", false, false, false), -1) << "a file name";
    EXPECT_EQ(Background_Add("http:/127.0.0.1/a.png", false, false, false), -1) << "a file name";
    const int32_t index = Background_Add(url.c_str(), false, false, false);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(RunFramesUntilEvent());
    EXPECT_EQ(g_events[0].id, index);
    EXPECT_EQ(g_events[0].filename, url);
    EXPECT_EQ(g_events[0].status, -1);
    // With no server there is no defined HTTP status to expect, so the test only rules out
    // success.
    EXPECT_NE(g_events[0].httpStatus, 200);
    // A failed download leaves the slot occupied by its empty background; it is not deleted.
    ASSERT_TRUE(Background_IsValid(index));
    EXPECT_EQ(Background_Get(index)->image, nullptr);
}

// A URL replaces a slot's image later: the call itself gives 0.
TEST_F(BackgroundRuntimeTest, ReplacingWithAUrlFillsTheSlotWhenTheReplyComes)
{
    LoopbackHttpServer server(ServePaths({{"/good.png", {200, TestPng()}}}));
    ASSERT_TRUE(server.Listening());
    const int32_t index = Background_Create();
    // Leaves an empty slot inside the table, the case where Background_Replace has to make the
    // background itself.
    ASSERT_EQ(Background_Delete(index), 1);
    EXPECT_EQ(Background_Replace(index, server.Url("/good.png").c_str(), false, false, false), 0);
    ASSERT_TRUE(Background_IsValid(index)) << "an empty slot gets a background at once";
    ASSERT_TRUE(RunFramesUntilEvent());
    // The event names the slot that was replaced, so a script can match the reply to its request.
    EXPECT_EQ(g_events[0].id, index);
    ExpectDrawnBlocks(index, 0, 0, 0);
}

} // namespace
