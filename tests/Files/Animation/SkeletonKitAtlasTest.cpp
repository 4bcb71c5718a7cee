// The atlas text reader: pages, regions and their texture coordinates, the
// page hooks in page order, atlases made in code, and texts that fail with
// one error naming their key.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;

std::vector<std::string> g_hookCalls;

void CreateTexture(SkelAtlasPage* page, const char* path)
{
    g_hookCalls.push_back(std::string("create ") + path);
    page->texture = static_cast<int32_t>(g_hookCalls.size());
    page->width = 128; // the image's own size wins over the text's
    page->height = 64;
}

void DisposeTexture(SkelAtlasPage* page)
{
    g_hookCalls.push_back("dispose " + std::string(page->name.c_str()));
}

class SkeletonKitAtlas : public KitTest
{
  protected:
    void SetUp() override
    {
        KitTest::SetUp();
        g_hookCalls.clear();
    }
};

TEST_F(SkeletonKitAtlas, ReadsPagesAndRegions)
{
    SkelAtlas* read = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "dir/", nullptr);
    ASSERT_NE(read, nullptr) << SkelKit_LastError();
    ASSERT_EQ(read->pages.size(), 1u);
    EXPECT_EQ(read->pages[0]->name, "fixture.png");
    EXPECT_EQ(read->pages[0]->width, 64);
    EXPECT_EQ(read->pages[0]->height, 32);
    EXPECT_EQ(read->pages[0]->texture, -1);
    ASSERT_EQ(read->regions.size(), 2u);
    const SkelAtlasRegion* blue = SkelAtlas_FindRegion(read, "blue");
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->page, read->pages[0].get());
    EXPECT_EQ(blue->x, 16);
    EXPECT_EQ(blue->y, 8);
    // Without "orig" the untrimmed size is the size.
    EXPECT_EQ(blue->originalWidth, 16);
    EXPECT_EQ(blue->originalHeight, 16);
    EXPECT_FLOAT_EQ(blue->u, 0.25f);
    EXPECT_FLOAT_EQ(blue->v, 0.25f);
    EXPECT_FLOAT_EQ(blue->u2, 0.5f);
    EXPECT_FLOAT_EQ(blue->v2, 0.75f);
    EXPECT_EQ(SkelAtlas_FindRegion(read, "green"), nullptr);
    EXPECT_EQ(SkelKit_ErrorCount(), 0);
    SkelAtlas_Dispose(read);
}

TEST_F(SkeletonKitAtlas, PageHooksRunPerPageInOrderAndTheirSizeWins)
{
    const char* text = "one.png\nsize: 8,8\na\n  xy: 0, 0\n  size: 64, 32\n\ntwo.png\nsize: 8,8\nb\n  xy: 64,32\n"
                       "  size: 64,32\n";
    SkelKit_SetPageHooks(CreateTexture, DisposeTexture);
    SkelAtlas* read = SkelAtlas_Create(text, strlen(text), "pages/", nullptr);
    ASSERT_NE(read, nullptr) << SkelKit_LastError();
    EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"create pages/one.png", "create pages/two.png"}));
    EXPECT_EQ(read->pages[1]->texture, 2);
    const SkelAtlasRegion* b = SkelAtlas_FindRegion(read, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->page, read->pages[1].get());
    EXPECT_FLOAT_EQ(b->u, 0.5f); // over the hook's 128 x 64, not the text's 8 x 8
    EXPECT_FLOAT_EQ(b->v2, 1.0f);
    SkelAtlas_Dispose(read);
    EXPECT_EQ(g_hookCalls.size(), 4u);
    EXPECT_EQ(g_hookCalls[2], "dispose one.png");
    EXPECT_EQ(g_hookCalls[3], "dispose two.png");
}

