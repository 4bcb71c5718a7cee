// Sprites loaded while the game runs: the strip cut of an image file, the
// two file areas, the slot and its name given back on failure, the
// skeleton hook of ".json" names, ".zks" names, replacing a slot, and
// bitmap loaders that store their frames separately.
#include "Files/Sprite/Sprite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/Bitmap.h"
#include "Files/Sprite/SpriteTableInternal.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "support/TestImageFiles.h"
#include "tests/Files/Sprite/RuntimeSpriteFrames.h"

namespace
{

class SpriteRuntimeLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("spriteload"));
        m_savedServices = Sprite_Services();
        Sprite_Init();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }
    void TearDown() override
    {
        Sprite_Init();
        Sprite_SetServices(&m_savedServices);
        g_pConsole = m_savedConsole;
        m_areas.Leave();
    }
    void WriteBundle(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.BundleDir() / name, bytes);
    }
    void WriteSave(const std::string& name, const std::string& bytes)
    {
        TestFileAreas::WriteFile(m_areas.SaveDir() / name, bytes);
    }
    // The RGBA bytes of pixel (x, y) of frame `frame`.
    static std::vector<uint8_t> PixelOf(const CSprite* sprite, int32_t frame, int32_t x, int32_t y)
    {
        const SpriteBitmap* bitmap = sprite->bitmaps[frame];
        const uint8_t* p = bitmap->pixels + (size_t(y) * size_t(bitmap->width) + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    SpriteServices m_savedServices = {};
};

TEST_F(SpriteRuntimeLoadTest, TheSaveAreaIsReadBeforeTheBundleArea)
{
    WriteBundle("both.png", TestImage_File(TestImageFormat::Png, 8, 8));
    WriteSave("both.png", TestImage_File(TestImageFormat::Png, 12, 8));
    WriteBundle("bundled.png", TestImage_File(TestImageFormat::Png, 6, 8));
    const int32_t both = Sprite_Add("both.png", 1, false, false, false, false, 0, 0);
    const int32_t bundled = Sprite_Add("bundled.png", 1, false, false, false, false, 0, 0);
    ASSERT_GE(both, 0);
    ASSERT_GE(bundled, 0);
    EXPECT_EQ(Sprite_Get(both)->width, 12);
    EXPECT_EQ(Sprite_Get(bundled)->width, 6);
    // A name that climbs out of the areas is refused like a missing file.
    TestFileAreas::WriteFile(m_areas.Root() / "work" / "outside.png", TestImage_File(TestImageFormat::Png, 4, 4));
    EXPECT_EQ(Sprite_Add("../outside.png", 1, false, false, false, false, 0, 0), -1);
}

TEST_F(SpriteRuntimeLoadTest, AFailedLoadGivesTheSlotAndItsNameBack)
{
    WriteBundle("ok.png", TestImage_File(TestImageFormat::Png, 4, 4));
    WriteBundle("text.png", "not an image at all");
    ASSERT_EQ(Sprite_AddEmpty(), 0);
    for (const char* name : {"missing.png", "text.png"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Sprite_Add(name, 1, false, false, false, false, 0, 0), -1);
        EXPECT_EQ(Sprite_Count(), 1);
        EXPECT_EQ(Sprite_Lookup("__newsprite1"), -1);
    }
    EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_AddFromFile("missing.png", 1, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 1);
    EXPECT_EQ(Sprite_Lookup("__newsprite1"), -1);
    // The next slot is the same one, now named and mapped.
    const int32_t index = Sprite_Add("ok.png", 1, false, false, false, false, 0, 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Sprite_Lookup("__newsprite1"), 1);
    EXPECT_STREQ(Sprite_Get(1)->name, "__newsprite1");
    EXPECT_EQ(Sprite_Get(1)->index, 1);
}

// An image count above the image's width would leave frames without a
// single pixel column: the load fails instead.
TEST_F(SpriteRuntimeLoadTest, MoreFramesThanColumnsIsRefused)
{
    WriteBundle("narrow.png", TestImage_File(TestImageFormat::Png, 10, 4));
    EXPECT_EQ(Sprite_Add("narrow.png", 11, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Add("narrow.png", 0x7FFFFFFF, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 0);
    const int32_t index = Sprite_Add("narrow.png", 10, false, false, false, false, 0, 0);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 10);
    EXPECT_EQ(Sprite_Get(index)->width, 1);
}

TEST_F(SpriteRuntimeLoadTest, BackgroundRemovalAndTheImagesOwnAlpha)
{
    // Column 0 is transparent in the file; the bottom-left pixel's colour
    // is the background.
    std::vector<uint8_t> rgba = TestImage_Pixels(4, 2);
    rgba[3] = 0;
    rgba[4 * 4 + 3] = 0;
    WriteBundle("alpha.png", TestImage_Encode(TestImageFormat::Png, rgba, 4, 2));

    const int32_t kept = Sprite_Add("alpha.png", 1, false, false, false, false, 0, 0);
    const int32_t removed = Sprite_Add("alpha.png", 1, false, true, false, false, 0, 0);
    ASSERT_GE(kept, 0);
    ASSERT_GE(removed, 0);
    // Kept as is: the file's alpha.
    EXPECT_EQ(PixelOf(Sprite_Get(kept), 0, 0, 0)[3], 0);
    EXPECT_EQ(PixelOf(Sprite_Get(kept), 0, 1, 0)[3], 255);
    // Background removed: every pixel starts opaque, then the colour of the
    // bottom-left pixel (column 0) goes.
    EXPECT_EQ(PixelOf(Sprite_Get(removed), 0, 0, 0)[3], 0);
    EXPECT_EQ(PixelOf(Sprite_Get(removed), 0, 2, 1)[3], 255);
    EXPECT_TRUE(Sprite_Get(removed)->transparent);
}

TEST_F(SpriteRuntimeLoadTest, OriginAndCollisionSettingsAreTakenFromTheCall)
{
    WriteBundle("s.png", TestImage_File(TestImageFormat::Png, 16, 8));
    const int32_t index = Sprite_Add("s.png", 2, true, false, false, false, 3, -2);
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Get(index);
    EXPECT_EQ(sprite->xOrigin, 3);
    EXPECT_EQ(sprite->yOrigin, -2);
    EXPECT_TRUE(sprite->precise);
    EXPECT_EQ(sprite->bboxMode, kSpriteBBoxAutomatic);
    EXPECT_EQ(sprite->bitmapCount, 2);
    EXPECT_TRUE(sprite->framesOwned);
    EXPECT_EQ(sprite->ownedEntryCount, 2);
    EXPECT_FLOAT_EQ(sprite->bboxRight, 7.0f);
    EXPECT_FLOAT_EQ(sprite->bboxBottom, 7.0f);
}

CSkeletonResource* const kFakeSkeleton = reinterpret_cast<CSkeletonResource*>(uintptr_t{0x5000});
std::vector<std::string> g_skeletonNames;
CSkeletonResource* ValidSkeleton(const char* name)
{
    g_skeletonNames.emplace_back(name);
    return kFakeSkeleton;
}
CSkeletonResource* InvalidSkeleton(const char* name)
{
    g_skeletonNames.emplace_back(name);
    return nullptr;
}

struct SkeletonCase
{
    const char* name;
    CSkeletonResource* (*hook)(const char*);
    bool asked;
    bool skeleton;
};

TEST_F(SpriteRuntimeLoadTest, JsonNamesTryTheSkeletonHookThenLoadAsImages)
{
    const SkeletonCase cases[] = {
        {"hero.json", ValidSkeleton, true, true},    {"HERO.JSON", ValidSkeleton, true, true},
        {"hero.json", InvalidSkeleton, true, false}, {"hero.json", nullptr, false, false},
        {"hero.png", ValidSkeleton, false, false},
    };
    for (const SkeletonCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.hook == nullptr ? " no hook" : ""));
        g_skeletonNames.clear();
        WriteBundle(c.name, TestImage_File(TestImageFormat::Png, 8, 4));
        SpriteServices services = {};
        services.loadSkeletonFile = c.hook;
        Sprite_SetServices(&services);
        const int32_t index = Sprite_Add(c.name, 2, false, false, false, false, 0, 0);
        ASSERT_GE(index, 0);
        CSprite* sprite = Sprite_Get(index);
        EXPECT_EQ(g_skeletonNames.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(sprite->spriteType, c.skeleton ? kSpriteTypeSkeleton : kSpriteTypeBitmap);
        EXPECT_EQ(sprite->frameCount, c.skeleton ? kSpriteSkeletonFrameCount : 2);
        if (c.skeleton)
            sprite->skeleton = nullptr; // the fake is no resource to free
        Sprite_Delete(index);
    }
}

TEST_F(SpriteRuntimeLoadTest, ZksNamesGoToTheVectorLoader)
{
    // An image under a ".zks" name is no vector body: the vector loader
    // refuses it, whatever its content.
    const std::string png = TestImage_File(TestImageFormat::Png, 8, 4);
    for (const char* name : {"shape.zks", "shape.ZKS"})
    {
        WriteBundle(name, png);
        EXPECT_EQ(Sprite_Add(name, 1, false, false, false, false, 0, 0), -1) << name;
    }
    WriteBundle("shape.zks.png", png);
    EXPECT_GE(Sprite_Add("shape.zks.png", 1, false, false, false, false, 0, 0), 0);
}

TEST_F(SpriteRuntimeLoadTest, ReplaceLoadsOverTheSlotAndKeepsItsName)
{
    WriteBundle("wide.png", TestImage_File(TestImageFormat::Png, 32, 8));
    WriteBundle("text.png", "no image");
    const int32_t index = Sprite_Add("wide.png", 1, false, false, false, false, 0, 0);
    ASSERT_EQ(index, 0);
    const int32_t deleted = Sprite_AddEmpty();
    Sprite_Delete(deleted);

    EXPECT_EQ(Sprite_Replace(index, "wide.png", 4, true, false, false, true, 1, 1), 1);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 4);
    EXPECT_EQ(Sprite_Get(index)->width, 8);
    EXPECT_EQ(Sprite_Lookup("__newsprite0"), index);
    // A file that does not load leaves the sprite as it was.
    EXPECT_EQ(Sprite_Replace(index, "text.png", 1, true, false, false, true, 0, 0), 0);
    EXPECT_EQ(Sprite_Replace(index, "missing.png", 1, true, false, false, true, 0, 0), 0);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 4);
    for (const int32_t outside : {-1, 2, 100})
        EXPECT_EQ(Sprite_Replace(outside, "wide.png", 1, true, false, false, true, 0, 0), 0) << outside;
    EXPECT_EQ(Sprite_Count(), 2);
    // A deleted slot gets a new sprite and a generated name again.
    EXPECT_EQ(Sprite_Replace(deleted, "wide.png", 2, true, false, false, true, 0, 0), 1);
    ASSERT_TRUE(Sprite_IsValid(deleted));
    EXPECT_EQ(Sprite_Get(deleted)->frameCount, 2);
    EXPECT_EQ(Sprite_Lookup("__newsprite1"), deleted);
}

