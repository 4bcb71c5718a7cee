// The run-time sprite editing built-ins on a real GL context: sprites made
// from and frames added from a surface, duplicate, assign and merge through
// their script names, frames and strips saved as PNG files into the save
// area and read back, and the refusals with their texts.
#include "tests/Files/Function/ResourceBuiltinCall.h"

#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Sprite/Sprite.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "support/GraphicsTestContext.h"
#include "tests/Files/Graphics/PngReadback.h"
#include "tests/Files/Sprite/RuntimeSpriteFrames.h"

#include <filesystem>

namespace
{
using namespace resourcebuiltins;
using namespace runtimesprites;

constexpr int kContextSize = 32;
// Width and height differ, so a mix-up of the two, or of rows and columns, shows in the results.
constexpr int kSurfaceWidth = 3;
constexpr int kSurfaceHeight = 2;
// Used both as a sprite index and as a surface id; neither may exist under this number.
constexpr int32_t kMissing = 77;

// Six different texels, row by row from the top left. The last has a different value in each of
// its four bytes, so swapped channels or a lost alpha would show.
const Texels kSurfaceTexels = {kRed, kGreen, kBlue, kWhite, kYellow, 0x80402010u};

// Fills the built-in table with just the functions these tests call and empties it again when the
// fixture goes away.
class SpriteEditRegistry
{
  public:
    SpriteEditRegistry()
    {
        Builtin_FreeAll();
        const ResourceRow rows[] = {
            {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite},
            {"sprite_create_from_surface", F_SpriteCreateFromSurface},
            {"sprite_add_from_surface", F_SpriteAddFromSurface},
            {"sprite_save_strip", F_SpriteSaveStrip},
            {"sprite_duplicate", F_SpriteDuplicate},
            {"sprite_assign", F_SpriteAssign},
            {"sprite_merge", F_SpriteMerge},
            {"sprite_save", F_SpriteSave},
        };
        // Registered for any number of arguments, so a call with too few reaches the function
        // itself, whose own count error the refusal test looks for.
        for (const ResourceRow& row : rows)
            Builtin_Register(row.name, row.handler, kBuiltinAnyArgCount, 0);
    }
    ~SpriteEditRegistry() { Builtin_FreeAll(); }
    // A copy's destructor would empty the shared table while the first object still relies on it,
    // so copying is ruled out.
    SpriteEditRegistry(const SpriteEditRegistry&) = delete;
    SpriteEditRegistry& operator=(const SpriteEditRegistry&) = delete;
};

// One GL context serves the whole suite, while the file area, the sprites, the console and a 3x2
// surface with known texels are set up anew for each test.
class ResourceSpriteEditTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        // The result is only stored here. SetUp asserts it, so each test reports the graphics
        // error as its own failure.
        s_started = s_gl->Start(kContextSize, kContextSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        ASSERT_TRUE(m_areas.Enter("spriteedit"));
        Sprite_SetServices(nullptr);
        Sprite_Init();
        // The console is swapped for the capturing one, and TearDown puts it back before the
        // fixture and its m_console are destroyed.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        m_surface = Surface_Create(kSurfaceWidth, kSurfaceHeight, -1);
        ASSERT_GE(m_surface, 0);
        // The known texels are written straight into the surface's texture, with no drawing
        // involved. Each 32-bit texel is handed over as four bytes.
        Texture_WritePixels(reinterpret_cast<const uint8_t*>(kSurfaceTexels.data()),
                            Texture_GetObject(Surface_GetTexture(m_surface)), 0, 0, kSurfaceWidth, kSurfaceHeight);
    }

    void TearDown() override
    {
        g_pConsole = m_saved;
        Surface_FreeAll();
        Sprite_Init();
        m_areas.Leave();
    }

    // A sprite of 2 frames whose type is then changed (its frames stay).
    static int32_t AddTyped(int32_t type)
    {
        const int32_t index = AddRuntimeSprite(1, 1, {{kRed}, {kGreen}});
        // Only the type field changes, which is enough for the type checks; the two frames let the
        // refusal test see that nothing was altered.
        Sprite_Get(index)->spriteType = type;
        return index;
    }

    // A data-like sprite: two frames without bitmaps.
    static int32_t AddWithoutBitmaps()
    {
        const int32_t index = Sprite_AddEmpty();
        // The frame count says 2 although no bitmaps exist. Built-ins that need pixels must notice
        // this and not trust the count alone.
        Sprite_Get(index)->frameCount = 2;
        Sprite_Get(index)->width = Sprite_Get(index)->height = 1;
        return index;
    }

