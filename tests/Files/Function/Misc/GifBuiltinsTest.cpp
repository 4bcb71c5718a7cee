// The GIF built-ins on a real GL context: the handle table, the size checks,
// the fixed palette and the quantiser, the file giflib's decoder reads back,
// the output buffer's hold and giflib's write errors.
#include "tests/Files/Function/Misc/MiscTestSupport.h"

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Gif.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "support/FailingAllocations.h"
#include "support/FileAreaSandbox.h"
#include "support/GraphicsTestContext.h"

#include <gif_lib.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace misctest;

// Encodes surfaces with known pixels through the GIF built-ins and compares what a decoder reads
// back. Pixels travel from MakeSurface through gif_add_surface and SaveToBytes into DecodedGif,
// whose accessors give colours, palette indexes and delays. All tests share one GL context, while
// GIFs, surfaces, buffers and the built-in table are cleared after each test. Several tests rely
// on that, as they expect handles and buffers to start at 0.
constexpr int kWindowSize = 32;
using Rgb = std::array<uint8_t, 3>;

// The bytes of a buffer's content.
std::string BufferBytes(double index)
{
    // Only the used part is copied, not the allocated size. A missing buffer gives an empty
    // string, which the decoder then refuses.
    IBuffer* buffer = Buffer_Get(int32_t(index));
    return buffer != nullptr ? std::string(reinterpret_cast<const char*>(buffer->m_pData), size_t(buffer->m_UsedSize))
                             : std::string();
}

// A GIF read back whole with giflib's decoder.
class DecodedGif
{
  public:
    // Hands giflib a pointer to this object, through which Read finds the bytes. If opening or
    // decoding fails, the handle is closed and m_gif stays null, so Ok() is false and the
    // destructor has nothing to do.
    explicit DecodedGif(std::string bytes) : m_bytes(std::move(bytes))
    {
        int error = 0;
        m_gif = DGifOpen(this, Read, &error);
        if (m_gif != nullptr && DGifSlurp(m_gif) != GIF_OK)
        {
            DGifCloseFile(m_gif, &error);
            m_gif = nullptr;
        }
    }
    ~DecodedGif()
    {
        int error = 0;
        if (m_gif != nullptr)
            DGifCloseFile(m_gif, &error);
    }
    // giflib keeps the address of this object and the destructor closes the handle, so a copy
    // would close it twice.
    DecodedGif(const DecodedGif&) = delete;
    DecodedGif& operator=(const DecodedGif&) = delete;

    // Null after a failed decode, so tests must assert Ok() before they use this or the accessors
    // below.
    const GifFileType* operator->() const { return m_gif; }
    bool Ok() const { return m_gif != nullptr; }

    // The colour of frame f's pixel (x, y) through the map that applies.
    Rgb Colour(int f, int x, int y) const
    {
        const SavedImage& image = m_gif->SavedImages[f];
        // A frame's own map takes precedence over the screen's. Quantised frames bring one,
        // fixed-palette frames do not.
        const ColorMapObject* map = image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : m_gif->SColorMap;
        const GifColorType& c = map->Colors[Index(f, x, y)];
        return {c.Red, c.Green, c.Blue};
    }
    // Raster bytes lie row by row in the frame's own width. Nothing is checked, so f, x and y must
    // be inside the file's frames.
    int Index(int f, int x, int y) const
    {
        const SavedImage& image = m_gif->SavedImages[f];
        return image.RasterBits[y * image.ImageDesc.Width + x];
    }
    // Gives -1 for a frame without a graphics control block, a value no stored delay can have.
    int Delay(int f) const
    {
        GraphicsControlBlock control{};
        return DGifSavedExtensionToGCB(m_gif, f, &control) == GIF_OK ? control.DelayTime : -1;
    }

  private:
    static int Read(GifFileType* gif, GifByteType* out, int length)
    {
        auto* self = static_cast<DecodedGif*>(gif->UserData);
        // Never hands out more than is left. At the end it returns 0, which giflib takes as a read
        // error, so a truncated file fails instead of running past the string.
        const size_t n = std::min(size_t(length), self->m_bytes.size() - self->m_position);
        std::memcpy(out, self->m_bytes.data() + self->m_position, n);
        self->m_position += n;
        return int(n);
    }

