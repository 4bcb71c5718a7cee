// sprite_add and sprite_replace: image files cut into strips of frames, the
// argument forms, and downloads from a server on 127.0.0.1 whose completion
// raises event 60 with its four-entry map and fills the slot.
#include "tests/Files/Function/ResourceBuiltinCall.h"
#include "tests/Files/IO/AsyncTestSupport.h"
#include "tests/Files/Object/CollisionFixture.h"

#include "Files/IO/Http.h"
#include "Files/Sprite/Sprite.h"
#include "support/FileAreaSandbox.h"
#include "support/LoopbackHttpServer.h"
#include "support/StalledHttpServer.h"
#include "support/TestImageFiles.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
using namespace resourcebuiltins;

// Frames a test may run while it waits for events; with a pause after each
// this is far more time than any download of these tests needs.
constexpr int kMaxFrames = 15000;
// With kMaxFrames this gives a wait at least 15000 times 2 ms, or 30 seconds, before
// RunUntilEvents gives up.
constexpr auto kFramePause = std::chrono::milliseconds(2);
// These extra frames run after the awaited count is reached, so a second event for the same
// download would still land in g_events and fail the size checks that follow.
constexpr int kSettleFrames = 5;
constexpr int kImageLoadedEvent = 60;
// JPEG is lossy (blue changes every column and its chroma is blurred): a
// channel may move this far, well below the 64 that red moves between the
// columns of two neighbouring 16-pixel frames.
constexpr int kJpegTolerance = 40;
// The body starts with the JPEG signature, so it gets past a check of the first bytes and fails
// only when the data is decoded. The length 3 is given explicitly to take exactly those bytes.
const std::string kFakeJpeg = std::string("\xFF\xD8\xFF", 3) + "this is not a JPEG stream";

// What one raised event showed while it ran.
struct SeenEvent
{
    int kind = 0;
    std::vector<std::string> keys; // sorted
    std::string filename;
    // NAN is unequal to every number, itself included, so a value that was never filled in fails
    // an EXPECT_EQ, where a default of 0 could pass for a good status.
    double id = NAN;
    double httpStatus = NAN;
    double status = NAN;
};
// The hook is a plain function with no object of its own, so it shares its results with the tests
// through this list. SetUp and TearDown empty it, and tests that loop over cases empty it again so
// that entry 0 belongs to the current case.
std::vector<SeenEvent> g_events;

// Installed as the event hook by SetUp. It copies the map's values while the event runs, so the
// checks made afterwards do not depend on the map still existing.
void RecordEvent(int kind, int32_t map)
{
    SeenEvent seen;
    seen.kind = kind;
    seen.keys = AsyncTest_MapKeys(map);
    // Sorting makes the comparison with the expected key list independent of the order in which
    // the map gives out its keys.
    std::sort(seen.keys.begin(), seen.keys.end());
    seen.filename = AsyncTest_MapString(map, "filename");
    seen.id = AsyncTest_MapReal(map, "id");
    seen.httpStatus = AsyncTest_MapReal(map, "http_status");
    seen.status = AsyncTest_MapReal(map, "status");
    g_events.push_back(seen);
}

// The files the server hands out, by path.
LoopbackReply ServeImages(const LoopbackRequest& request)
{
    // The strips are 64 pixels wide, so a request for 4 frames must give frames 16 pixels wide,
    // starting at columns 0, 16, 32 and 48.
    if (request.path == "/strip.png")
        return {200, TestImage_File(TestImageFormat::Png, 64, 16)};
    if (request.path == "/strip.jpg")
        return {200, TestImage_File(TestImageFormat::Jpeg, 64, 16)};
    if (request.path == "/strip.gif")
        return {200, TestImage_File(TestImageFormat::Gif, 64, 16)};
    if (request.path == "/fake.jpg")
        return {200, kFakeJpeg};
    // A successful answer without a body. It separates "the server said 200" from "there was data
    // to load".
    if (request.path == "/empty")
        return {200, ""};
    // The 404 carries a body on purpose: the failure test expects status 0 for it, unlike the
    // empty 200, which gives -1.
    return {404, "no such image"};
}