    // The path in the save area under which a file named by a script is expected.
    std::filesystem::path Saved(const char* name) const { return m_areas.SaveDir() / name; }

    TestFileAreas m_areas;
    SpriteEditRegistry m_registry;
    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    int32_t m_surface = -1;
    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* ResourceSpriteEditTest::s_gl = nullptr;
bool ResourceSpriteEditTest::s_started = false;

TEST_F(ResourceSpriteEditTest, CreateFromSurfaceTakesTheSurfacePixelsInBothForms)
{
    struct Row
    {
        const char* form;
        std::vector<double> flags; // after (id, x, y, w, h)
        bool precise;
        bool preload;
        int32_t xOrigin;
    };
    // Five shared arguments plus four or six more make the two forms. The short one has no precise
    // or preload setting and must give true and false; the long one passes the opposite of both,
    // so neither result can come from a fixed default.
    const Row rows[] = {
        {"short: removeback, smooth, xorig, yorig", {0, 0, 2, 1}, true, false, 2},
        {"long: precise, removeback, smooth, preload, xorig, yorig", {0, 0, 0, 1, 1, 0}, false, true, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.form);
        std::vector<RValue> values = {R(m_surface), R(0), R(0), R(kSurfaceWidth), R(kSurfaceHeight)};
        for (double flag : row.flags)
            values.push_back(R(flag));
        const int32_t index = int32_t(Call("sprite_create_from_surface", Args(values)).Real());
        const CSprite* sprite = Sprite_Get(index);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->frameCount, 1);
        EXPECT_EQ(sprite->width, kSurfaceWidth);
        EXPECT_EQ(sprite->height, kSurfaceHeight);
        // The texels come back in the order in which they were written, so the picture is neither
        // flipped nor changed in colour.
        EXPECT_EQ(FrameTexels(index, 0), kSurfaceTexels);
        EXPECT_EQ(sprite->precise, row.precise);
        EXPECT_EQ(sprite->preload, row.preload);
        EXPECT_EQ(sprite->xOrigin, row.xOrigin);
        // The frame must have a texture as well as its pixels; -1 would mean that it has none.
        EXPECT_NE(sprite->GetFrameTextureId(0), -1);
        // The slot keeps its generated name and index.
        EXPECT_EQ(sprite->index, index);
        EXPECT_EQ(Sprite_Lookup(sprite->name), index);
    }
}

TEST_F(ResourceSpriteEditTest, CreateFromAMissingSurfaceLeavesANewEmptySprite)
{
    // A missing surface does not give -1 here. The new slot is made anyway and its index returned,
    // with no frames in it.
    const int32_t index = int32_t(
        Call("sprite_create_from_surface", Args{R(kMissing), R(0), R(0), R(2), R(2), R(0), R(0), R(0), R(0)}).Real());
    ASSERT_NE(Sprite_Get(index), nullptr);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 0);
    EXPECT_EQ(Sprite_GetName(index), "__newsprite" + std::to_string(index));
}

TEST_F(ResourceSpriteEditTest, AddFromSurfaceAppendsTheGrabResizedToTheSprite)
{
    // Starts with one clear frame of the surface's size, so the appended frame needs no resizing
    // and must match the surface texel for texel.
    const int32_t index = AddRuntimeSprite(kSurfaceWidth, kSurfaceHeight, {Texels(6, kClear)});
    Call("sprite_add_from_surface",
         Args{R(index), R(m_surface), R(0), R(0), R(kSurfaceWidth), R(kSurfaceHeight), R(0), R(0)});
    ASSERT_EQ(Sprite_Get(index)->frameCount, 2);
    EXPECT_EQ(FrameTexels(index, 1), kSurfaceTexels);
    // The count of owned entries grows together with the frame count.
    EXPECT_EQ(Sprite_Get(index)->ownedEntryCount, 2);

    // A 1 x 1 sprite takes the grab's top-left texel.
    const int32_t small = AddRuntimeSprite(1, 1, {{kClear}});
    // The grab is still 3x2 but the sprite is 1x1, so the new frame is brought to the sprite's
    // size; the sprite does not grow.
    Call("sprite_add_from_surface",
         Args{R(small), R(m_surface), R(0), R(0), R(kSurfaceWidth), R(kSurfaceHeight), R(0), R(0)});
    EXPECT_EQ(FrameTexels(small, 1), Texels{kRed});
}

