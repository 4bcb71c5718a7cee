// Skeleton resources: sprite-record bodies of every format version written by
// the game-data writer, pages from the record or from image files, the
// error sink and what bad input leaves behind, page queries and the lists.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonPages.h"
#include "Files/Animation/SkeletonServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsMap.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/Animation/SkeletonKitFixture.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataSkeletonBody.h"

namespace
{

using skelkit_test::kAtlas;
using skelkit_test::kSkeleton;

// The page size that goes with the fixture atlas. The file-loading test expects the same 64, 32 in
// the loader's notice, so a change here has to go together with the atlas text.
constexpr int32_t kPageWidth = 64;
constexpr int32_t kPageHeight = 32;

// A page image in one colour. The check is an EXPECT because gtest's ASSERT macros return nothing
// and so cannot be used in a function with a result; after a failed encoding the caller still goes
// on with whatever bytes there are.
std::vector<uint8_t> PagePng(uint32_t colour = 0xFF0000FFu)
{
    const std::vector<uint32_t> pixels(size_t(kPageWidth) * kPageHeight, colour);
    std::vector<uint8_t> png;
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), kPageWidth, kPageHeight, &png));
    return png;
}

// Changes the first occurrence only. A part that is not found fails the test and leaves the text
// as it was; otherwise an edited fixture could turn a bad-input case into a good one without a
// word.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Matches may overlap, since the search goes on one character after the last hit: "aa" is counted
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// A body with one page record, whose size and image agree. Tests take this good body and spoil or
// extend one part of it before Encode.
GameDataSkeletonBody Body(uint32_t version, const std::string& skeleton = kSkeleton, const std::string& atlas = kAtlas)
{
    GameDataSkeletonBody body;
    body.version = version;
    body.skeletonText = skeleton;
    body.atlasText = atlas;
    body.pages.push_back({uint32_t(kPageWidth), uint32_t(kPageHeight), PagePng()});
    return body;
}

// A complaint from the writer fails the test here, before the loader sees the bytes. The message
// is built only when the check fails, so front() is not called on an empty list.
std::vector<uint8_t> Encode(const GameDataSkeletonBody& body)
{
    std::vector<std::string> errors;
    std::vector<uint8_t> bytes = GameDataEncode_SkeletonBody(body, "test", errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return bytes;
}

// Gives each test its own console, empty error sinks, an empty texture table and the kit hooks
// installed. LoadBody puts its result in m_resource, which TearDown deletes, so a test that stops
// at a failed ASSERT still releases it.
class SkeletonResourceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        // Starts the texture table empty, because tests ask whether particular ids exist and one
        // walks through all of them.
        Texture_DeleteAll();
        SkelKit_ResetErrors();
        Skeleton_ResetErrors();
        Skeleton_InstallKitHooks();
    }
    void TearDown() override
    {
        // Goes first, while the texture table still holds its entries, because destroying a
        // resource deletes its page textures. Tests that delete the resource themselves set the
        // pointer to null, which makes this a no-op.
        delete m_resource;
        m_resource = nullptr;
        SkeletonPages_Off();
        SkelKit_SetAllocator(nullptr, nullptr, nullptr);
        SkelKit_SetPageHooks(nullptr, nullptr);
        SkelKit_SetErrorHook(nullptr);
        SkelKit_ResetErrors();
        Skeleton_ResetErrors();
        Texture_DeleteAll();
        // Comes last, so that anything printed by the steps above still goes to m_console, which
        // lives until the fixture is destroyed.
        g_pConsole = m_oldConsole;
    }

    // Loads a sprite record's body as the sprite loader hands it over.
    CSkeletonResource* LoadBody(std::vector<uint8_t> bytes)
    {
        // The member keeps the bytes alive after the parameter is gone; the next LoadBody replaces
        // them.
        m_image = std::move(bytes);
        // The reader covers exactly these bytes. That is why tests can make a record run past its
        // data just by shortening the vector.
        GameDataReader reader = {m_image.data(), uint32_t(m_image.size()), 0, uint32_t(m_image.size()), "SPRT", false};
        // The old pointer is overwritten, not deleted. A test that loads more than once has to
        // delete m_resource before the next call.
        m_resource = Skeleton_LoadSpriteBody(nullptr, &reader, 0, "spr_test");
        // The reader is a local, so its failed flag is copied out for the tests. It tells an
        // unreadable header from a body that could be read but was bad.
        m_readerFailed = reader.failed;
        return m_resource;
    }

    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    std::vector<uint8_t> m_image;
    CSkeletonResource* m_resource = nullptr;
    bool m_readerFailed = false;
};