    std::string m_bytes;
    size_t m_position = 0;
    GifFileType* m_gif = nullptr;
};

class GifBuiltins : public ::testing::Test
{
  protected:
    // The result is only stored here; SetUp asserts it, so each test reports a context that did
    // not start.
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        UseFormat(kNewerFormat);
        Buffer_RegisterBuiltins();
        // Starts with no buffers, so the first gif_open of a test gets buffer 0.
        Buffer_DeleteAll();
    }
    void TearDown() override
    {
        // Comes before Buffer_DeleteAll because an open GIF holds its output buffer.
        Gif_FreeAll();
        Surface_FreeAll();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        GameHeader_Reset();
        // Tests that provoke script errors may leave the flag raised, and the next test must not
        // start with it.
        Error_SetRaised(false);
    }

    // A surface of the size whose pixel (x, y) is colour(x, y).
    template <typename Colour> static int32_t MakeSurface(int width, int height, Colour colour)
    {
        const int32_t id = Surface_Create(width, height, -1);
        EXPECT_GE(id, 0);
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const Rgb c = colour(x, y);
                // Four bytes per pixel, row by row: at width 32, pixel (1, 2) starts at (2 * 32 +
                // 1) * 4 = 260.
                uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = 0xFF;
            }
        // Writes straight into the surface's texture, so no drawing, blending or rounding can
        // alter the colours the tests compare.
        Texture_WritePixels(rgba.data(), Texture_GetObject(Surface_GetTexture(id)), 0, 0, width, height);
        return id;
    }
    static int32_t PlainSurface(int width, int height, Rgb colour)
    {
        return MakeSurface(width, height, [colour](int, int) { return colour; });
    }

    // Saving closes the GIF, so this works once per handle. The buffer stays alive afterwards and
    // counts in Buffer_CountLive.
    static std::string SaveToBytes(double gif)
    {
        const double buffer = Call("gif_save_buffer", Args{R(gif)});
        EXPECT_GE(buffer, 0.0);
        return BufferBytes(buffer);
    }

    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* GifBuiltins::s_gl = nullptr;
bool GifBuiltins::s_started = false;

// The failed open takes no entry, so the next two get 0 and 1. Saving 0 frees it for the next
// open, and the one after gets 2 because 1 is still in use.
TEST_F(GifBuiltins, HandlesTakeTheFirstFreeEntry)
{
    EXPECT_EQ(ErrorOf("gif_open", Args{R(64)}), kGifOpenNoSize);
    EXPECT_EQ(Call("gif_open", Args{R(64), R(64)}), 0.0);
    EXPECT_EQ(Call("gif_open", Args{R(64), R(64)}), 1.0);
    EXPECT_GE(Call("gif_save_buffer", Args{R(0)}), 0.0);
    EXPECT_EQ(Call("gif_open", Args{R(64), R(64)}), 0.0);
    EXPECT_EQ(Call("gif_open", Args{R(64), R(64)}), 2.0);
}

// GIF stores its sides in 16 bits, so 1 to 65535 is the valid range. The two accepted sizes at the
// end get handles 0 and 1, which shows that the refused ones took no entry.
TEST_F(GifBuiltins, SidesOutsideSixteenBitsGiveMinusOne)
{
    struct Case
    {
        double width;
        double height;
        double result;
    };
    const Case cases[] = {{0, 64, -1},  {64, 0, -1},    {70000, 64, -1}, {64, 65536, -1},
                          {-3, 64, -1}, {1e12, 64, -1}, {65535, 1, 0},   {1, 65535, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Call("gif_open", Args{R(c.width), R(c.height)}), c.result) << c.width << " x " << c.height;
    // Refused sizes make no buffer.
    EXPECT_EQ(Buffer_CountLive(nullptr), 2);
}

TEST_F(GifBuiltins, InvalidHandlesAndMissingSurfacesGiveMinusOne)
{
    const int32_t surface = PlainSurface(32, 32, {1, 2, 3});
    const double gif = Call("gif_open", Args{R(32), R(32)});
    const double saved = Call("gif_open", Args{R(32), R(32)});
    EXPECT_GE(Call("gif_save_buffer", Args{R(saved)}), 0.0);
    // Three kinds of bad handle: negative, already saved, and never opened.
    for (double handle : {-1.0, saved, 7.0})
    {
        EXPECT_EQ(Call("gif_add_surface", Args{R(handle), R(surface), R(1)}), -1.0) << handle;
        EXPECT_EQ(Call("gif_save", Args{R(handle), S("x.gif")}), -1.0) << handle;
        EXPECT_EQ(Call("gif_save_buffer", Args{R(handle)}), -1.0) << handle;
    }
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface + 5), R(1)}), -1.0);
    // The failed attempt before must leave the GIF usable. Success is reported as 0.
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(1)}), 0.0);
}