TEST_F(SkeletonKitAtlas, PageAndRegionMadeInCode)
{
    SkelAtlas* made = SkelAtlas_CreateEmpty(nullptr);
    ASSERT_NE(made, nullptr);
    SkelAtlasPage* page = SkelAtlas_AddPage(made, "frame", 32, 16, 7);
    ASSERT_NE(page, nullptr);
    SkelAtlasRegion* region = SkelAtlas_AddRegion(made, page, "att", 0, 0, 32, 16, 0.1f, 0.2f, 0.3f, 0.4f);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->originalWidth, 32);
    EXPECT_EQ(region->originalHeight, 16);
    EXPECT_FLOAT_EQ(region->v2, 0.4f);
    SkelRegionAttachment* attachment = SkelAttachment_NewRegion(made, "att", nullptr);
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->region, region);
    EXPECT_EQ(attachment->region->page->texture, 7);
    // Corners bottom left, top left, top right, bottom right of the image.
    const float uvs[8] = {0.1f, 0.4f, 0.1f, 0.2f, 0.3f, 0.2f, 0.3f, 0.4f};
    const float offsets[8] = {-16, -8, -16, 8, 16, 8, 16, -8};
    for (int i = 0; i < 8; i++)
    {
        EXPECT_FLOAT_EQ(attachment->uvs[i], uvs[i]) << i;
        EXPECT_FLOAT_EQ(attachment->offset[i], offsets[i]) << i;
    }
    SkelAttachment_Dispose(attachment);
    // A page of another atlas is refused.
    SkelAtlas* other = SkelAtlas_CreateEmpty(nullptr);
    EXPECT_EQ(SkelAtlas_AddRegion(other, page, "x", 0, 0, 1, 1, 0, 0, 1, 1), nullptr);
    SkelAtlas_Dispose(other);
    SkelAtlas_Dispose(made);
}

// A region trimmed from 20 x 20 to 16 x 16 at offset (1, 3) from the
// bottom left: its quad covers only the kept pixels of the untrimmed
// rectangle centred on the attachment.
TEST_F(SkeletonKitAtlas, TrimmedRegionSitsInsideItsUntrimmedRectangle)
{
    const char* text = "p.png\nsize: 64,64\ntrim\n  xy: 0, 0\n  size: 16, 16\n  orig: 20, 20\n  offset: 1, 3\n";
    SkelAtlas* read = SkelAtlas_Create(text, strlen(text), "", nullptr);
    ASSERT_NE(read, nullptr) << SkelKit_LastError();
    SkelRegionAttachment* attachment = SkelAttachment_NewRegion(read, "trim", nullptr);
    ASSERT_NE(attachment, nullptr);
    attachment->width = 40; // twice the untrimmed size: every trim doubles
    attachment->height = 20;
    attachment->x = 100;
    SkelRegion_UpdateOffset(attachment);
    const float expected[8] = {100 - 20 + 2,  -10 + 3,  100 - 20 + 2,  -10 + 19,
                               100 - 20 + 34, -10 + 19, 100 - 20 + 34, -10 + 3};
    for (int i = 0; i < 8; i++)
        EXPECT_FLOAT_EQ(attachment->offset[i], expected[i]) << i;
    // A quarter turn maps (x, y) to (-y, x) about the attachment's position.
    attachment->rotation = 90;
    SkelRegion_UpdateOffset(attachment);
    EXPECT_NEAR(attachment->offset[0], 100 - (-10 + 3), 1e-4);
    EXPECT_NEAR(attachment->offset[1], -20 + 2, 1e-4);
    SkelAttachment_Dispose(attachment);
    SkelAtlas_Dispose(read);
}

// "rotate: true" and "rotate: 90" both mean the region lies a quarter turn
// counter-clockwise on its page: its size is upright (24 x 8), so it
// covers 8 x 24 page pixels. A region attachment's corners (bottom left,
// top left, top right, bottom right of the upright image) then lie at the
// page's bottom right, bottom left, top left and top right. A mesh's
// (0, 0) (the upright top left) is the page's bottom left.
TEST_F(SkeletonKitAtlas, QuarterTurnedRegionsCoverTheirPageSideways)
{
    for (const char* rotate : {"true", "90"})
    {
        SCOPED_TRACE(rotate);
        const std::string text =
            std::string("p.png\nsize: 64,32\nr\n  rotate: ") + rotate + "\n  xy: 8, 4\n  size: 24, 8\n";
        SkelAtlas* read = SkelAtlas_Create(text.c_str(), text.size(), "", nullptr);
        ASSERT_NE(read, nullptr) << SkelKit_LastError();
        const SkelAtlasRegion* r = read->regions[0].get();
        EXPECT_TRUE(r->rotate);
        EXPECT_EQ(r->degrees, 90);
        EXPECT_FLOAT_EQ(r->u, 8.0f / 64);
        EXPECT_FLOAT_EQ(r->v, 4.0f / 32);
        EXPECT_FLOAT_EQ(r->u2, 16.0f / 64);
        EXPECT_FLOAT_EQ(r->v2, 28.0f / 32);
        SkelRegionAttachment* attachment = SkelAttachment_NewRegion(read, "r", nullptr);
        ASSERT_NE(attachment, nullptr);
        const float expected[8] = {r->u2, r->v2, r->u, r->v2, r->u, r->v, r->u2, r->v};
        for (int i = 0; i < 8; i++)
            EXPECT_FLOAT_EQ(attachment->uvs[i], expected[i]) << i;
        SkelAttachment_Dispose(attachment);
        SkelAtlas_Dispose(read);
    }
}