TEST_F(SkeletonResourceTest, EveryFormatVersionLoadsWhatTheWriterWrote)
{
    for (uint32_t version = 0; version <= 3; version++)
    {
        SCOPED_TRACE("version " + std::to_string(version));
        CSkeletonResource* resource = LoadBody(Encode(Body(version)));
        ASSERT_NE(resource, nullptr);
        EXPECT_TRUE(resource->IsValid()) << Skeleton_LastError();
        EXPECT_FALSE(resource->IsPremultiplied());
        ASSERT_EQ(resource->GetAtlasPageCount(), 1);
        // Refers to memory owned by the resource, so it must not be used after the delete further
        // down.
        const SkelAtlasPage& page = *resource->atlas->pages[0];
        EXPECT_EQ(page.width, kPageWidth);
        EXPECT_EQ(page.height, kPageHeight);
        EXPECT_TRUE(Texture_Exists(page.texture));
        EXPECT_EQ(resource->GetAtlasPageTexture(0), page.texture);
        ASSERT_EQ(resource->data->bones.size(), 2u);
        EXPECT_EQ(resource->data->bones[1]->name, "arm");
        EXPECT_EQ(Skeleton_ErrorCount(), 0);

        // Destroying the resource deletes its page textures.
        const int32_t texture = page.texture;
        // The texture id was copied beforehand because the page goes away with its atlas here.
        delete m_resource;
        // Keeps TearDown, or the next round of the loop, from working with a deleted resource.
        m_resource = nullptr;
        EXPECT_FALSE(Texture_Exists(texture));
    }
}

TEST_F(SkeletonResourceTest, PagesTakeTheRecordsInOrderAndExtraPagesReuseTheLast)
{
    // Three atlas pages against two page records: page 0 takes record 0, page 1 takes record 1,
    // and page 2 has none of its own and uses record 1 again.
    const std::string threePages =
        std::string(kAtlas) + "\nsecond.png\nsize: 8,8\ngreen\n  xy: 0, 0\n  size: 8, 8\n" + "\nthird.png\nsize: 8,8\n";
    GameDataSkeletonBody body = Body(3, kSkeleton, threePages);
    // The record says 16 by 8 while its PNG is 64 by 32. The widths checked below are therefore
    // known to come from the record and not from the image.
    body.pages.push_back({16, 8, PagePng(0xFF00FF00u)});
    CSkeletonResource* resource = LoadBody(Encode(body));
    ASSERT_NE(resource, nullptr);
    ASSERT_TRUE(resource->IsValid()) << Skeleton_LastError();
    ASSERT_EQ(resource->GetAtlasPageCount(), 3);
    const auto& pages = resource->atlas->pages;
    EXPECT_EQ(pages[0]->width, kPageWidth);
    EXPECT_EQ(pages[1]->width, 16);
    EXPECT_EQ(pages[1]->height, 8);
    // The atlas text gives the third page a size of 8,8, yet it reports 16: the size of the reused
    // record wins over the text.
    EXPECT_EQ(pages[2]->width, 16);
    for (const auto& page : pages)
        EXPECT_TRUE(Texture_Exists(page->texture));
    // Reusing a record still makes a new texture, so each page has an id of its own to give back.
    EXPECT_NE(pages[1]->texture, pages[2]->texture);

    // Page n, the first page for anything out of range.
    const struct
    {
        int32_t page;
        int32_t texture;
    } cases[] = {{-1, pages[0]->texture}, {0, pages[0]->texture}, {1, pages[1]->texture},
                 {2, pages[2]->texture},  {3, pages[0]->texture}, {1000, pages[0]->texture}};
    // With three pages, -1, 3 and 1000 all fall outside 0 to 2 and give the texture of page 0.
    for (const auto& c : cases)
        EXPECT_EQ(resource->GetAtlasPageTexture(c.page), c.texture) << "page " << c.page;
}