// Joins the collision fixture, which supplies instances and the captured console, with a sandboxed
// file area and a recording event hook. Tests start a load, drive the asynchronous phase by hand
// through RunUntilEvents and then look at both g_events and the sprite slot.
class SpriteAddBuiltins : public collisiontest::CollisionTest
{
  protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        AsyncTest_Start();
        ASSERT_TRUE(m_areas.Enter("spriteadd"));
        g_events.clear();
        // The hook in force is kept before it is replaced, so that TearDown can put it back.
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(RecordEvent);
    }
    void TearDown() override
    {
        // Whatever is left is finished and swept so no request outlives the test.
        Http_Shutdown();
        // Requests that have not finished, such as the stalled one, are marked complete by hand,
        // because the sweep below has to find them finished.
        for (HTTP_REQ_CONTEXT* context = Async_ListHead(); context != nullptr; context = context->m_pNext)
            context->m_status.store(kAsyncStatusComplete);
        // RecordEvent is still installed here, so events raised by this last sweep go into
        // g_events, which is emptied below, and not to the restored hook.
        Async_ProcessRequests();
        Async_SetEventHook(m_savedHook);
        // A download test expects this counter to be exactly 1 after it starts a request, so
        // nothing may be carried over from an earlier test.
        g_HttpInUse.store(0);
        g_events.clear();
        m_areas.Leave();
        CollisionTest::TearDown();
    }

    // Puts a file where a bare name passed to sprite_add or sprite_replace is found.
    void WriteBundle(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / name, bytes);
    }
    // Runs the asynchronous phase until `count` events were raised, at most
    // kMaxFrames times with a short pause after each, then a few more frames
    // to show no other comes. How long it took decides nothing.
    static bool RunUntilEvents(size_t count)
    {
        // The count is tested before each frame, so the loop ends as soon as enough events are
        // there and does no work if they already are.
        for (int frame = 0; frame < kMaxFrames && g_events.size() < count; ++frame)
        {
            // Transfers are advanced first, so a request that finishes in this poll can be handled
            // by the processing call of the same frame.
            Http_Poll();
            Async_ProcessRequests();
            std::this_thread::sleep_for(kFramePause);
        }
        // The frames ran out first. Callers wrap the result in ASSERT_TRUE, since reading
        // g_events[0] from an empty list would be undefined behaviour.
        if (g_events.size() < count)
            return false;
        for (int i = 0; i < kSettleFrames; ++i)
        {
            Http_Poll();
            Async_ProcessRequests();
        }
        return true;
    }
    // The six-argument form of sprite_add with zeros for everything after the frame count. The
    // result is the slot index, or -1 for a missing file.
    static double Add6(const std::string& name, double count)
    {
        return Call("sprite_add", Args{S(name.c_str()), R(count), R(0), R(0), R(0), R(0)}).Real();
    }
    // Every frame's first pixel is the column of the image where it was cut.
    static void ExpectCutAtColumns(int32_t index, int tolerance)
    {
        const CSprite* sprite = SpriteAt(index);
        // The loop indexes bitmaps by frame number, so both counts must agree first. A failed
        // ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(sprite->bitmapCount, sprite->frameCount);
        for (int32_t frame = 0; frame < sprite->frameCount; ++frame)
        {
            // Frame 2 of a 16-pixel strip is compared with column 32. For a 10-pixel image cut
            // into 3 frames the starts are columns 0, 3 and 6.
            const ImageRgb expected = TestImage_ColumnColour(frame * sprite->width);
            const uint8_t* p = sprite->bitmaps[frame]->pixels;
            EXPECT_LE(std::abs(p[0] - expected.red), tolerance) << "frame " << frame;
            EXPECT_LE(std::abs(p[1] - expected.green), tolerance) << "frame " << frame;
            EXPECT_LE(std::abs(p[2] - expected.blue), tolerance) << "frame " << frame;
            // The tolerance covers colour only: alpha must be fully opaque even for a JPEG.
            EXPECT_EQ(p[3], 255) << "frame " << frame;
        }
    }

    TestFileAreas m_areas;
    AsyncEventHook m_savedHook = nullptr;
    ResourceRegistry m_registry;
};

struct StripCase
{
    TestImageFormat format;
    const char* file;
    int32_t width;
    // The number of frames asked for; `frames` below is the number expected, which differs when
    // the request is zero or negative.
    int32_t count;
    int32_t frames;
    int32_t frameWidth;
    int tolerance;
};