TEST_F(ResourceSpriteEditTest, DuplicateAssignAndMergeThroughTheirNames)
{
    const int32_t source = AddRuntimeSprite(1, 1, {{kRed}, {kGreen}});
    const int32_t copy = int32_t(Call("sprite_duplicate", Args{R(source)}).Real());
    // The copy must be a slot of its own. If it were the source again, the frame check below would
    // prove nothing.
    ASSERT_NE(copy, source);
    EXPECT_EQ(FrameTexels(copy, 1), Texels{kGreen});
    EXPECT_EQ(Call("sprite_duplicate", Args{R(kMissing)}).Real(), -1.0);

    const int32_t target = AddRuntimeSprite(1, 1, {{kBlue}});
    // The destination comes first and the source second. Assigning replaces what was there: one
    // blue frame becomes two, starting with red.
    Call("sprite_assign", Args{R(target), R(source)});
    EXPECT_EQ(Sprite_Get(target)->frameCount, 2);
    EXPECT_EQ(FrameTexels(target, 0), Texels{kRed});

    // Merging appends: 2 frames plus the copy's 2 make 4, and frame 3 is the copy's frame 1, which
    // is green.
    Call("sprite_merge", Args{R(target), R(copy)});
    ASSERT_EQ(Sprite_Get(target)->frameCount, 4);
    EXPECT_EQ(FrameTexels(target, 3), Texels{kGreen});
}

TEST_F(ResourceSpriteEditTest, SaveWritesTheFrameAsAPngInTheSaveArea)
{
    // The second frame differs from the all-red first one, so saving the wrong frame shows. It
    // also holds a half-transparent and a clear texel, which must come through the file with their
    // alpha.
    const Texels second = {kBlue, 0x80FFFFFFu, kYellow, kWhite, kClear, kRed};
    const int32_t index = AddRuntimeSprite(kSurfaceWidth, kSurfaceHeight, {Texels(6, kRed), second});
    Call("sprite_save", Args{R(index), R(1), S("frame.png")});
    const PngPicture picture = ReadPngFile(Saved("frame.png").string());
    ASSERT_TRUE(picture.ok);
    ASSERT_EQ(picture.width, kSurfaceWidth);
    ASSERT_EQ(picture.height, kSurfaceHeight);
    for (int y = 0; y < kSurfaceHeight; ++y)
        for (int x = 0; x < kSurfaceWidth; ++x)
            EXPECT_EQ(picture.Pixel(x, y), second[size_t(y * kSurfaceWidth + x)]) << x << "," << y;

    // Frames 0 and 1 exist, so 2 and -1 lie just outside on either side. Neither may wrap round to
    // a real frame.
    for (const double frame : {2.0, -1.0})
    {
        m_console.text.clear();
        Call("sprite_save", Args{R(index), R(frame), S("none.png")});
        EXPECT_EQ(m_console.text, "sprite_save() failed - no bitmap data available\n") << frame;
    }
    // Frame 0 is within this sprite's count but has no bitmap, so it is refused as well.
    Call("sprite_save", Args{R(AddWithoutBitmaps()), R(0), S("none.png")});
    // The three refused calls share one file name, so this single check covers them all.
    EXPECT_FALSE(std::filesystem::exists(Saved("none.png")));
}

TEST_F(ResourceSpriteEditTest, SaveStripPutsTheFramesSideBySide)
{
    // Three frames of 2x1 make a strip of 6x1. Pixel x of frame f lands in column 2 * f + x, so
    // the white texel, frame 1 and x 1, is found in column 3.
    const int32_t index = AddRuntimeSprite(2, 1, {{kRed, kGreen}, {kBlue, kWhite}, {kClear, kYellow}});
    Call("sprite_save_strip", Args{R(index), S("strip.png")});
    const PngPicture picture = ReadPngFile(Saved("strip.png").string());
    ASSERT_TRUE(picture.ok);
    ASSERT_EQ(picture.width, 6);
    ASSERT_EQ(picture.height, 1);
    const Texels expected = {kRed, kGreen, kBlue, kWhite, kClear, kYellow};
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(picture.Pixel(x, 0), expected[size_t(x)]) << x;

    const int32_t data = AddWithoutBitmaps();
    m_console.text.clear();
    Call("sprite_save_strip", Args{R(data), S("missing.png")});
    EXPECT_EQ(m_console.text, "sprite_save_strip() failed - Missing bitmap data\n");
    // The refusal must come before the file is created, so not even an empty one is left.
    EXPECT_FALSE(std::filesystem::exists(Saved("missing.png")));
}