TEST_F(SkeletonResourceTest, AResourceWithoutAtlasHasNoPages)
{
    // Built without the loader, so there is no atlas. The fallback to the first page has nothing
    // to return either, and the answer is -1.
    CSkeletonResource resource;
    EXPECT_FALSE(resource.IsValid());
    EXPECT_EQ(resource.GetAtlasPageCount(), 0);
    EXPECT_EQ(resource.GetAtlasPageTexture(0), -1);
}

TEST_F(SkeletonResourceTest, APageDisposedOutsideAResourceKeepsItsTexture)
{
    // The record only points at the image bytes. Both the record and the PNG vector have to
    // outlive the time between SkeletonPages_Set and SkeletonPages_Off.
    SkeletonPendingPage record = {uint32_t(kPageWidth), uint32_t(kPageHeight), 0, nullptr};
    const std::vector<uint8_t> png = PagePng();
    record.byteSize = uint32_t(png.size());
    record.bytes = png.data();
    // The order matters: the records are set, the atlas is created from them, then they are
    // switched off. No image file is written here, so the texture can only come from the record.
    SkeletonPages_Set(&record, 1);
    SkelAtlas* atlas = SkelAtlas_Create(kAtlas, strlen(kAtlas), "", nullptr);
    // Stands before the ASSERT, so that an early return cannot leave the page records pointing at
    // locals of this test.
    SkeletonPages_Off();
    ASSERT_NE(atlas, nullptr);
    const int32_t texture = atlas->pages[0]->texture;
    ASSERT_TRUE(Texture_Exists(texture));
    // Disposing the bare atlas does not touch the texture; deleting it is the work of the
    // resource's destructor. Here the test owns the texture and deletes it itself.
    SkelAtlas_Dispose(atlas);
    EXPECT_TRUE(Texture_Exists(texture));
    Texture_Delete(texture);
}

// The page record's size, read as signed, is below zero: the atlas is
// refused after its page texture was made, and gives it back.
TEST_F(SkeletonResourceTest, AnAtlasRefusedForItsPageSizeGivesBackThePageTexture)
{
    GameDataSkeletonBody body = Body(3);
    // Read as signed 32-bit numbers the two sizes are -16 and -9. Their product is 144, so a look
    // at the product alone would not notice them.
    body.pages[0].width = 0xFFFFFFF0u;
    body.pages[0].height = 0xFFFFFFF7u;
    CSkeletonResource* resource = LoadBody(Encode(body));
    ASSERT_NE(resource, nullptr);
    EXPECT_FALSE(resource->IsValid());
    EXPECT_EQ(resource->atlas, nullptr);
    EXPECT_NE(m_console.text.find("size: missing or zero"), std::string::npos) << m_console.text;
    // The count has to be above zero to show that a texture was made at all. It covers ids that
    // are no longer in use, which is why the loop can then find that none of them exists.
    ASSERT_GT(Texture_Count(), 0);
    for (int32_t id = 0; id < Texture_Count(); id++)
        EXPECT_FALSE(Texture_Exists(id)) << "texture " << id;
}

// Each case: one error reaches the sink, naming what failed; the resource
// is kept but invalid; the runner's start-up check sees exactly that error.
struct BadBody
{
    const char* name;
    // A function and not ready-made bytes, so that the body is encoded while the test runs and a
    // failed check inside the maker is reported under that case's name.
    std::vector<uint8_t> (*make)();
    const char* named; // part of the error text
};

