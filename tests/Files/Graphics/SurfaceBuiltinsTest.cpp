// The surface and screen-capture built-ins called by name through the
// registry, on the game window in a private X server: their errors, target
// and resize rules, pixel reads, copies and the PNG files they save.
#include <gtest/gtest.h>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_GraphicsSurface.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Platform/Bitmap.h"
#include "Platform/MemoryManager.h"
#include "Files/Graphics/RenderState.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics/ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Room/Room.h"
#include "support/FileAreaSandbox.h"
#include "support/GraphicsWindow.h"
#include "tests/Files/Function/GameBuiltinCall.h"

#include "PngReadback.h"

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

constexpr int kDisplayWidth = 320;
constexpr int kDisplayHeight = 240;
constexpr int kWindowWidth = 48;
constexpr int kWindowHeight = 32;

// A 3 x 2 pattern, RGBA bytes per pixel, alpha varying.
constexpr int kPatternWidth = 3;
constexpr int kPatternHeight = 2;
// No two pixels share a value, so a swapped row, column or channel shows up. The last pixel has
// alpha 0 with a colour that is not black, which reveals code that drops the colour of transparent
// pixels.
const uint8_t kPattern[kPatternWidth * kPatternHeight * 4] = {
    255, 0, 0, 255, 0, 255, 0, 200, 0, 0, 255, 100, //
    10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 0};

// Packs red into the low byte and alpha into the high one, the layout of PngPicture::Pixel. For
// (0, 1) the offset is 12 and the bytes 10, 20, 30, 40 give 0x281E140A.
uint32_t PatternPixel(int x, int y)
{
    const uint8_t* p = kPattern + (y * kPatternWidth + x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The window is started once and shared by the whole suite. Files, registry and surfaces are set
// up and cleared around each test, so a test may rely on the window but not on what another test
// left.
class SurfaceBuiltins : public ::testing::Test
{
  protected:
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
        // A window that failed to start is reported here, for each test. A fatal failure in SetUp
        // skips the test body, but TearDown still runs.
        ASSERT_TRUE(s_window->Started()) << s_window->Error();
        ASSERT_TRUE(m_areas.Enter("surfacebuiltins"));
        // The registry is emptied first, so the names called below resolve to what is registered
        // here.
        Builtin_FreeAll();
        GraphicsSurface_RegisterBuiltins();
    }
    void TearDown() override
    {
        // A test that stopped at an ASSERT between setting and resetting a target leaves it on the
        // stack. Targets are taken off before the surfaces they refer to are freed.
        while (Surface_GetStackDepth() > 0)
            Surface_ResetTarget();
        Surface_FreeAll();
        Builtin_FreeAll();
        // The raised flag is global. Errors that ErrorOf caught must not carry over into the next
        // test.
        Error_SetRaised(false);
        m_areas.Leave();
    }

    // Runs a built-in that may raise and returns the message, or an empty string when the call
    // returns normally. Only the engine's own exception is caught; another type would escape and
    // fail the test.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            GameCall(name, static_cast<Args&&>(args));
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }

    // A surface holding the pattern.
    static int32_t PatternSurface()
    {
        const int32_t id = Surface_Create(kPatternWidth, kPatternHeight, -1);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_GE(id, 0);
        // The bytes go straight into the surface's texture instead of being drawn, so no blending
        // can alter the alpha values. The caller need not free the surface, as TearDown frees them
        // all.
        Texture_WritePixels(kPattern, Texture_GetObject(Surface_GetTexture(id)), 0, 0, kPatternWidth,
                            kPatternHeight);
        return id;
    }

    // The built-ins are given the bare file name; this is where the saved file is expected on
    // disk.
    std::string SavePath(const char* name) const { return (m_areas.SaveDir() / name).string(); }

    static TestGraphicsWindow* s_window;
    TestFileAreas m_areas;
};

TestGraphicsWindow* SurfaceBuiltins::s_window = nullptr;