TEST_F(ResourceSpriteEditTest, RefusalsRaiseTheirTextsAndChangeNothing)
{
    const int32_t bitmap = AddRuntimeSprite(1, 1, {{kRed}, {kGreen}});
    // The vector and skeleton sprites have real bitmap frames, so a refusal can only come from
    // their type.
    const int32_t vector = AddTyped(kSpriteTypeVector);
    const int32_t skeleton = AddTyped(kSpriteTypeSkeleton);
    const int32_t data = AddWithoutBitmaps();
    struct Row
    {
        const char* name;
        // Holds all the arguments of the call and not only sprites: some rows add the surface id
        // and the rectangle. The first entry also labels a failed row.
        std::vector<double> sprites;
        // The error text expected; an empty one means that the call must raise nothing.
        const char* message;
    };
    // The rows also fix the order of the checks. With a skeleton as destination and a vector
    // sprite as source, the message is about the vector source, so both sprites are tested for the
    // vector type before either is tested for the skeleton type.
    const Row rows[] = {
        {"sprite_duplicate", {double(vector)}, "sprite_duplicate: not supported for vector sprites"},
        {"sprite_duplicate", {double(skeleton)}, "sprite_duplicate: not supported for skeleton based sprites"},
        {"sprite_duplicate", {double(kMissing)}, ""},
        {"sprite_assign", {double(kMissing), double(bitmap)}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign", {double(bitmap), double(kMissing)}, "Cannot assign to or from non-existing sprite"},
        {"sprite_assign",
         {double(vector), double(skeleton)},
         "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_assign",
         {double(skeleton), double(vector)},
         "sprite_assign: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_assign",
         {double(skeleton), double(bitmap)},
         "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_assign",
         {double(bitmap), double(skeleton)},
         "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge", {double(kMissing), double(bitmap)}, "Cannot merge to or from non-existing sprite"},
        {"sprite_merge",
         {double(vector), double(skeleton)},
         "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite"},
        {"sprite_merge",
         {double(skeleton), double(vector)},
         "sprite_merge: not supported for vector sprites - source sprite is a vector sprite"},
        {"sprite_merge",
         {double(skeleton), double(bitmap)},
         "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {"sprite_merge",
         {double(bitmap), double(skeleton)},
         "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"},
        {"sprite_merge",
         {double(data), double(bitmap)},
         "sprite_merge() requires the destination sprite to have been duplicated"},
        {"sprite_merge",
         {double(bitmap), double(data)},
         "sprite_merge() requires the source sprite to have been duplicated"},
        {"sprite_set_alpha_from_sprite",
         {double(vector), double(bitmap)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite"},
        {"sprite_set_alpha_from_sprite",
         {double(bitmap), double(skeleton)},
         "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
         "vector sprite"},
        {"sprite_set_alpha_from_sprite", {double(kMissing), double(bitmap)}, ""},
        {"sprite_add_from_surface",
         {double(vector), double(m_surface), 0, 0, 1, 1, 0, 0},
         "sprite_add_from_surface: not supported with vector sprites"},
        {"sprite_add_from_surface",
         {double(data), double(m_surface), 0, 0, 1, 1, 0, 0},
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"sprite_add_from_surface", {double(kMissing), double(m_surface), 0, 0, 1, 1, 0, 0}, ""},
        {"sprite_merge", {double(bitmap)}, "sprite_merge() - wrong number of arguments"},
        {"sprite_create_from_surface",
         {double(m_surface), 0, 0, 1, 1},
         "sprite_create_from_surface() - wrong number of arguments"},
    };
    // Taken after the four sprites are made, so any difference at the end comes from the refused
    // calls. A sprite_create_from_surface call with too few arguments must therefore fail before
    // it adds a slot, unlike one with a missing surface.
    const int32_t spritesBefore = Sprite_Count();
    for (const Row& row : rows)
    {
        std::vector<RValue> values;
        for (double value : row.sprites)
            values.push_back(R(value));
        EXPECT_EQ(Raises(row.name, Args(values)), row.message) << row.name << " " << row.sprites[0];
    }
    // Each of these began with 2 frames, and a merge or an added surface that was carried out
    // would have raised the number.
    for (const int32_t index : {bitmap, vector, skeleton})
        EXPECT_EQ(Sprite_Get(index)->frameCount, 2) << index;
    EXPECT_EQ(Sprite_Get(data)->frameCount, 2);
    EXPECT_EQ(Sprite_Count(), spritesBefore);

    // Called apart from the table because these take a file name, while the rows hold numbers
    // only.
    EXPECT_EQ(Raises("sprite_save", Args{R(vector), R(0), S("v.png")}),
              "sprite_save: not supported for vector sprites");
    // A skeleton sprite gets the text for vector sprites here, as there is no separate message for
    // it.
    EXPECT_EQ(Raises("sprite_save_strip", Args{R(skeleton), S("v.png")}),
              "sprite_save_strip: not supported for vector sprites");
    EXPECT_FALSE(std::filesystem::exists(Saved("v.png")));
}

} // namespace