// Only the first 200 characters are kept, so the text stops in the middle of the document.
std::vector<uint8_t> BrokenJson()
{
    return Encode(Body(3, std::string(kSkeleton).substr(0, 200)));
}
// The fixture has the bones root and arm, so "hip" cannot be resolved.
std::vector<uint8_t> UnknownParent()
{
    return Encode(Body(3, Replaced(kSkeleton, "\"parent\": \"root\"", "\"parent\": \"hip\"")));
}
// The slots are body, clip, hand and box; a clipping attachment that ends at "tail" has no slot to
// end at.
std::vector<uint8_t> ClippingEndPastTheSlots()
{
    return Encode(Body(3, Replaced(kSkeleton, "\"end\": \"hand\"", "\"end\": \"tail\"")));
}
// One vertex needs two plain numbers, but five are given, which marks the list as weighted: 1
// bone, index 7, x 0, y 0, weight 1. The fixture has two bones, so index 7 does not exist.
std::vector<uint8_t> WeightedVertexOfAMissingBone()
{
    return Encode(Body(3, Replaced(kSkeleton, "\"vertexCount\": 4, \"vertices\": [0, -5, 40, -5, 40, 5, 0, 5]",
                                   "\"vertexCount\": 1, \"vertices\": [1, 7, 0, 0, 1]")));
}
// Six vertex numbers make three vertices, 0 to 2, and the triangle asks for vertex 3.
std::vector<uint8_t> TrianglePastTheVertices()
{
    return Encode(Body(3, Replaced(kSkeleton, "\"red\": {\"width\": 16, \"height\": 16}",
                                   "\"red\": {\"type\": \"mesh\", \"uvs\": [0, 0, 1, 0, 1, 1], "
                                   "\"vertices\": [0, 0, 10, 0, 10, 10], \"triangles\": [0, 1, 3], \"hull\": 3}")));
}
// The fixture atlas has no region "green". The skeleton text itself stays well formed; the fault
// only shows when an attachment looks up its region.
std::vector<uint8_t> RegionMissingFromTheAtlas()
{
    return Encode(Body(3, Replaced(kSkeleton, "\"path\": \"red\"", "\"path\": \"green\"")));
}
// The one case that spoils the atlas and leaves the skeleton alone: 100 is not a multiple of 90.
std::vector<uint8_t> RegionTurnedNoWholeQuarter()
{
    return Encode(Body(3, kSkeleton, Replaced(kAtlas, "rotate: false", "rotate: 100")));
}
// The sizes stored in the record stay as written, so they now promise ten bytes more than the data
// holds.
std::vector<uint8_t> TextsPastTheData()
{
    std::vector<uint8_t> bytes = Encode(Body(1));
    bytes.resize(bytes.size() - 10); // the page image is cut short
    return bytes;
}
// One missing byte is enough: the only page's image no longer fits, and the error has to name it
// as page 0.
std::vector<uint8_t> PagePastTheData()
{
    std::vector<uint8_t> bytes = Encode(Body(2));
    bytes.resize(bytes.size() - 1);
    return bytes;
}
// The count is the fourth header word, at offset 16 after the version and three other words. It
// was 1; with its two low bytes set it becomes 0x0000FFFF, or 65535 pages.
std::vector<uint8_t> PageCountPastTheData()
{
    std::vector<uint8_t> bytes = Encode(Body(3));
    bytes[16] = 0xFF; // the page count's low byte
    bytes[17] = 0xFF;
    return bytes;
}

// One test runs all rows on one fixture. A new row needs a maker and a piece of text that its
// error message is sure to contain.
const BadBody kBadBodies[] = {
    {"broken JSON", BrokenJson, ""},
    {"unknown parent", UnknownParent, "hip"},
    {"clipping end past the slots", ClippingEndPastTheSlots, "tail"},
    {"weighted vertex of a missing bone", WeightedVertexOfAMissingBone, "bone"},
    {"triangle past the vertices", TrianglePastTheVertices, "triangles"},
    {"region missing from the atlas", RegionMissingFromTheAtlas, "green"},
    {"region turned 100 degrees", RegionTurnedNoWholeQuarter, "rotate"},
    {"page image past the data", TextsPastTheData, "past the data"},
    {"page record past the data", PagePastTheData, "page 0"},
    {"page count past the data", PageCountPastTheData, "page count"},
};