TEST_F(SurfaceBuiltins, CreationAndResizeRules)
{
    const std::string sizeError =
        "Can't create a surface with either a width or height with a value less than or equal to zero";
    // One side of zero is enough to refuse the surface, even though the other is valid.
    EXPECT_NE(ErrorOf("surface_create", Args{R(0), R(4)}).find(sizeError), std::string::npos);
    EXPECT_NE(ErrorOf("surface_create_ext", Args{R(4), R(4), R(0)}).find("surface_create_ext() not supported"),
              std::string::npos);
    // Too few arguments meet the reader's type error, not memory past them.
    EXPECT_NE(ErrorOf("surface_create", Args{R(4)}), "");

    const int32_t id = int32_t(RealOf(GameCall("surface_create", Args{R(1), R(1)})));
    ASSERT_GE(id, 0);
    EXPECT_EQ(RealOf(GameCall("surface_exists", Args{R(id)})), 1.0);

    // The three refused calls cover a width too large, a height of zero and an id that does not
    // exist. The width read after them is still 1, so a refused resize leaves the surface alone.
    EXPECT_NE(ErrorOf("surface_resize", Args{R(id), R(8193), R(1)}).find("Invalid surface dimensions"),
              std::string::npos);
    EXPECT_NE(ErrorOf("surface_resize", Args{R(id), R(4), R(0)}).find("Invalid surface dimensions"),
              std::string::npos);
    EXPECT_NE(ErrorOf("surface_resize", Args{R(id + 100), R(4), R(4)}).find("Surface does not exist"),
              std::string::npos);
    EXPECT_EQ(RealOf(GameCall("surface_get_width", Args{R(id)})), 1.0);

    EXPECT_EQ(RealOf(GameCall("surface_resize", Args{R(id), R(6), R(5)})), 1.0);
    EXPECT_EQ(RealOf(GameCall("surface_get_width", Args{R(id)})), 6.0);
    EXPECT_EQ(RealOf(GameCall("surface_get_height", Args{R(id)})), 5.0);
    // Asking for the size of a missing surface answers -1, while resizing one raises an error.
    EXPECT_EQ(RealOf(GameCall("surface_get_width", Args{R(id + 100)})), -1.0);

    const RValue texture = GameCall("surface_get_texture", Args{R(id)});
    // The value is of pointer kind, but what it carries is the texture id and not an address.
    EXPECT_EQ(RValue_Kind(&texture), kRValuePtr);
    EXPECT_EQ(RValue_ToPointer(&texture), intptr_t(Surface_GetTexture(id)));
}

TEST_F(SurfaceBuiltins, TheApplicationSurfaceResizeIsOnlyRecorded)
{
    const int32_t id = Surface_Create(8, 8, -1);
    // The global is saved because the test makes an ordinary surface pose as the application
    // surface.
    const ApplicationSurface saved = g_ApplicationSurface;
    g_ApplicationSurface.id = id;
    g_ApplicationSurfacePendingResize = {false, 0, 0};
    EXPECT_EQ(RealOf(GameCall("surface_resize", Args{R(id), R(20), R(10)})), 1.0);
    // Restored before the checks, so the global does not go on naming a surface that TearDown
    // frees.
    g_ApplicationSurface = saved;
    // The call answered 1, as for a completed resize, yet only the request was stored. The surface
    // itself still has its width of 8.
    EXPECT_TRUE(g_ApplicationSurfacePendingResize.pending);
    EXPECT_EQ(g_ApplicationSurfacePendingResize.width, 20);
    EXPECT_EQ(g_ApplicationSurfacePendingResize.height, 10);
    EXPECT_EQ(Surface_GetWidth(id), 8);
    // A request left pending here would be visible to the tests that follow.
    g_ApplicationSurfacePendingResize = {false, 0, 0};
}