TEST_F(SpriteRuntimeLoadTest, TheDirectLoadersKeepTheImageAsIs)
{
    std::vector<uint8_t> rgba = TestImage_Pixels(6, 3);
    rgba[3] = 0; // a transparent pixel stays transparent
    WriteSave("strip.png", TestImage_Encode(TestImageFormat::Png, rgba, 6, 3));

    const int32_t fromFile = Sprite_AddFromFile("strip.png", 3, true, 1, 2);
    ASSERT_GE(fromFile, 0);
    EXPECT_EQ(Sprite_Get(fromFile)->frameCount, 3);
    EXPECT_EQ(Sprite_Get(fromFile)->width, 2);
    EXPECT_EQ(PixelOf(Sprite_Get(fromFile), 0, 0, 0)[3], 0);
    EXPECT_EQ(Sprite_Lookup(Sprite_GetName(fromFile)), fromFile);

    const int32_t fromPixels = Sprite_AddFromPixels(rgba.data(), 6, 3, 2, false, false, 0, 0);
    ASSERT_GE(fromPixels, 0);
    EXPECT_EQ(Sprite_Get(fromPixels)->frameCount, 2);
    EXPECT_EQ(PixelOf(Sprite_Get(fromPixels), 1, 0, 0), (std::vector<uint8_t>{rgba[12], rgba[13], rgba[14], 255}));
    EXPECT_EQ(Sprite_Lookup(Sprite_GetName(fromPixels)), fromPixels);

    EXPECT_EQ(Sprite_ReplaceFromFile(fromPixels, "strip.png", 6, false, 0, 0), 1);
    EXPECT_EQ(Sprite_Get(fromPixels)->frameCount, 6);
    EXPECT_EQ(Sprite_ReplaceFromFile(99, "strip.png", 6, false, 0, 0), 0);
}