TEST_F(SkeletonResourceTest, BadInputGivesOneErrorAndAnInvalidResource)
{
    // A copy of the global table. It is put back at the end, so the wiring done here does not
    // reach other tests.
    RunnerServices saved = Runner_Services();
    Wire_RunnerServices();
    for (const BadBody& bad : kBadBodies)
    {
        SCOPED_TRACE(bad.name);
        // Sink, console and resource start afresh for each row; without this the counts of 1 below
        // would add up from row to row.
        Skeleton_ResetErrors();
        m_console.text.clear();
        delete m_resource;
        m_resource = nullptr;
        CSkeletonResource* resource = LoadBody(bad.make());
        ASSERT_NE(resource, nullptr);
        // Bad content does not fail the reader, so the loading of the game data can go on. Only a
        // header outside the data does that, and then there is no resource at all.
        EXPECT_FALSE(m_readerFailed);
        EXPECT_FALSE(resource->IsValid());
        EXPECT_EQ(Skeleton_ErrorCount(), 1);
        EXPECT_EQ(Count(m_console.text, "Spine Error:"), 1u) << m_console.text;
        // Looked up in the console, which holds the error as it was first printed; the last text
        // has by now been rewritten by the loader's notice.
        EXPECT_NE(m_console.text.find(bad.named), std::string::npos) << m_console.text;
        // The loader's notice replaces the last text without counting.
        EXPECT_EQ(std::string(Skeleton_LastError()).rfind("Spine Error Detected: spr_test - ", 0), 0u)
            << Skeleton_LastError();
        // The notice is framed by four lines of 77 exclamation marks. Including the line end makes
        // each line count once, although matches may overlap.
        EXPECT_EQ(Count(m_console.text, std::string(77, '!') + "\n"), 4u);

        const char* last = nullptr;
        ASSERT_NE(Runner_Services().skeletonErrorCount, nullptr);
        // The service returns the count and hands the last text out through the pointer.
        EXPECT_EQ(Runner_Services().skeletonErrorCount(&last), 1);
        EXPECT_STREQ(last, Skeleton_LastError());
    }
    Runner_Services() = saved;
}

TEST_F(SkeletonResourceTest, AVersionAboveThreeReadsNothingAndIsInvalid)
{
    // The bytes are the version word 4 and nothing else. Had the loader gone on to a header, the
    // reader would have failed as it does in the next test.
    CSkeletonResource* resource = LoadBody({4, 0, 0, 0});
    ASSERT_NE(resource, nullptr);
    EXPECT_FALSE(resource->IsValid());
    EXPECT_FALSE(m_readerFailed);
    EXPECT_EQ(Skeleton_ErrorCount(), 0);
}

TEST_F(SkeletonResourceTest, AHeaderOutsideTheDataFailsTheReader)
{
    std::vector<uint8_t> bytes = Encode(Body(3));
    // Twelve bytes cover offsets 0, 4 and 8; the header words at 12 and 16 are gone.
    bytes.resize(12); // the version word and two of four header words
    EXPECT_EQ(LoadBody(bytes), nullptr);
    EXPECT_TRUE(m_readerFailed);
}

TEST_F(SkeletonResourceTest, TheSinkPrintsCountsAndKeepsAtMostItsBufferOfTheLastText)
{
    Skeleton_ReportError("first");
    EXPECT_EQ(m_console.text, "Spine Error:first\n");
    const std::string longText(3000, 'x');
    Skeleton_ReportError(longText.c_str());
    EXPECT_EQ(Skeleton_ErrorCount(), 2);
    // The text of 3000 characters does not fit the buffer. One place is left for the terminating
    // zero, hence the size minus one.
    EXPECT_EQ(std::string(Skeleton_LastError()), longText.substr(0, kSkeletonErrorTextSize - 1));
    // The kit's own errors arrive through its hook.
    SkelKit_ReportError("kit %d", 7);
    EXPECT_EQ(Skeleton_ErrorCount(), 3);
    EXPECT_STREQ(Skeleton_LastError(), "kit 7");
    // Resetting clears both the count and the text, which is what lets the other tests expect
    // exact counts.
    Skeleton_ResetErrors();
    EXPECT_EQ(Skeleton_ErrorCount(), 0);
    EXPECT_STREQ(Skeleton_LastError(), "");
}