// A 24 x 8 region at (8, 4) on a 64 x 32 page, stored upright or turned
// counter-clockwise: upright and half-turned it covers 24 x 8 page pixels,
// sideways (90, 270) 8 x 24. In page pixels, a region attachment's corners
// (bottom left, top left, top right, bottom right of the upright image) and
// a mesh's vertices at (0, 0), (1, 0) and (0.25, 0.5) of the upright image
// (6 pixels right of its left edge and 4 down from its top).
struct TurnedRegion
{
    const char* rotate;
    bool sideways;
    int32_t degrees;
    float corners[8];
    float mesh[6];
};

const TurnedRegion kTurnedRegions[] = {
    {"0", false, 0, {8, 12, 8, 4, 32, 4, 32, 12}, {8, 4, 32, 4, 14, 8}},
    {"90", true, 90, {16, 28, 8, 28, 8, 4, 16, 4}, {8, 28, 8, 4, 12, 22}},
    {"180", false, 180, {32, 4, 32, 12, 8, 12, 8, 4}, {32, 12, 8, 12, 26, 8}},
    {"270", true, 270, {8, 4, 16, 4, 16, 28, 8, 28}, {16, 4, 16, 28, 12, 10}},
};

constexpr float kTurnPageWidth = 64;
constexpr float kTurnPageHeight = 32;

// Page pixels (x, y pairs) as texture coordinates.
float PageCoordinate(const float* pixels, int i)
{
    return pixels[i] / (i % 2 == 0 ? kTurnPageWidth : kTurnPageHeight);
}

TEST_F(SkeletonKitAtlas, TurnedRegionsMapTheirCornersAndMeshesOntoThePage)
{
    for (const TurnedRegion& c : kTurnedRegions)
    {
        SCOPED_TRACE(c.rotate);
        const std::string text =
            std::string("p.png\nsize: 64,32\nr\n  rotate: ") + c.rotate + "\n  xy: 8, 4\n  size: 24, 8\n";
        SkelAtlas* read = SkelAtlas_Create(text.c_str(), text.size(), "", nullptr);
        ASSERT_NE(read, nullptr) << SkelKit_LastError();
        SkelAtlasRegion* r = read->regions[0].get();
        EXPECT_EQ(r->rotate, c.sideways);
        EXPECT_EQ(r->degrees, c.degrees);
        EXPECT_EQ(r->width, 24);
        EXPECT_EQ(r->height, 8);
        SkelRegionAttachment* attachment = SkelAttachment_NewRegion(read, "r", nullptr);
        ASSERT_NE(attachment, nullptr);
        for (int i = 0; i < 8; i++)
            EXPECT_FLOAT_EQ(attachment->uvs[i], PageCoordinate(c.corners, i)) << "corner value " << i;
        SkelAttachment_Dispose(attachment);
        {
            SkelMeshAttachment mesh;
            mesh.region = r;
            mesh.regionUVs = {0, 0, 1, 0, 0.25f, 0.5f};
            SkelMesh_UpdateUVs(&mesh);
            ASSERT_EQ(mesh.uvs.size(), 6u);
            for (int i = 0; i < 6; i++)
                EXPECT_FLOAT_EQ(mesh.uvs[size_t(i)], PageCoordinate(c.mesh, i)) << "mesh value " << i;
        }
        SkelAtlas_Dispose(read);
    }
}