// The GIF's own pixels count, not the surface's 1024: 2 x 251 = 502 is refused, 1 x 503 is
// accepted. The limit applies only to the quantiser, so 20 x 20 passes when the last extra
// argument is 0 and fails when it is 2 or left out.
TEST_F(GifBuiltins, QuantiserNeedsFiveHundredAndThreePixels)
{
    const int32_t surface = PlainSurface(32, 32, {1, 2, 3});
    struct Case
    {
        double width;
        double height;
        std::vector<double> extra; // beyond gif, surface, delay
        // ErrorOf gives "<no error>" when the call raises nothing.
        std::string error;
    };
    const Case cases[] = {
        {20, 20, {}, kGifTooSmall}, {20, 20, {0, 0}, kGifTooSmall}, {20, 20, {0, 0, 2}, kGifTooSmall},
        {2, 251, {}, kGifTooSmall}, {1, 503, {}, "<no error>"},     {20, 20, {0, 0, 0}, "<no error>"},
    };
    for (const Case& c : cases)
    {
        const double gif = Call("gif_open", Args{R(c.width), R(c.height)});
        std::vector<RValue> values = {R(gif), R(surface), R(1)};
        for (double x : c.extra)
            values.push_back(R(x));
        EXPECT_EQ(ErrorOf("gif_add_surface", Args(values)), c.error) << c.width << " x " << c.height;
    }
}

TEST_F(GifBuiltins, DecoderReadsScreenPaletteLoopAndDelays)
{
    const int32_t surface = PlainSurface(32, 32, {200, 100, 50});
    // The background colour has red in its low byte. In the fixed palette full red is 7 << 5 =
    // 224, the index checked below.
    const double gif = Call("gif_open", Args{R(32), R(32), R(0x0000FF)});
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(5), R(0), R(0), R(0)}), 0.0);
    // Without the trailing arguments the frame goes through the quantiser, so the middle frame is
    // the only one with a palette of its own.
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(7)}), 0.0);
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(300), R(0), R(0), R(0)}), 0.0);
    const std::string bytes = SaveToBytes(gif);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");

    const DecodedGif decoded(bytes);
    ASSERT_TRUE(decoded.Ok());
    EXPECT_EQ(decoded->SWidth, 32);
    EXPECT_EQ(decoded->SHeight, 32);
    EXPECT_EQ(decoded->SBackGroundColor, 224); // pure red
    ASSERT_NE(decoded->SColorMap, nullptr);
    ASSERT_EQ(decoded->SColorMap->ColorCount, 256);
    // The fixed palette's index holds three bits of red, three of green and two of blue. Each
    // entry is the middle of its range: steps of 32 from 15 for red and green, steps of 64 from 31
    // for blue.
    const int levels[] = {15, 47, 79, 111, 143, 175, 207, 239};
    const int blues[] = {31, 95, 159, 223};
    for (int i = 0; i < 256; ++i)
    {
        const GifColorType& c = decoded->SColorMap->Colors[i];
        EXPECT_EQ(c.Red, levels[i >> 5]) << i;
        EXPECT_EQ(c.Green, levels[(i >> 2) & 7]) << i;
        EXPECT_EQ(c.Blue, blues[i & 3]) << i;
    }
    ASSERT_EQ(decoded->ImageCount, 3);
    // 300 does not fit into one byte, so it also checks the delay's high byte.
    const int delays[] = {5, 7, 300};
    const bool quantised[] = {false, true, false};
    for (int f = 0; f < 3; ++f)
    {
        const SavedImage& image = decoded->SavedImages[f];
        EXPECT_EQ(decoded.Delay(f), delays[f]) << f;
        EXPECT_EQ(image.ImageDesc.ColorMap != nullptr, quantised[f]) << f;
        if (image.ImageDesc.ColorMap != nullptr)
        {
            EXPECT_EQ(image.ImageDesc.ColorMap->ColorCount, 256);
        }
        // Each frame carries the loop extension, its continuation and the graphics control block,
        // in this order.
        ASSERT_EQ(image.ExtensionBlockCount, 3) << f;
        const ExtensionBlock* blocks = image.ExtensionBlocks;
        EXPECT_EQ(blocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[0].Bytes), size_t(blocks[0].ByteCount)),
                  "NETSCAPE2.0");
        EXPECT_EQ(blocks[1].Function, CONTINUE_EXT_FUNC_CODE);
        ASSERT_EQ(blocks[1].ByteCount, 3);
        // Sub-block id 1, followed by a 16-bit loop count of 0, which means repeat without end.
        EXPECT_EQ(std::vector<int>(blocks[1].Bytes, blocks[1].Bytes + 3), (std::vector<int>{1, 0, 0}));
        EXPECT_EQ(blocks[2].Function, GRAPHICS_EXT_FUNC_CODE);
        // The quantiser keeps the single colour exactly. The fixed palette rounds it: 200 >> 5 = 6
        // gives 207, 100 >> 5 = 3 gives 111, and 50 >> 6 = 0 gives 31.
        EXPECT_EQ(decoded.Colour(f, 3, 3), (quantised[f] ? Rgb{200, 100, 50} : Rgb{207, 111, 31})) << f;
    }
}