TEST_F(SkeletonResourceTest, TheListsFollowTheDataOrder)
{
    CSkeletonResource* resource = LoadBody(Encode(Body(3)));
    ASSERT_TRUE(resource != nullptr && resource->IsValid());
    struct Case
    {
        // The four list methods share one signature, so a member pointer lets a single loop check
        // them all.
        void (CSkeletonResource::*list)(int32_t) const;
        std::vector<std::string> names;
    } cases[] = {
        {&CSkeletonResource::ListAnimations, {"swing", "hold0", "hold60"}},
        {&CSkeletonResource::ListSkins, {"default", "alt"}},
        {&CSkeletonResource::ListBones, {"root", "arm"}},
        {&CSkeletonResource::ListSlots, {"body", "clip", "hand", "box"}},
    };
    for (const Case& c : cases)
    {
        const int32_t list = DsList_Create();
        (resource->*c.list)(list);
        std::vector<std::string> names;
        // A null from DsList_GetString becomes "?", because a std::string must not be built from a
        // null pointer. The comparison then fails with a readable list.
        for (int32_t i = 0; i < DsList_Size(list); i++)
            names.push_back(DsList_GetString(list, i) != nullptr ? DsList_GetString(list, i) : "?");
        EXPECT_EQ(names, c.names);
        DsList_Destroy(list);
    }
}

// Each way of failing gives its own marker text instead of stopping the test, so the EXPECT_EQ in
// the caller shows what went wrong.
std::string MapText(int32_t handle, const char* key)
{
    CDS_Map* map = DsMap_Get(handle);
    if (map == nullptr)
        return "<no map>";
    RValue name = RValue_MakeUndefined();
    RValue_SetString(&name, key);
    const DsMapPair* pair = map->Find(&name);
    // The key holds a reference to its string and is released on both paths. The pair found
    // belongs to the map, so it can still be read afterwards.
    RValue_DropRef(&name);
    if (pair == nullptr)
        return "<absent>";
    return RValue_Kind(&pair->value) == kRValueString ? RValue_StringText(&pair->value) : "<not a string>";
}

TEST_F(SkeletonResourceTest, SlotDataListsMapsOfNameBoneAndSetupAttachment)
{
    // Takes the setup attachment away from the slot "clip" only. Its map must then say "(none)"
    // while the other three keep their names.
    const std::string noAttachment =
        Replaced(kSkeleton, "{\"name\": \"clip\", \"bone\": \"root\", \"attachment\": \"clipper\"}",
                 "{\"name\": \"clip\", \"bone\": \"root\"}");
    CSkeletonResource* resource = LoadBody(Encode(Body(3, noAttachment)));
    ASSERT_TRUE(resource != nullptr && resource->IsValid()) << Skeleton_LastError();
    const int32_t list = DsList_Create();
    resource->ListSlotData(list);
    // An ASSERT, because the loop below indexes both the list and the expected table up to 3.
    ASSERT_EQ(DsList_Size(list), 4);
    const char* const expected[4][3] = {
        {"body", "root", "red"}, {"clip", "root", "(none)"}, {"hand", "arm", "blue"}, {"box", "arm", "hitbox"}};
    for (int32_t i = 0; i < 4; i++)
    {
        // The list stores each map's handle as a real number, hence the cast.
        const int32_t map = int32_t(DsList_GetReal(list, i));
        EXPECT_EQ(MapText(map, "name"), expected[i][0]);
        EXPECT_EQ(MapText(map, "bone"), expected[i][1]);
        EXPECT_EQ(MapText(map, "attachment"), expected[i][2]);
    }
    DsList_Destroy(list);
}