// ---- Bitmap loaders that store their frames separately --------------------------------

using runtimesprites::Texels;
using runtimesprites::TexelsOf;

constexpr int kSeparateFramesKind = kBitmapLoaderKindOneImage + 1;
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kAlphaShift = 24;
constexpr uint32_t kFullAlpha = 255;

struct LoaderFrame
{
    int32_t width;
    int32_t height;
    Texels texels; // empty: a frame the loader cannot give
};

// Hands out each frame as a new bitmap, under the kind it is given.
class TestFramesLoader : public IBitmapLoader
{
  public:
    TestFramesLoader(int kind, std::vector<LoaderFrame> frames) : m_kind(kind), m_frames(std::move(frames)) {}
    int GetKind() override { return m_kind; }
    int GetFrameCount() override { return int(m_frames.size()); }
    TBitmap* GetFrame(int index) override
    {
        if (index < 0 || index >= GetFrameCount() || m_frames[size_t(index)].texels.empty())
            return nullptr;
        const LoaderFrame& frame = m_frames[size_t(index)];
        const std::unique_ptr<BitmapLoader> one(
            BitmapLoader_CreateFromPixels(frame.texels.data(), frame.width, frame.height));
        return one->GetFrame(0);
    }

  private:
    int m_kind;
    std::vector<LoaderFrame> m_frames;
};