TEST_F(SurfaceBuiltins, TargetsFreeingAndTheDepthFlag)
{
    const int32_t id = Surface_Create(4, 4, -1);
    // Freeing -1 must return without an error; a raised one would escape this call and fail the
    // test.
    GameCall("surface_free", Args{R(-1)});
    EXPECT_EQ(RealOf(GameCall("surface_get_target", Args{})), -1.0);
    EXPECT_EQ(RealOf(GameCall("surface_set_target", Args{R(id)})), 1.0);
    EXPECT_EQ(RealOf(GameCall("surface_get_target", Args{})), double(id));
    EXPECT_EQ(RealOf(GameCall("surface_get_target_ext", Args{R(0)})), double(id));
    // Without a target at the given index the answer is -1, the same as for having no target at
    // all.
    EXPECT_EQ(RealOf(GameCall("surface_get_target_ext", Args{R(4)})), -1.0);
    EXPECT_NE(ErrorOf("surface_free", Args{R(id)})
                  .find("Surface in use via surface_set_target(). It can not be freed until it has been removed "
                        "from the surface stack."),
              std::string::npos);
    // The refused free must leave the surface usable, since drawing still goes to it.
    EXPECT_TRUE(Surface_Exists(id));
    // Once off the target stack, the same surface can be freed.
    EXPECT_EQ(RealOf(GameCall("surface_reset_target", Args{})), 1.0);
    GameCall("surface_free", Args{R(id)});
    EXPECT_EQ(RealOf(GameCall("surface_exists", Args{R(id)})), 0.0);

    EXPECT_EQ(RealOf(GameCall("surface_get_depth_disable", Args{})), 0.0);
    // The built-in's sense is the reverse of the global's: disabling with 1 turns
    // g_SurfacesHaveDepth false.
    GameCall("surface_depth_disable", Args{R(1)});
    EXPECT_FALSE(g_SurfacesHaveDepth);
    EXPECT_EQ(RealOf(GameCall("surface_get_depth_disable", Args{})), 1.0);
    // Besides checking the way back, this restores the global for later tests.
    GameCall("surface_depth_disable", Args{R(0)});
    EXPECT_TRUE(g_SurfacesHaveDepth);
}

TEST_F(SurfaceBuiltins, MissingSurfacesRaiseAndWriteNothing)
{
    const char* missing = "Trying to use non-existing surface.";
    // Nothing in this test creates a surface and TearDown frees those of earlier tests, so 77 and
    // 78 do not exist.
    EXPECT_NE(ErrorOf("draw_surface", Args{R(77), R(0), R(0)}).find(missing), std::string::npos);
    EXPECT_NE(ErrorOf("draw_surface_part", Args{R(77), R(0), R(0), R(1), R(1), R(0), R(0)}).find(missing),
              std::string::npos);
    EXPECT_NE(ErrorOf("surface_getpixel", Args{R(77), R(0), R(0)}).find(missing), std::string::npos);
    EXPECT_NE(ErrorOf("surface_save", Args{R(77), S("none.png")}).find(missing), std::string::npos);
    EXPECT_NE(ErrorOf("surface_copy", Args{R(77), R(0), R(0), R(78)}).find(missing), std::string::npos);
    // The surface is checked before the file is made, so a failed save does not leave an empty
    // picture.
    EXPECT_FALSE(std::filesystem::exists(SavePath("none.png")));
}