// Filters (minification, magnification) and wraps per page; a page
// without them is nearest and clamped.
TEST_F(SkeletonKitAtlas, PagesKeepTheirFiltersAndWraps)
{
    const struct
    {
        const char* lines;
        SkelAtlasFilter min, mag;
        SkelAtlasWrap u, v;
    } cases[] = {
        {"", SkelAtlasFilter::Nearest, SkelAtlasFilter::Nearest, SkelAtlasWrap::ClampToEdge,
         SkelAtlasWrap::ClampToEdge},
        {"filter: Linear,Linear\nrepeat: none\n", SkelAtlasFilter::Linear, SkelAtlasFilter::Linear,
         SkelAtlasWrap::ClampToEdge, SkelAtlasWrap::ClampToEdge},
        {"filter: MipMapLinearNearest, Nearest\nrepeat: x\n", SkelAtlasFilter::MipMapLinearNearest,
         SkelAtlasFilter::Nearest, SkelAtlasWrap::Repeat, SkelAtlasWrap::ClampToEdge},
        {"repeat: y\n", SkelAtlasFilter::Nearest, SkelAtlasFilter::Nearest, SkelAtlasWrap::ClampToEdge,
         SkelAtlasWrap::Repeat},
        {"repeat: xy\nfilter: MipMap,Linear\n", SkelAtlasFilter::MipMap, SkelAtlasFilter::Linear, SkelAtlasWrap::Repeat,
         SkelAtlasWrap::Repeat},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lines);
        const std::string text = std::string("p.png\nsize: 8,8\n") + c.lines;
        SkelAtlas* read = SkelAtlas_Create(text.c_str(), text.size(), "", nullptr);
        ASSERT_NE(read, nullptr) << SkelKit_LastError();
        const SkelAtlasPage* page = read->pages[0].get();
        EXPECT_EQ(page->minFilter, c.min);
        EXPECT_EQ(page->magFilter, c.mag);
        EXPECT_EQ(page->uWrap, c.u);
        EXPECT_EQ(page->vWrap, c.v);
        SkelAtlas_Dispose(read);
    }
}

struct BadAtlas
{
    const char* name;
    const char* text;
    const char* key; // the error names it
};

const BadAtlas kBadAtlases[] = {
    {"RotatedByNoWholeQuarterTurn", "p.png\nsize: 8,8\nr\n  rotate: 100\n  xy: 0,0\n  size: 8,8\n", "rotate"},
    {"RotatedByOtherDegrees", "p.png\nsize: 8,8\nr\n  rotate: 45\n", "rotate"},
    {"RotateNotANumber", "p.png\nsize: 8,8\nr\n  rotate: yes\n", "rotate"},
    {"UnknownFilter", "p.png\nsize: 8,8\nfilter: Linear,Fuzzy\n", "filter"},
    {"UnknownRepeat", "p.png\nsize: 8,8\nrepeat: z\n", "repeat"},
    {"BadPosition", "p.png\nsize: 8,8\nr\n  xy: a, 0\n", "xy"},
    {"NegativeSize", "p.png\nsize: 8,8\nr\n  size: -2, 4\n", "size"},
    {"ThreeValues", "p.png\nsize: 8,8\nr\n  orig: 1, 2, 3\n", "orig"},
    {"OneValue", "p.png\nsize: 8,8\nr\n  offset: 1\n", "offset"},
    {"PageWithoutSize", "p.png\nr\n  xy: 0,0\n  size: 8,8\n", "size"},
    {"ZeroByte", "p.png\nsize: 8,8\nr\0\n", "text"},
    {"NoPage", "\n\n", "pages"},
};

class SkeletonKitBadAtlas : public KitTest, public ::testing::WithParamInterface<BadAtlas>
{
};

TEST_P(SkeletonKitBadAtlas, FailsWithOneErrorNamingTheKey)
{
    const BadAtlas& bad = GetParam();
    // The zero-byte case counts its bytes past the zero.
    const size_t length = strcmp(bad.name, "ZeroByte") == 0 ? 19 : strlen(bad.text);
    EXPECT_EQ(SkelAtlas_Create(bad.text, length, "", nullptr), nullptr);
    EXPECT_EQ(SkelKit_ErrorCount(), 1);
    EXPECT_NE(strstr(SkelKit_LastError(), bad.key), nullptr) << SkelKit_LastError();
}

INSTANTIATE_TEST_SUITE_P(Texts, SkeletonKitBadAtlas, ::testing::ValuesIn(kBadAtlases),
                         [](const ::testing::TestParamInfo<BadAtlas>& info) { return std::string(info.param.name); });

} // namespace