Texels Opaque(Texels texels)
{
    for (uint32_t& texel : texels)
        texel |= kOpaque;
    return texels;
}

std::vector<uint32_t> AlphaOf(const SpriteBitmap* frame)
{
    std::vector<uint32_t> alpha;
    for (const uint32_t texel : TexelsOf(frame))
        alpha.push_back(texel >> kAlphaShift);
    return alpha;
}

using runtimesprites::kBlue;
using runtimesprites::kGreen;
using runtimesprites::kRed;
using runtimesprites::kWhite;

// 3 x 2, the left column red (its background); one green pixel carries no
// alpha in the source.
LoaderFrame FrameA()
{
    return {3, 2, {kRed, kGreen, kGreen & ~kOpaque, kRed, kGreen, kGreen}};
}
// 3 x 2, blue (its background) but for a red top-left pixel.
LoaderFrame FrameB()
{
    return {3, 2, {kRed, kBlue, kBlue, kBlue, kBlue, kBlue}};
}
// 4 x 4, larger than the first frame.
LoaderFrame FrameC()
{
    return {4, 4, Texels(16, kWhite)};
}

TEST_F(SpriteRuntimeLoadTest, SeparateFramesGiveOneBitmapEachAtTheFirstFramesSize)
{
    TestFramesLoader loader(kSeparateFramesKind, {FrameA(), FrameB(), FrameC()});
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    // The image count and keep-as-is belong to strips: neither applies here.
    ASSERT_EQ(sprite->LoadFromBitmapLoader(&loader, 2, true, false, false, 2, 3, true), 1);
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(sprite->bitmapCount, 3);
    EXPECT_EQ(sprite->width, 3);
    EXPECT_EQ(sprite->height, 2);
    EXPECT_EQ(sprite->xOrigin, 2);
    EXPECT_EQ(sprite->yOrigin, 3);
    EXPECT_TRUE(sprite->precise);
    EXPECT_TRUE(sprite->preload);
    EXPECT_EQ(sprite->bboxMode, kSpriteBBoxAutomatic);
    EXPECT_TRUE(sprite->framesOwned);
    EXPECT_EQ(sprite->ownedEntryCount, 3);
    // Every frame is converted opaque, pixel for pixel.
    EXPECT_EQ(TexelsOf(sprite->bitmaps[0]), Opaque(FrameA().texels));
    EXPECT_EQ(TexelsOf(sprite->bitmaps[1]), Opaque(FrameB().texels));
    ASSERT_NE(sprite->bitmaps[2], nullptr);
    EXPECT_EQ(sprite->bitmaps[2]->width, 4);
    EXPECT_EQ(TexelsOf(sprite->bitmaps[2]), FrameC().texels);
}

struct FramesOptionsCase
{
    bool transparent;
    bool smooth;
    std::vector<uint32_t> alphaA;
    std::vector<uint32_t> alphaB;
};