TEST_F(SurfaceBuiltins, DrawingSurfacesIntoATarget)
{
    const int32_t red = Surface_Create(2, 2, -1);
    const int32_t target = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, red));
    // Colours have red in the low byte, so 0x0000FF is red. Read back with its alpha it becomes
    // 0xFF0000FF.
    Draw_ClearAlpha(0x0000FF, 1.0);
    ASSERT_TRUE(Surface_ResetTarget());
    ASSERT_TRUE(Surface_SetTarget(0, target));
    Draw_ClearAlpha(0x000000, 1.0);
    // Stretching the 2 x 2 surface to 4 x 4 covers pixels 0 to 3 in both directions.
    GameCall("draw_surface_stretched", Args{R(red), R(0), R(0), R(4), R(4)});
    // One source pixel lands on (6, 6) alone, so its neighbours must keep the black background.
    GameCall("draw_surface_part", Args{R(red), R(0), R(0), R(1), R(1), R(6), R(6)});
    // Unscaled at (6, 0) this covers x 6 to 7 and y 0 to 1. The tint multiplies each channel, so
    // red 255 times 0 and blue 0 times 255 both give 0.
    GameCall("draw_surface_ext", Args{R(red), R(6), R(0), R(1), R(1), R(0), R(0xFF0000), R(1)});
    ASSERT_TRUE(Surface_ResetTarget());

    struct Case
    {
        int x, y;
        uint32_t pixel;
    };
    // The points sit on both sides of the edges: (3, 3) is the last stretched pixel and (4, 4) the
    // first beyond it, while (5, 6) and (7, 7) lie next to the single copied one.
    const Case cases[] = {{0, 0, 0xFF0000FFu}, {3, 3, 0xFF0000FFu}, {4, 4, 0xFF000000u}, {6, 6, 0xFF0000FFu},
                          {7, 7, 0xFF000000u}, {5, 6, 0xFF000000u}, {7, 1, 0xFF000000u}, {6, 1, 0xFF000000u}};
    for (const Case& c : cases)
        EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(target), R(c.x), R(c.y)})), double(c.pixel))
            << c.x << "," << c.y;
    // The blue tint on red leaves black.
    EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(target), R(6), R(0)})), double(0xFF000000u));

    // Outside a room the tiled drawers neither read their arguments nor raise.
    ASSERT_EQ(Room_Current(), nullptr);
    EXPECT_EQ(ErrorOf("draw_surface_tiled", Args{}), "");
    // Surface 77 does not exist, so an argument that was read would raise the missing-surface
    // error.
    EXPECT_EQ(ErrorOf("draw_surface_tiled_ext", Args{R(77)}), "");
}

TEST_F(SurfaceBuiltins, PixelReadsAndSavesKeepTheSurfaceAlpha)
{
    const int32_t id = PatternSurface();
    for (int y = 0; y < kPatternHeight; ++y)
    {
        for (int x = 0; x < kPatternWidth; ++x)
        {
            EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(id), R(x), R(y)})), double(PatternPixel(x, y)));
            // The plain read drops the alpha byte and keeps the 24 colour bits.
            EXPECT_EQ(RealOf(GameCall("surface_getpixel", Args{R(id), R(x), R(y)})),
                      double(PatternPixel(x, y) & 0xFFFFFFu));
        }
    }
    // The first column past the right edge and a negative row both read as 0. Unlike a missing
    // surface, a position outside an existing one is not an error.
    EXPECT_EQ(RealOf(GameCall("surface_getpixel", Args{R(id), R(kPatternWidth), R(0)})), 0.0);
    EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(id), R(0), R(-1)})), 0.0);

    GameCall("surface_save", Args{R(id), S("whole.png")});
    const PngPicture whole = ReadPngFile(SavePath("whole.png"));
    // Pixel does no range check and a failed read has no bytes, so success and size must be
    // certain before the loop below.
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.width, kPatternWidth);
    ASSERT_EQ(whole.height, kPatternHeight);
    for (int y = 0; y < kPatternHeight; ++y)
        for (int x = 0; x < kPatternWidth; ++x)
            EXPECT_EQ(whole.Pixel(x, y), PatternPixel(x, y)) << x << "," << y;

    // A part reaching past the right edge keeps the size asked for; what lies
    // outside is transparent black.
    GameCall("surface_save_part", Args{R(id), S("part.png"), R(1), R(1), R(3), R(1)});
    // From x 1 with width 3 the part asks for columns 1, 2 and 3. The pattern ends at column 2, so
    // the third pixel of the file has no source.
    const PngPicture part = ReadPngFile(SavePath("part.png"));
    ASSERT_TRUE(part.ok);
    EXPECT_EQ(part.width, 3);
    EXPECT_EQ(part.height, 1);
    EXPECT_EQ(part.Pixel(0, 0), PatternPixel(1, 1));
    EXPECT_EQ(part.Pixel(1, 0), PatternPixel(2, 1));
    EXPECT_EQ(part.Pixel(2, 0), 0u);

    // The call is made without ErrorOf, so the refusal must be silent: no exception and no file
    // beside the save area.
    GameCall("surface_save", Args{R(id), S("../outside.png")});
    EXPECT_FALSE(std::filesystem::exists(m_areas.SaveDir().parent_path() / "outside.png"));
}