// With offsets 16 and 8, frame pixel (x, y) reads the surface at (x + 16, y + 8). That stays
// inside the 32 x 32 surface only for x < 16 and y < 24; everything else must take the background
// index.
TEST_F(GifBuiltins, FixedPaletteFrameOffPartOfItsSurfaceShowsTheBackground)
{
    const int32_t surface = PlainSurface(32, 32, {0, 255, 0});
    const double gif = Call("gif_open", Args{R(32), R(32), R(0xFF0000)});
    EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(1), R(16), R(8), R(0)}), 0.0);
    const DecodedGif decoded(SaveToBytes(gif));
    ASSERT_TRUE(decoded.Ok());
    const int background = 3; // pure blue
    const int green = 7 << 2;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(decoded.Index(0, x, y), (x < 16 && y < 24) ? green : background) << x << "," << y;
}

TEST_F(GifBuiltins, QuantisedQuadrantsComeBackExactlyAndTheSameEachRun)
{
    // Listed top left, top right, bottom left, bottom right, matching the index computed from x
    // and y below.
    const Rgb quadrants[4] = {{200, 40, 90}, {0, 0, 0}, {255, 255, 255}, {30, 160, 220}};
    const int32_t surface =
        MakeSurface(64, 64, [&](int x, int y) { return quadrants[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)]; });
    // Both runs encode the same surface from a fresh GIF. Equal bytes show that the quantiser
    // carries nothing over from one run to the next.
    std::string runs[2];
    for (std::string& run : runs)
    {
        const double gif = Call("gif_open", Args{R(64), R(64)});
        EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(4)}), 0.0);
        run = SaveToBytes(gif);
    }
    EXPECT_EQ(runs[0], runs[1]);
    const DecodedGif decoded(runs[0]);
    ASSERT_TRUE(decoded.Ok());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(decoded.Colour(0, x, y), quadrants[(y < 32 ? 0 : 2) + (x < 32 ? 0 : 1)]) << x << "," << y;
}

// gif_open creates its output buffer at once, here as buffer 0, and holds it so that a script
// cannot delete it. Saving returns that same buffer and ends the hold, after which the delete goes
// through.
TEST_F(GifBuiltins, OutputBufferIsHeldUntilTheGifIsSaved)
{
    ASSERT_EQ(Call("gif_open", Args{R(32), R(32)}), 0.0);
    ASSERT_NE(Buffer_Get(0), nullptr);
    EXPECT_EQ(ErrorOf("buffer_delete", Args{R(0)}), "Cannot delete buffer, it's in use by 1 others");
    ASSERT_NE(Buffer_Get(0), nullptr);
    EXPECT_EQ(Call("gif_save_buffer", Args{R(0)}), 0.0);
    EXPECT_EQ(ErrorOf("buffer_delete", Args{R(0)}), "<no error>");
    EXPECT_EQ(Buffer_Get(0), nullptr);
}