TEST_F(SpriteAddBuiltins, ImageFilesAreCutIntoFramesOfEqualWidth)
{
    // Counts of 0 and -3 are treated as 1 and keep the full width. In the 10-pixel row each frame
    // is 10 / 3 = 3 pixels wide, and the last column belongs to no frame.
    const StripCase cases[] = {
        {TestImageFormat::Png, "a.png", 64, 4, 4, 16, 0},
        {TestImageFormat::Png, "b.png", 64, 0, 1, 64, 0},
        {TestImageFormat::Png, "c.png", 64, -3, 1, 64, 0},
        {TestImageFormat::Png, "d.png", 10, 3, 3, 3, 0},
        {TestImageFormat::Jpeg, "e.jpg", 64, 4, 4, 16, kJpegTolerance},
        {TestImageFormat::Gif, "f.gif", 64, 4, 4, 16, 0},
    };
    for (const StripCase& c : cases)
    {
        SCOPED_TRACE(c.file);
        WriteBundle(c.file, TestImage_File(c.format, c.width, 16));
        const double index = Add6(c.file, c.count);
        ASSERT_GE(index, 0.0);
        EXPECT_EQ(Call("sprite_get_number", Args{R(index)}).Real(), c.frames);
        EXPECT_EQ(Call("sprite_get_width", Args{R(index)}).Real(), c.frameWidth);
        EXPECT_EQ(Call("sprite_get_height", Args{R(index)}).Real(), 16.0);
        ExpectCutAtColumns(int32_t(index), c.tolerance);
    }
}

TEST_F(SpriteAddBuiltins, AMissingFileGivesMinusOneAndNoSlot)
{
    const int32_t before = Sprite_Count();
    EXPECT_EQ(Add6("nothing.png", 1), -1.0);
    EXPECT_EQ(Sprite_Count(), before);
    WriteBundle("here.png", TestImage_File(TestImageFormat::Png, 8, 8));
    // The next sprite gets the index that equals the old count, so the failed call left no hole
    // behind.
    EXPECT_EQ(Add6("here.png", 1), double(before));
}

TEST_F(SpriteAddBuiltins, ArgumentFormsSetTheFlags)
{
    WriteBundle("s.png", TestImage_File(TestImageFormat::Png, 8, 8));
    const double shortForm = Add6("s.png", 1);
    // In the eight-argument form the value after the frame count asks for precise collision, the 1
    // further on for smoothing, and the last two set the origin to (3, 4).
    const double longForm = Call("sprite_add", Args{S("s.png"), R(2), R(1), R(0), R(1), R(0), R(3), R(4)}).Real();
    ASSERT_GE(shortForm, 0.0);
    ASSERT_GE(longForm, 0.0);
    EXPECT_FALSE(SpriteAt(int32_t(shortForm))->precise);
    EXPECT_TRUE(SpriteAt(int32_t(longForm))->precise);
    EXPECT_TRUE(SpriteAt(int32_t(longForm))->smooth);
    EXPECT_EQ(SpriteAt(int32_t(longForm))->frameCount, 2);
    EXPECT_EQ(SpriteAt(int32_t(longForm))->xOrigin, 3);
    EXPECT_EQ(SpriteAt(int32_t(longForm))->yOrigin, 4);
    // Two arguments fit neither form and raise an error, whereas sprite_replace with a count it
    // does not know only returns -1.
    EXPECT_EQ(Raises("sprite_add", Args{S("s.png"), R(1)}), "sprite_add() - wrong number of arguments");

    // The short replace form asks for precise collision.
    const double target = shortForm;
    // Seven arguments: index, file, frame count and four settings. None of them mentions
    // precision, yet the sprite, which was not precise before, becomes so.
    EXPECT_EQ(Call("sprite_replace", Args{R(target), S("s.png"), R(4), R(0), R(0), R(1), R(2)}).Real(), 1.0);
    EXPECT_TRUE(SpriteAt(int32_t(target))->precise);
    EXPECT_EQ(SpriteAt(int32_t(target))->frameCount, 4);
    // The nine-argument form carries the precise setting itself, and its 0 clears what the
    // previous call set.
    EXPECT_EQ(Call("sprite_replace", Args{R(target), S("s.png"), R(1), R(0), R(0), R(0), R(0), R(0), R(0)}).Real(),
              1.0);
    EXPECT_FALSE(SpriteAt(int32_t(target))->precise);
    // Any other count, or no sprite, leaves -1 and the sprite alone.
    EXPECT_EQ(Call("sprite_replace", Args{R(target), S("s.png"), R(2), R(0), R(0), R(0), R(0), R(0)}).Real(), -1.0);
    EXPECT_EQ(Call("sprite_replace", Args{R(57), S("s.png"), R(2), R(0), R(0), R(0), R(0)}).Real(), -1.0);
    // Both refused calls asked for 2 frames, so a count of 1 shows that the last successful
    // replacement still stands.
    EXPECT_EQ(SpriteAt(int32_t(target))->frameCount, 1);
}

