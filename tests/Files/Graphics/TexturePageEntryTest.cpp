// Texture-page entries: the record read in place, the checked handles that
// scripts hold instead of addresses, the families' rules for telling texture
// ids from entries, and the registration of TPAG entries at load.
#include "Files/Graphics/TexturePageEntry.h"

#include "Files/Base/Console.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Checks that page entries are reached through handles from a table, and that a value which is not
// a live handle yields null. Registering an entry gives a handle, looking it up gives the entry's
// address back, and unregistering or resetting makes the handle dead for good. The table is global
// and holds addresses, so the fixture empties it before and after each test. The later tests check
// how plain values are sorted into texture ids and entries, and how loading game data registers
// the entries inside the image itself.
class TexturePageEntryTest : public ::testing::Test
{
  protected:
    void SetUp() override { TPE_ResetTable(); }
    void TearDown() override { TPE_ResetTable(); }

    TexturePageEntry m_a = {};
    TexturePageEntry m_b = {};
};

TEST_F(TexturePageEntryTest, TheRecordIsElevenPackedLittleEndianFields)
{
    // The leading 0xEE shifts the record by one byte and must not show up in any field. Eleven
    // fields of two bytes follow, 22 in all.
    const uint8_t bytes[1 + sizeof(TexturePageEntry)] = {0xEE, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6,
                                                           0,    7, 0, 8, 0, 9, 0, 10, 0, 0xFE, 0xFF};
    // Read in place at an odd address, as the image may hold it.
    TexturePageEntry entry;
    std::memcpy(&entry, bytes + 1, sizeof(entry));
    const auto* inPlace = reinterpret_cast<const TexturePageEntry*>(bytes + 1);
    // The aligned copy and the record in place must read alike.
    for (const TexturePageEntry* e : {static_cast<const TexturePageEntry*>(&entry), inPlace})
    {
        EXPECT_EQ(e->x, 1);
        EXPECT_EQ(e->y, 2);
        EXPECT_EQ(e->width, 3);
        EXPECT_EQ(e->height, 4);
        EXPECT_EQ(e->xOffset, 5);
        EXPECT_EQ(e->yOffset, 6);
        EXPECT_EQ(e->drawnWidth, 7);
        EXPECT_EQ(e->drawnHeight, 8);
        EXPECT_EQ(e->frameWidth, 9);
        EXPECT_EQ(e->frameHeight, 10);
        // The page field is signed: bytes FE FF are 0xFFFE, which is -2.
        EXPECT_EQ(e->texturePage, -2);
    }
    // The load test below patches raw image bytes with this constant, so it has to agree with the
    // struct: ten fields of two bytes put the page at 20.
    EXPECT_EQ(offsetof(TexturePageEntry, texturePage), size_t(kTexturePageEntryPageOffset));
    EXPECT_EQ(sizeof(TexturePageEntry), size_t(kTexturePageEntrySize));
}

TEST_F(TexturePageEntryTest, AHandleNamesItsEntryAndSortsAsAnEntryInEveryFamily)
{
    const int64_t a = TPE_Register(&m_a);
    const int64_t b = TPE_Register(&m_b);
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_NE(a, b);
    EXPECT_EQ(TPE_FromHandle(a), &m_a);
    EXPECT_EQ(TPE_FromHandle(b), &m_b);
    EXPECT_EQ(TPE_HandleOf(&m_b), b);
    EXPECT_EQ(TPE_RegisteredCount(), 2);
    for (int64_t handle : {a, b})
    {
        EXPECT_TRUE(TPE_IsHandleValue(handle));
        EXPECT_LE(handle, int64_t(std::numeric_limits<int32_t>::max())) << "fits a signed 32-bit field";
        // No slot is named here, so the handle must exceed 16384 to sort as an entry. The next two
        // rules need it above the slot count of 100000 as well.
        EXPECT_EQ(TextureValue_ClassifyForPrimitives(handle, false), TextureValueKind::Entry);
        EXPECT_EQ(TextureValue_ClassifyForTextureBuiltins(handle, 100000), TextureValueKind::Entry);
        EXPECT_EQ(TextureValue_ClassifyForShaders(handle, 100000, false), TextureValueKind::Entry);
    }
}