TEST_F(SpriteRuntimeLoadTest, EachSeparateFrameLosesItsOwnBackgroundAndSoftensAsAsked)
{
    constexpr uint32_t kA = kFullAlpha;
    // Next to two transparent pixels, or to three.
    constexpr uint32_t kSoft2 = kFullAlpha - 2 * kBitmap32SoftenStep;
    constexpr uint32_t kSoft3 = kFullAlpha - 3 * kBitmap32SoftenStep;
    const FramesOptionsCase cases[] = {
        {false, false, {kA, kA, kA, kA, kA, kA}, {kA, kA, kA, kA, kA, kA}},
        // Red goes from the first frame, blue from the second; the red pixel
        // of the second stays.
        {true, false, {0, kA, kA, 0, kA, kA}, {kA, 0, 0, 0, 0, 0}},
        {true, true, {0, kSoft2, kA, 0, kSoft2, kA}, {kSoft3, 0, 0, 0, 0, 0}},
    };
    for (const FramesOptionsCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.transparent ? "transparent" : "opaque") + (c.smooth ? ", smooth" : ""));
        TestFramesLoader loader(kSeparateFramesKind, {FrameA(), FrameB()});
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        ASSERT_EQ(sprite->LoadFromBitmapLoader(&loader, 1, false, c.transparent, c.smooth, 0, 0, false), 1);
        EXPECT_EQ(sprite->transparent, c.transparent);
        EXPECT_EQ(sprite->smooth, c.smooth);
        EXPECT_EQ(AlphaOf(sprite->bitmaps[0]), c.alphaA);
        EXPECT_EQ(AlphaOf(sprite->bitmaps[1]), c.alphaB);
    }
}

struct LoaderKindCase
{
    int kind;
    int32_t frameCount;
    int32_t width;
    uint32_t firstAlpha;
};

TEST_F(SpriteRuntimeLoadTest, TheLoaderKindChoosesBetweenStripAndFrames)
{
    // One 6 x 2 image whose first pixel has no alpha, loaded as a strip of 3
    // with the image kept as is.
    Texels image(12, kGreen);
    image[0] = kRed & ~kOpaque;
    const LoaderKindCase cases[] = {
        {kBitmapLoaderKindOneImage, 3, 2, 0},
        {kSeparateFramesKind, 1, 6, kFullAlpha},
    };
    for (const LoaderKindCase& c : cases)
    {
        SCOPED_TRACE(c.kind);
        TestFramesLoader loader(c.kind, {{6, 2, image}});
        CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
        ASSERT_EQ(sprite->LoadFromBitmapLoader(&loader, 3, false, false, false, 0, 0, true), 1);
        EXPECT_EQ(sprite->frameCount, c.frameCount);
        EXPECT_EQ(sprite->width, c.width);
        EXPECT_EQ(AlphaOf(sprite->bitmaps[0])[0], c.firstAlpha);
    }
}

TEST_F(SpriteRuntimeLoadTest, SeparateFramesWithoutAFirstFrameLeaveTheSpriteAsItWas)
{
    CSprite* sprite = Sprite_Get(Sprite_AddEmpty());
    TestFramesLoader first(kSeparateFramesKind, {FrameA(), FrameB()});
    ASSERT_EQ(sprite->LoadFromBitmapLoader(&first, 1, false, false, false, 0, 0, false), 1);
    const LoaderFrame missing = {3, 2, {}};
    for (const std::vector<LoaderFrame>& frames :
         {std::vector<LoaderFrame>{}, std::vector<LoaderFrame>{missing, FrameB()}})
    {
        SCOPED_TRACE(frames.size());
        TestFramesLoader loader(kSeparateFramesKind, frames);
        EXPECT_FALSE(sprite->LoadFrames(&loader, false, false));
        EXPECT_EQ(sprite->LoadFromBitmapLoader(&loader, 1, false, false, false, 0, 0, false), 0);
        EXPECT_EQ(sprite->frameCount, 2);
        EXPECT_EQ(TexelsOf(sprite->bitmaps[0]), Opaque(FrameA().texels));
    }
    EXPECT_FALSE(sprite->LoadFrames(nullptr, false, false));

    // A later frame the loader cannot give stays an empty frame.
    TestFramesLoader gap(kSeparateFramesKind, {FrameA(), missing, FrameB()});
    ASSERT_EQ(sprite->LoadFromBitmapLoader(&gap, 1, true, true, false, 0, 0, false), 1);
    EXPECT_EQ(sprite->frameCount, 3);
    EXPECT_EQ(sprite->bitmaps[1], nullptr);
    EXPECT_EQ(AlphaOf(sprite->bitmaps[2]), (std::vector<uint32_t>{kFullAlpha, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sprite->ownedEntryCount, 3);
}

} // namespace