TEST_F(SpriteAddBuiltins, ReplacingMarksTheInstancesShowingTheSprite)
{
    WriteBundle("s.png", TestImage_File(TestImageFormat::Png, 8, 8));
    const double index = Add6("s.png", 1);
    ASSERT_GE(index, 0.0);
    LoadShapes({{"obj_user", int32_t(index)}});
    CInstance* user = Place(0, 10, 10);
    ASSERT_NE(user, nullptr);
    // The mark is cleared by hand, because one left from placing the instance would let the final
    // check pass without the replacement doing anything.
    user->instanceFlags &= ~kInstanceFlagBBoxDirty;
    EXPECT_EQ(Call("sprite_replace", Args{R(index), S("s.png"), R(2), R(0), R(0), R(0), R(0)}).Real(), 1.0);
    EXPECT_NE(user->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

struct DownloadCase
{
    const char* path;
    int32_t frames;
    int tolerance;
};

TEST_F(SpriteAddBuiltins, ADownloadFillsItsSlotAndRaisesEvent60)
{
    LoopbackHttpServer server(ServeImages);
    const DownloadCase cases[] = {
        {"/strip.png", 4, 0},
        {"/strip.jpg", 4, kJpegTolerance},
        {"/strip.gif", 4, 0},
    };
    for (const DownloadCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        g_events.clear();
        const std::string url = server.Url(c.path);
        const double index = Add6(url, c.frames);
        ASSERT_GE(index, 0.0);
        // The slot exists at once, empty.
        ASSERT_TRUE(Sprite_IsValid(int32_t(index)));
        EXPECT_EQ(SpriteAt(int32_t(index))->frameCount, 0);
        // Exactly 1 on each pass also shows that the previous download gave its use back.
        EXPECT_EQ(g_HttpInUse.load(), 1);

        ASSERT_TRUE(RunUntilEvents(1));
        // RunUntilEvents waits for at least one event; this check rules out a second.
        ASSERT_EQ(g_events.size(), 1u);
        const SeenEvent& event = g_events[0];
        EXPECT_EQ(event.kind, kImageLoadedEvent);
        EXPECT_EQ(event.keys, (std::vector<std::string>{"filename", "http_status", "id", "status"}));
        EXPECT_EQ(event.filename, url);
        EXPECT_EQ(event.id, index);
        EXPECT_EQ(event.httpStatus, 200.0);
        EXPECT_EQ(event.status, 0.0);
        EXPECT_EQ(SpriteAt(int32_t(index))->frameCount, c.frames);
        EXPECT_EQ(SpriteAt(int32_t(index))->width, 16);
        // The slot's name must still lead to its index after the downloaded image has been put
        // into it.
        EXPECT_EQ(Sprite_Lookup(Sprite_GetName(int32_t(index))), int32_t(index));
        ExpectCutAtColumns(int32_t(index), c.tolerance);
    }
}

struct FailedDownloadCase
{
    const char* path;
    double httpStatus;
    double status;
    // Says whether the decode message must appear. The comparison works both ways, so an
    // unexpected message fails the row too.
    bool decodeMessage;
};

TEST_F(SpriteAddBuiltins, AFailedDownloadReportsItsStatusAndLeavesTheSlotEmpty)
{
    LoopbackHttpServer server(ServeImages);
    // The status is -1 only for the missing body. An undecodable body still reports 0, so a script
    // cannot tell from the status alone that the sprite has frames.
    const FailedDownloadCase cases[] = {
        {"/missing.png", 404, 0, false}, // a body came with the 404
        {"/empty", 200, -1, false},
        // FF D8 FF that no JPEG decoder takes, nor any later signature.
        {"/fake.jpg", 200, 0, true},
    };
    for (const FailedDownloadCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        g_events.clear();
        m_console.text.clear();
        const std::string url = server.Url(c.path);
        const double index = Add6(url, 1);
        ASSERT_TRUE(RunUntilEvents(1));
        ASSERT_EQ(g_events.size(), 1u);
        EXPECT_EQ(g_events[0].kind, kImageLoadedEvent);
        EXPECT_EQ(g_events[0].id, index);
        EXPECT_EQ(g_events[0].httpStatus, c.httpStatus);
        EXPECT_EQ(g_events[0].status, c.status);
        EXPECT_EQ(SpriteAt(int32_t(index))->frameCount, 0);
        const std::string message = "Failed to decode data in Sprite_Add " + url + "\n";
        EXPECT_EQ(m_console.text.find(message) != std::string::npos, c.decodeMessage) << m_console.text;
    }
}

TEST_F(SpriteAddBuiltins, ReplacingFromAUrlAnswersZeroAndLoadsLater)
{
    LoopbackHttpServer server(ServeImages);
    WriteBundle("s.png", TestImage_File(TestImageFormat::Png, 8, 8));
    const double index = Add6("s.png", 1);
    ASSERT_GE(index, 0.0);
    LoadShapes({{"obj_user", int32_t(index)}});
    CInstance* user = Place(0, 10, 10);
    ASSERT_NE(user, nullptr);
    user->instanceFlags &= ~kInstanceFlagBBoxDirty;

    const std::string url = server.Url("/strip.png");
    // 0 means the load has only begun; a replacement from a local file answers 1 because it is
    // already done.
    EXPECT_EQ(Call("sprite_replace", Args{R(index), S(url.c_str()), R(2), R(0), R(0), R(0), R(0)}).Real(), 0.0);
    // The old 8-pixel image stays in place until the download completes.
    EXPECT_EQ(SpriteAt(int32_t(index))->width, 8);
    ASSERT_TRUE(RunUntilEvents(1));
    EXPECT_EQ(g_events[0].id, index);
    EXPECT_EQ(SpriteAt(int32_t(index))->frameCount, 2);
    // The 64-pixel strip cut into 2 frames gives a width of 32.
    EXPECT_EQ(SpriteAt(int32_t(index))->width, 32);
    EXPECT_NE(user->instanceFlags & kInstanceFlagBBoxDirty, 0u);
}

TEST_F(SpriteAddBuiltins, ADownloadIsNotHeldUpByAStalledRequest)
{
    // A request to a server that never answers, with the long default
    // deadlines: it stalls for the whole test.
    StalledHttpServer silent;
    LoopbackHttpServer server(ServeImages);
    ASSERT_TRUE(silent.Listening());
    ASSERT_TRUE(server.Listening());
    // Started before the download, so the stalled request is already under way when the sprite's
    // own request joins it.
    HTTP_REQ_CONTEXT_LINUX* stalled = Http_Get(silent.Url("/").c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(stalled, nullptr);
    const double index = Add6(server.Url("/strip.png"), 4);
    ASSERT_GE(index, 0.0);
    ASSERT_TRUE(RunUntilEvents(1));
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].kind, kImageLoadedEvent);
    EXPECT_EQ(g_events[0].id, index);
    EXPECT_EQ(g_events[0].status, 0.0);
    EXPECT_EQ(SpriteAt(int32_t(index))->frameCount, 4);
    // The stalled request must be untouched, and the in-flight count of 1 is that request alone.
    // TearDown ends it later.
    EXPECT_EQ(stalled->m_status.load(), kAsyncStatusInProgress);
    EXPECT_EQ(Http_InFlightCount(), 1);
}

TEST_F(SpriteAddBuiltins, ASlotDeletedBeforeItsDownloadCompletesStaysEmpty)
{
    LoopbackHttpServer server(ServeImages);
    const double index = Add6(server.Url("/strip.png"), 4);
    ASSERT_GE(index, 0.0);
    // No frame has run since the download began, so its completion cannot have been processed
    // before the slot is deleted.
    EXPECT_EQ(Call("sprite_delete", Args{R(index)}).Real(), 1.0);
    ASSERT_TRUE(RunUntilEvents(1));
    // The event still comes and reports success, since the transfer itself went well; only the
    // slot must not come back to life.
    EXPECT_EQ(g_events[0].status, 0.0);
    EXPECT_FALSE(Sprite_IsValid(int32_t(index)));
}

} // namespace