TEST_F(TexturePageEntryTest, AForgedValueNamesNothing)
{
    const int64_t handle = TPE_Register(&m_a);
    ASSERT_NE(handle, -1);
    // The values lie around the edges of the handle range and of the sorting rules. Sorting as an
    // entry is not enough: 16385 does so for primitives, yet it names nothing.
    const int64_t forged[] = {
        -1,
        -5,
        0,
        1,
        16384,
        16385,
        kTPEHandleBase - 1,
        handle + 1, // in the range, past the registrations made
        kTPEHandleLimit,
        kTPEHandleLimit + 1,
        std::numeric_limits<int64_t>::max(),
        std::numeric_limits<int64_t>::min(),
        static_cast<int64_t>(reinterpret_cast<intptr_t>(&m_a)), // the entry's own address
    };
    for (int64_t value : forged)
        EXPECT_EQ(TPE_FromHandle(value), nullptr) << value;
    TPE_Unregister(handle + 1); // ignored
    TPE_Unregister(-1);
    EXPECT_EQ(TPE_FromHandle(handle), &m_a);
    EXPECT_EQ(TPE_RegisteredCount(), 1);
}

TEST_F(TexturePageEntryTest, AForgottenHandleStaysDeadAndIsNeverGivenAgain)
{
    const int64_t first = TPE_Register(&m_a);
    // Registering an entry twice gives two separate handles, and the older live one answers
    // TPE_HandleOf.
    const int64_t second = TPE_Register(&m_a); // the same entry again
    EXPECT_EQ(TPE_HandleOf(&m_a), first);
    TPE_Unregister(first);
    EXPECT_EQ(TPE_FromHandle(first), nullptr);
    EXPECT_EQ(TPE_FromHandle(second), &m_a);
    EXPECT_EQ(TPE_HandleOf(&m_a), second) << "the next live registration answers";
    // The count must stay at 1 and not drop a second time.
    TPE_Unregister(first); // twice is harmless
    EXPECT_EQ(TPE_RegisteredCount(), 1);

    // If the freed handle were given out again, a script still holding first would reach m_b.
    const int64_t third = TPE_Register(&m_b);
    EXPECT_NE(third, first);
    EXPECT_EQ(TPE_FromHandle(first), nullptr);
    // This was the last live registration of m_a, so the reverse lookup now gives -1.
    TPE_Unregister(second);
    EXPECT_EQ(TPE_HandleOf(&m_a), -1);
    EXPECT_EQ(TPE_HandleOf(nullptr), -1);
    EXPECT_EQ(TPE_Register(nullptr), -1);
}

TEST_F(TexturePageEntryTest, TheTableGrowsAndResetsToNothing)
{
    // Sized up front, because the table keeps addresses and a growing vector would move its
    // entries.
    std::vector<TexturePageEntry> entries(1000);
    std::vector<int64_t> handles;
    for (TexturePageEntry& entry : entries)
        handles.push_back(TPE_Register(&entry));
    for (size_t i = 0; i < entries.size(); ++i)
        ASSERT_EQ(TPE_FromHandle(handles[i]), &entries[i]);
    EXPECT_EQ(TPE_HandleOf(&entries[777]), handles[777]);
    TPE_ResetTable();
    EXPECT_EQ(TPE_RegisteredCount(), 0);
    for (int64_t handle : handles)
        ASSERT_EQ(TPE_FromHandle(handle), nullptr);
    EXPECT_EQ(TPE_HandleOf(&entries[0]), -1);

    // A handle from before the reset never names what is registered after it.
    const int64_t after = TPE_Register(&entries[0]);
    EXPECT_EQ(std::count(handles.begin(), handles.end(), after), 0);
    // handles[0] was the first registration before the reset, as after is the first since. A table
    // that went by position alone would drop the new entry here.
    TPE_Unregister(handles[0]);
    TPE_Unregister(handles[1]);
    EXPECT_EQ(TPE_FromHandle(after), &entries[0]);
    EXPECT_EQ(TPE_FromHandle(handles[0]), nullptr);
}

// One value with the expected answer of each family. The primitives rule takes no slot count and
// the builtins rule does not ask whether a slot is named, so each row holds the inputs for all
// three.
struct ClassifyRow
{
    int64_t value;
    int32_t slotCount;
    bool namesSlot;
    TextureValueKind primitives;
    TextureValueKind builtins;
    TextureValueKind shaders;
};