TEST_F(SurfaceBuiltins, CopiesReplacePixelsAndRestoreTheBlendState)
{
    const int32_t source = PatternSurface();
    const int32_t destination = Surface_Create(4, 3, -1);
    ASSERT_TRUE(Surface_SetTarget(0, destination));
    Draw_ClearAlpha(0x00FFFF, 1.0); // opaque yellow
    ASSERT_TRUE(Surface_ResetTarget());
    // The copy draws with states of its own, so the current requests are noted to show that it
    // puts them back.
    const uint32_t blendBefore = RenderState_Get(kRSBlendEnable);
    const uint32_t depthBefore = RenderState_Get(kRSZTestEnable);

    // At (1, 1) the 3 x 2 pattern fills the 4 x 3 destination except row 0 and column 0, which
    // stay yellow.
    GameCall("surface_copy", Args{R(destination), R(1), R(1), R(source)});
    // The pixels must match exactly, including alpha 200, 100 and 0. Had the copy been blended,
    // the yellow below would show through.
    for (int y = 0; y < kPatternHeight; ++y)
        for (int x = 0; x < kPatternWidth; ++x)
            EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(destination), R(x + 1), R(y + 1)})),
                      double(PatternPixel(x, y)))
                << x << "," << y;
    EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(destination), R(0), R(0)})), double(0xFF00FFFFu));
    EXPECT_EQ(RenderState_Get(kRSBlendEnable), blendBefore);
    EXPECT_EQ(RenderState_Get(kRSZTestEnable), depthBefore);
    // The copy must also leave no target set, or later drawing would go into the destination.
    EXPECT_EQ(Surface_GetTarget(), -1);

    // Takes the column at x 2, two pixels high, and puts it at (0, 0). Both pixels it replaces
    // were yellow, so they show that this copy took place.
    GameCall("surface_copy_part", Args{R(destination), R(0), R(0), R(source), R(2), R(0), R(1), R(2)});
    EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(destination), R(0), R(0)})), double(PatternPixel(2, 0)));
    EXPECT_EQ(RealOf(GameCall("surface_getpixel_ext", Args{R(destination), R(0), R(1)})), double(PatternPixel(2, 1)));
}