TEST_F(SkeletonResourceTest, FilesLoadWithTheirPagesFromThePageDirectory)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("skeleton_resource_test"));
    const std::vector<uint8_t> png = PagePng();
    TestFileAreas::WriteFile(areas.BundleDir() / "skel" / "fixture.atlas", kAtlas);
    TestFileAreas::WriteFile(areas.BundleDir() / "skel" / "fixture.json", kSkeleton);
    // Built from iterators, so that zero bytes inside the PNG do not end the string early.
    TestFileAreas::WriteFile(areas.BundleDir() / "skel" / "fixture.png", std::string(png.begin(), png.end()));

    CSkeletonResource* resource = Skeleton_LoadResourceFile("skel/fixture.json");
    // Handed to the fixture before the checks, so that TearDown deletes it even if one of them
    // stops the test.
    m_resource = resource;
    ASSERT_NE(resource, nullptr) << m_console.text;
    EXPECT_TRUE(resource->IsValid());
    ASSERT_EQ(resource->GetAtlasPageCount(), 1);
    EXPECT_TRUE(Texture_Exists(resource->GetAtlasPageTexture(0)));
    EXPECT_NE(m_console.text.find("First region name: red, x: 0, y: 0\n"), std::string::npos) << m_console.text;
    EXPECT_NE(m_console.text.find("First page name: fixture.png, size: 64, 32\n"), std::string::npos);
    EXPECT_NE(m_console.text.find("Default skin name: default\n"), std::string::npos);

    // A file in the save area wins over the bundle's.
    TestFileAreas::WriteFile(areas.SaveDir() / "skel" / "fixture.json", "{ broken");
    m_console.text.clear();
    // A broken skeleton file gives null here, unlike a sprite body, which gives an invalid
    // resource. The good file is still in the bundle, so null also shows that the save area's file
    // was the one read.
    EXPECT_EQ(Skeleton_LoadResourceFile("skel/fixture.json"), nullptr);
    EXPECT_NE(m_console.text.find("Error: "), std::string::npos) << m_console.text;

    // Without its atlas nothing is read and nothing is reported.
    Skeleton_ResetErrors();
    EXPECT_EQ(Skeleton_LoadResourceFile("skel/other.json"), nullptr);
    EXPECT_EQ(Skeleton_ErrorCount(), 0);
}

TEST_F(SkeletonResourceTest, AMissingPageImageLeavesThePageWithoutTexture)
{
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("skeleton_resource_test"));
    TestFileAreas::WriteFile(areas.BundleDir() / "fixture.atlas", kAtlas);
    TestFileAreas::WriteFile(areas.BundleDir() / "fixture.json", kSkeleton);
    m_resource = Skeleton_LoadResourceFile("fixture.json");
    ASSERT_NE(m_resource, nullptr);
    // The page exists but has no texture, so -1 does not always mean that the resource has no
    // pages. The missing image does not stop the load either.
    EXPECT_EQ(m_resource->GetAtlasPageTexture(0), -1);
}

TEST_F(SkeletonResourceTest, SpriteStartUpGivesTheKitTheEngineAllocatorAndTheSink)
{
    // Undoes what SetUp installed, so that the allocator and the error hook seen below can only
    // come from Sprite_Init.
    SkelKit_SetAllocator(nullptr, nullptr, nullptr);
    SkelKit_SetErrorHook(nullptr);
    Sprite_Init();
    // A block too large for the allocator's buckets carries its header.
    void* block = SkelKit_Alloc(100000);
    ASSERT_NE(block, nullptr);
    // Shows that the block came from the engine's memory manager and not from the kit's default
    // allocator.
    EXPECT_TRUE(MemoryManager_IsAllocated(block));
    SkelKit_Free(block);
    // Zero bytes is still a block, not a failure.
    block = SkelKit_Alloc(0);
    EXPECT_NE(block, nullptr);
    SkelKit_Free(block);
    SkelKit_ReportError("from the kit");
    EXPECT_EQ(Skeleton_ErrorCount(), 1);
    EXPECT_EQ(m_console.text, "Spine Error:from the kit\n");
}

} // namespace