// An empty type of the test's own, so that EXPECT_THROW cannot mistake some other exception for
// the one from the failure callback.
struct OutOfMemory
{
};

// A buffer that cannot grow makes giflib's writes fail: the result is -1, or,
// when the allocator's failure path throws, the exception arrives after
// giflib has returned. Either way the entry is free and the buffer gone.
TEST_F(GifBuiltins, EncodingErrorFreesTheEntryAndDeletesTheBuffer)
{
    // A save that goes through anyway stays inside the test's own areas.
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("gifgame"));
    // The products wrap at 256 and give a busy pattern that compresses badly, so the encoded data
    // outgrows the buffer's first size and forces it to grow.
    const int32_t surface = MakeSurface(256, 256,
                                        [](int x, int y) {
                                            return Rgb{uint8_t(x * 37 + y * 11), uint8_t(x * y), uint8_t(y * 53)};
                                        });
    for (bool throwing : {false, true})
        for (const char* name : {"gif_save_buffer", "gif_save"})
        {
            const std::string label = std::string(name) + (throwing ? " throwing" : "");
            const double gif = Call("gif_open", Args{R(256), R(256)});
            // Handle 0 in every pass shows that the failure before it gave its entry back.
            ASSERT_EQ(gif, 0.0) << label;
            EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(1), R(0), R(0), R(0)}), 0.0);
            if (throwing)
                MemoryManager_SetFailureCallback([](const char*, int) { throw OutOfMemory{}; });
            ::testing::internal::CaptureStdout(); // the allocator's failure report
            {
                // Lives only for the inner block, so the checks after it run with normal
                // allocation.
                FailingAllocations noGrowth(size_t(kGifBufferStartSize) + 2);
                Args args = std::string(name) == "gif_save" ? Args{R(gif), S("x.gif")} : Args{R(gif)};
                if (throwing)
                    EXPECT_THROW(GameCall(name, static_cast<Args&&>(args)), OutOfMemory) << label;
                else
                    EXPECT_EQ(Call(name, static_cast<Args&&>(args)), -1.0) << label;
            }
            ::testing::internal::GetCapturedStdout();
            MemoryManager_SetFailureCallback(nullptr);
            // The failed save must delete its output buffer itself, since the script never
            // received an index for it.
            EXPECT_EQ(Buffer_CountLive(nullptr), 0) << label;
            EXPECT_EQ(Call("gif_save_buffer", Args{R(gif)}), -1.0) << label;
        }
}

// The first run saves to a buffer and the second to a file. As encoding the same surface gives the
// same bytes each time, the two can be compared directly.
TEST_F(GifBuiltins, SaveWritesTheEncodedGifIntoTheSaveArea)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("gifgame"));
    const int32_t surface = PlainSurface(32, 32, {10, 20, 30});
    std::string expected;
    for (int run = 0; run < 2; ++run)
    {
        const double gif = Call("gif_open", Args{R(32), R(32)});
        EXPECT_EQ(Call("gif_add_surface", Args{R(gif), R(surface), R(2)}), 0.0);
        if (run == 0)
            expected = SaveToBytes(gif);
        else
            EXPECT_EQ(Call("gif_save", Args{R(gif), S("clip.gif")}), 0.0);
    }
    EXPECT_EQ(TestFileAreas::ReadFile(areas.SaveDir() / "clip.gif"), expected);
    // Only the buffer handed to the script by gif_save_buffer is left.
    EXPECT_EQ(Buffer_CountLive(nullptr), 1);

    // A name that climbs out of the save area still reports success, even for a GIF without
    // frames, but no file may appear at the place it points to.
    const double gif = Call("gif_open", Args{R(32), R(32)});
    EXPECT_EQ(Call("gif_save", Args{R(gif), S("../../escaped.gif")}), 0.0);
    EXPECT_FALSE(std::filesystem::exists(areas.SaveDir() / "../../escaped.gif"));
}

} // namespace