TEST_F(SurfaceBuiltins, ScreenSavesMatchTheWindowAndAreOpaque)
{
    // Half-transparent blue over the window, a red block in its top-left.
    Draw_ClearAlpha(0xFF0000, 0.5);
    glEnable(GL_SCISSOR_TEST);
    // GL counts scissor rows from the bottom, so y 28 with height 4 covers the top four rows of
    // the 32-row window.
    glScissor(0, kWindowHeight - 4, 6, 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The box and the switch are put back, since a scissor left on would clip the drawing that
    // follows.
    glScissor(0, 0, kWindowWidth, kWindowHeight);
    glDisable(GL_SCISSOR_TEST);

    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The saved picture has the size of this rectangle, and its pixel (0, 0) is the window's pixel
    // (left, top).
    AppSurface_GetDisplayRect(&left, &top, &right, &bottom);
    GameCall("screen_save", Args{S("screen.png")});
    const PngPicture screen = ReadPngFile(SavePath("screen.png"));
    ASSERT_TRUE(screen.ok);
    ASSERT_EQ(screen.width, right - left);
    ASSERT_EQ(screen.height, bottom - top);
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            ASSERT_EQ(screen.Pixel(x, y), TestGraphicsWindow::BackBufferPixel(left + x, top + y) | 0xFF000000u)
                << x << "," << y;
    EXPECT_EQ(screen.Pixel(0, 0) & 0xFFFFFFu, 0x0000FFu) << "the red block is at the top";

    // x -10, width 20: a 10-pixel strip from x 0.
    GameCall("screen_save_part", Args{S("strip.png"), R(-10), R(0), R(20), R(4)});
    // The range from -10 to 10 is cut to 0 to 10, so the width shrinks. A surface part that
    // reaches outside keeps its size instead.
    const PngPicture strip = ReadPngFile(SavePath("strip.png"));
    ASSERT_TRUE(strip.ok);
    EXPECT_EQ(strip.width, 10);
    EXPECT_EQ(strip.height, 4);
    EXPECT_EQ(strip.Pixel(0, 0), 0xFF0000FFu);
    // Column 9 is beyond the six-pixel red block, so the strip is shown to contain more than the
    // block.
    EXPECT_EQ(strip.Pixel(9, 3), TestGraphicsWindow::BackBufferPixel(9, 3) | 0xFF000000u);

    // Wholly outside the window: nothing is written.
    GameCall("screen_save_part", Args{S("nothing.png"), R(kWindowWidth), R(0), R(5), R(5)});
    EXPECT_FALSE(std::filesystem::exists(SavePath("nothing.png")));
}

TEST_F(SurfaceBuiltins, TexturesFromBitmapsCarryTheirPixels)
{
    CBitmap32 bitmap(2, 1, 0x0000FF);
    // The second pixel gets a partial alpha and three different channels, so a lost alpha or a
    // changed byte order would show.
    bitmap.GetBuffer()[1] = 0x80112233u;
    const int32_t id = Texture_CreateFromBitmap(&bitmap);
    ASSERT_NE(id, kNoTextureId);
    // Reads one row back as packed words. When no pixels come back the words stay zero, so the
    // comparison fails instead of reading through null. The returned buffer belongs to the caller,
    // hence the ZK_FREE.
    auto readBack = [](int32_t texture, int width) {
        uint8_t* bytes = Texture_ReadPixels(Texture_GetObject(texture), 0, 0, width, 1);
        std::vector<uint32_t> words(size_t(width), 0);
        if (bytes != nullptr)
            std::memcpy(words.data(), bytes, words.size() * 4);
        ZK_FREE(bytes);
        return words;
    };
    EXPECT_EQ(readBack(id, 2), (std::vector<uint32_t>{bitmap.GetBuffer()[0], 0x80112233u}));

    // The update has to change the existing texture under its id; the second pixel is left as it
    // was to show that it is sent again unchanged.
    bitmap.GetBuffer()[0] = 0x01020304u;
    ASSERT_TRUE(Texture_UpdatePixels(id, &bitmap));
    EXPECT_EQ(readBack(id, 2), (std::vector<uint32_t>{0x01020304u, 0x80112233u}));

    // A default-constructed bitmap holds no picture. Creating from it yields no texture, and
    // updating with it fails even though the texture id is valid.
    const CBitmap32 invalid;
    EXPECT_EQ(Texture_CreateFromBitmap(&invalid), kNoTextureId);
    EXPECT_FALSE(Texture_UpdatePixels(id, &invalid));
    // Here the bitmap is fine and the id is not, so both inputs are checked.
    EXPECT_FALSE(Texture_UpdatePixels(id + 1000, &bitmap));
    EXPECT_EQ(Texture_CreateFromIBitmap(nullptr, false, false), kNoTextureId);

    // A platform bitmap is converted opaque, with its background removed on request.
    TBitmap* platform = bitmap.CreateIBitmap();
    const int32_t converted = Texture_CreateFromIBitmap(platform, false, false);
    ASSERT_NE(converted, kNoTextureId);
    // Only the alpha differs from the source: 0x01 and 0x80 both become 0xFF, while the colour
    // bytes are kept.
    EXPECT_EQ(readBack(converted, 2), (std::vector<uint32_t>{0xFF020304u, 0xFF112233u}));
    // CreateIBitmap hands its result to the caller, and the conversion does not take it over, so
    // it is deleted here.
    delete platform;
    // These textures belong to no surface, so freeing the surfaces in TearDown does not cover
    // them.
    Texture_Delete(converted);
    Texture_Delete(id);
}

} // namespace