TEST(TextureValueRules, EachFamilySortsValuesByItsOwnRule)
{
    using K = TextureValueKind;
    // With 10 slots the builtins rule turns to entries at 11, the shader rule at 10 and the
    // primitives rule only at 16385. A named slot wins before the primitives and shader limits
    // apply, as 20000 shows. -7 stays an id where the comparison is signed.
    const ClassifyRow rows[] = {
        {-1, 10, false, K::None, K::TextureId, K::None},
        {3, 10, true, K::TextureId, K::TextureId, K::TextureId},
        {3, 10, false, K::TextureId, K::TextureId, K::None},        // a deleted id
        {10, 10, false, K::TextureId, K::TextureId, K::Entry},      // the count itself
        {11, 10, false, K::TextureId, K::Entry, K::Entry},          // above the count
        {16384, 10, false, K::TextureId, K::Entry, K::Entry},       // up to 16384: not an entry for primitives
        {16385, 10, false, K::Entry, K::Entry, K::Entry},
        {20000, 30000, true, K::TextureId, K::TextureId, K::TextureId}, // a valid id is an id everywhere
        {-7, 10, false, K::TextureId, K::TextureId, K::Entry},      // negative: huge as unsigned
    };
    for (const ClassifyRow& row : rows)
    {
        EXPECT_EQ(TextureValue_ClassifyForPrimitives(row.value, row.namesSlot), row.primitives) << row.value;
        EXPECT_EQ(TextureValue_ClassifyForTextureBuiltins(row.value, row.slotCount), row.builtins) << row.value;
        EXPECT_EQ(TextureValue_ClassifyForShaders(row.value, row.slotCount, row.namesSlot), row.shaders)
            << row.value;
    }
}

// ---- TPAG entries at load ---------------------------------------------------------------

constexpr int32_t kFakePageId = 7;

// The one page gets id 7, which differs from its index 0 and from the bad index 5, so a rewritten
// field can be told from an untouched one.
int32_t FakeCreate(const uint8_t*, uint32_t, uint32_t)
{
    return kFakePageId;
}

TEST_F(TexturePageEntryTest, LoadedEntriesAreRegisteredInPlaceAndForgottenWithTheTextures)
{
    CGameDataWriter writer;
    writer.SetHeader(GameDataHeader());
    writer.AddTexturePage({0, 0, {1, 2, 3, 4}});
    GameDataTexturePageEntry good;
    good.name = "good";
    good.x = 12;
    good.drawnWidth = 30;
    writer.AddTexturePageEntry(good);
    // A copy of the good entry, so only the page index patched below makes it bad.
    GameDataTexturePageEntry bad = good;
    bad.name = "bad";
    bad.x = 99;
    writer.AddTexturePageEntry(bad);
    std::vector<uint8_t> image = writer.Build();
    const uint32_t badAt = writer.TexturePageEntryOffset("bad");
    // Sets the low byte of the little-endian field; the high byte is already 0, so the index reads
    // 5. The patch has to come before loading, which rewrites valid indices in place.
    image[badAt + kTexturePageEntryPageOffset] = 5; // no page 5

    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    const GameDataTextureServices textures = {FakeCreate, nullptr};
    GameData_SetTextureServices(&textures);
    g_GameDataImage = {image.data(), uint32_t(image.size())};
    // Entries are remembered first and finished by the TXTR load, since a page index can become a
    // texture id only once the texture exists.
    GameData_RememberTexturePageEntries(TestGameData_ChunkAt(image, writer.ChunkOffset("TPAG")));
    const bool loaded = GameData_LoadTextures(TestGameData_ChunkAt(image, writer.ChunkOffset("TXTR")));
    // Restored before the first assertion, because a failed ASSERT returns at once and would leave
    // the global pointing at a local console.
    g_pConsole = saved;
    ASSERT_TRUE(loaded) << console.text;
    EXPECT_EQ(console.text, "what!!!!\n") << "loading goes on past a bad page index";

    // The loader registers addresses inside the image, so the same addresses find the handles.
    auto* goodEntry = reinterpret_cast<TexturePageEntry*>(image.data() + writer.TexturePageEntryOffset("good"));
    auto* badEntry = reinterpret_cast<TexturePageEntry*>(image.data() + badAt);
    const int64_t goodHandle = TPE_HandleOf(goodEntry);
    const int64_t badHandle = TPE_HandleOf(badEntry);
    ASSERT_NE(goodHandle, -1);
    ASSERT_NE(badHandle, -1) << "an entry whose page is bad is still an entry";
    EXPECT_EQ(TPE_FromHandle(goodHandle)->x, 12);
    EXPECT_EQ(TPE_FromHandle(goodHandle)->texturePage, kFakePageId);
    // The bad index is left as it was, not replaced by an id.
    EXPECT_EQ(TPE_FromHandle(badHandle)->texturePage, 5);

    // Freeing the textures also drops the entries' handles. It runs while the image still exists,
    // and the services and the global image are cleared after it.
    GameData_FreeTextures();
    EXPECT_EQ(TPE_FromHandle(goodHandle), nullptr);
    EXPECT_EQ(TPE_FromHandle(badHandle), nullptr);
    GameData_SetTextureServices(nullptr);
    g_GameDataImage = {nullptr, 0};
}

} // namespace
