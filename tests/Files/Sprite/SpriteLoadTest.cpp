// The SPRT loader through the runner's passes: every record field of the
// short and the extended form, frames as entry handles, shared and separate
// masks, nine-slice settings, corrupt offsets and counts, and name lookups
// that share a hash.
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/NineSlice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/Variables.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Option/Options.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Checksum.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/Hash.h"
#include "tests/Files/Sprite/VectorTestBodies.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

// An untrimmed 32 x 16 entry. x is the only field that differs between entries, and no pixels are
// needed behind the region because the fixture replaces texture creation.
GameDataTexturePageEntry Entry(const std::string& name, int16_t x)
{
    GameDataTexturePageEntry entry;
    entry.name = name;
    entry.x = x;
    entry.width = entry.drawnWidth = entry.frameWidth = 32;
    entry.height = entry.drawnHeight = entry.frameHeight = 16;
    return entry;
}

// The baseline record for the tests: four frames, one of them without an entry, and box values
// that all differ so that swapped fields are noticed. Tests change a copy of it for their own
// case.
GameDataSprite Described()
{
    GameDataSprite sprite;
    sprite.name = "spr_player";
    sprite.width = 32;
    sprite.height = 16;
    sprite.bboxLeft = 1;
    sprite.bboxRight = 30;
    sprite.bboxBottom = 14;
    sprite.bboxTop = 2;
    sprite.transparent = false;
    sprite.smooth = true;
    sprite.preload = false;
    sprite.bboxMode = 2;
    // Kind 1 loads as precise and kind 2 as rotatedBox; the short-form and extended-form tests
    // check one each.
    sprite.collisionKind = 1;
    sprite.xOrigin = 0;
    sprite.yOrigin = 0;
    // The empty name writes a frame without an entry, which loads as a null pointer and still
    // counts as a frame.
    sprite.frames = {"f0", "f1", "", "f3"};
    // One shared mask: 4 bytes per row x 16 rows.
    sprite.masks = {std::vector<uint8_t>(4 * 16, 0xA5)};
    return sprite;
}

// Runs the runner's real passes over an image built in memory. Those passes change many global
// tables, so the fixture saves the service tables first and resets or restores the rest after each
// test.
class SpriteLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedTables = GameData_TableServices();
        m_savedHeader = GameHeader_Services();
        GameHeader_Reset();
        Variable_InitTables(0, 0);
        TPE_ResetTable();
        // Pages need no GPU here: every page gets id 5; the entries are then
        // patched and registered as at a real load.
        m_savedTextures = GameData_TextureServices();
        // Passing null first puts the default services back, so the copy taken next starts from
        // them and differs in createTexture alone.
        GameData_SetTextureServices(nullptr);
        GameDataTextureServices textures = GameData_TextureServices();
        // The fixed id 5 is what the entries' texturePage holds after loading, which shows that
        // they were patched.
        textures.createTexture = [](const uint8_t*, uint32_t, uint32_t) { return int32_t(5); };
        GameData_SetTextureServices(&textures);
    }

    void TearDown() override
    {
        // Sprites are released first because their frames point at entries inside m_image. The
        // pages are then freed under the services that created them, before the saved ones return.
        Sprite_Shutdown();
        Sprite_SetServices(nullptr);
        GameData_FreeTextures();
        GameData_SetTextureServices(&m_savedTextures);
        TPE_ResetTable();
        // A full load also fills the code, option, script, builtin and variable tables and the
        // game timer. Each is put back so that the next test does not start from this one's data.
        Code_FreeTable();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        g_GameDataImage = {nullptr, 0};
        GameData_SetTableServices(&m_savedTables);
        // GameHeader_Services returns a reference, so assigning through it restores the saved
        // table.
        GameHeader_Services() = m_savedHeader;
    }

    // Builds and loads; the image stays alive in m_image.
    bool Load(CGameDataWriter& writer, uint32_t majorVersion = 2)
    {
        GameDataHeader header;
        header.majorVersion = majorVersion;
        writer.SetHeader(header);
        // Replaces the previous image, which leaves pointers taken from an earlier load dangling.
        // A test that loads twice has to shut the sprites down in between.
        m_image = writer.Build();
        // The load proper runs only after the first pass has accepted the image. False therefore
        // means that either pass refused it.
        if (!GameData_FirstPass(m_image.data(), uint32_t(m_image.size())))
            return false;
        return LoadGameData(m_image.data(), uint32_t(m_image.size()));
    }

    // A writer holding a one-pixel page and the entries "f0" to "f3", the names that Described
    // uses for its frames.
    CGameDataWriter WriterWithEntries()
    {
        CGameDataWriter writer;
        const uint32_t pixel = 0xFFFFFFFFu;
        std::vector<uint8_t> png;
        // EXPECT and not ASSERT, because the fatal form can only be used in functions returning
        // void.
        EXPECT_TRUE(GameDataPng_EncodeWords(&pixel, 1, 1, &png));
        writer.AddTexturePage({0, 0, png});
        for (int16_t i = 0; i < 4; i++)
            writer.AddTexturePageEntry(Entry("f" + std::to_string(i), i));
        return writer;
    }

    // Entries are used in place, so a loaded frame must equal the address of its record within
    // m_image. The pointer holds only until the image is built again.
    TexturePageEntry* EntryAt(const CGameDataWriter& writer, const std::string& name)
    {
        return reinterpret_cast<TexturePageEntry*>(m_image.data() + writer.TexturePageEntryOffset(name));
    }

    std::vector<uint8_t> m_image;
    GameDataTableServices m_savedTables = {};
    GameDataTextureServices m_savedTextures = {};
    GameHeaderServices m_savedHeader = {};
};

TEST_F(SpriteLoadTest, TheShortFormLoadsEveryFieldAndSharedMasks)
{
    CGameDataWriter writer = WriterWithEntries();
    // The nullopt writes a slot without a record: it takes index 1 and counts in Sprite_Count, but
    // not in Sprite_CountUsed.
    writer.SetSprites({Described(), std::nullopt});
    ASSERT_TRUE(Load(writer));

    ASSERT_EQ(Sprite_Count(), 2);
    EXPECT_EQ(Sprite_CountUsed(), 1);
    const CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_STREQ(sprite->name, "spr_player");
    EXPECT_STREQ(Sprite_GetName(0), "spr_player");
    EXPECT_EQ(sprite->index, 0);
    EXPECT_EQ(sprite->width, 32);
    EXPECT_EQ(sprite->height, 16);
    EXPECT_EQ(sprite->bboxLeft, 1.0f);
    EXPECT_EQ(sprite->bboxRight, 30.0f);
    EXPECT_EQ(sprite->bboxBottom, 14.0f);
    EXPECT_EQ(sprite->bboxTop, 2.0f);
    EXPECT_FALSE(sprite->transparent);
    EXPECT_TRUE(sprite->smooth);
    EXPECT_FALSE(sprite->preload);
    EXPECT_EQ(sprite->bboxMode, 2);
    EXPECT_TRUE(sprite->precise);
    EXPECT_FALSE(sprite->rotatedBox);
    EXPECT_EQ(sprite->frameCount, 4);
    EXPECT_EQ(sprite->spriteType, kSpriteTypeBitmap);
    // The short record has no speed field, so this is the loader's default; the extended form
    // replaces it with its own value.
    EXPECT_EQ(sprite->playbackSpeed, 30.0f);
    // ceil(sqrt(32 * 32 + 16 * 16)) = ceil(35.78)
    EXPECT_EQ(sprite->cullRadius, 36);
    ASSERT_NE(sprite->frames, nullptr);
    EXPECT_EQ(sprite->frames[0], EntryAt(writer, "f0"));
    EXPECT_EQ(sprite->frames[2], nullptr);
    EXPECT_EQ(sprite->frames[3], EntryAt(writer, "f3"));
    // One shared mask for four frames.
    EXPECT_EQ(sprite->packedMaskCount, 1);
    EXPECT_FALSE(sprite->separateMasks);
    ASSERT_NE(sprite->packedMasks, nullptr);
    // The shared mask is 4 bytes by 16 rows, so bytes 0 and 63 are its two ends.
    EXPECT_EQ(sprite->packedMasks[0], 0xA5);
    EXPECT_EQ(sprite->packedMasks[63], 0xA5);

    // Frame values are handles, never addresses; -1 wraps to frame 3.
    EXPECT_EQ(sprite->GetFrameTexture(-1), TPE_HandleOf(EntryAt(writer, "f3")));
    EXPECT_TRUE(TPE_IsHandleValue(sprite->GetFrameTexture(0)));
    // Frame 4 of four wraps round to frame 0. The handle has to be resolved back to a pointer
    // before it can be compared.
    EXPECT_EQ(TPE_FromHandle(sprite->GetFrameTexture(4)), EntryAt(writer, "f0"));
    EXPECT_EQ(sprite->frames[0]->texturePage, 5);
    // Frame 2 is in range but has no entry, which gives -1 and not a handle to nothing.
    EXPECT_EQ(sprite->GetFrameTexture(2), -1);

    // The empty slot.
    EXPECT_FALSE(Sprite_IsValid(1));
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_EQ(Sprite_Lookup("spr_player"), 0);
}

// Besides the added fields this covers what the short-form test leaves open: the rotated box, an
// origin away from the corner and one mask per frame.
TEST_F(SpriteLoadTest, TheExtendedFormLoadsSpeedMasksPerFrameAndNineSlice)
{
    CGameDataWriter writer = WriterWithEntries();
    GameDataSprite sprite = Described();
    sprite.extended = true;
    sprite.recordVersion = 3;
    sprite.playbackSpeed = 12.5f;
    sprite.playbackSpeedType = 1;
    sprite.collisionKind = 2;
    sprite.xOrigin = 16;
    sprite.yOrigin = 8;
    sprite.frames = {"f0", "f1"};
    // Filled with 1 and 2 so the masks can be told apart. They are stored back to back at 64 bytes
    // each, so byte 64 is the first of the second mask.
    sprite.masks = {std::vector<uint8_t>(64, 1), std::vector<uint8_t>(64, 2)};
    // Left, top, right, bottom, the enabled flag, then five tile modes equal to their own index.
    // The last word thus arrives as tileModes[4] == 4.
    sprite.nineSlice = std::array<int32_t, 10>{1, 2, 3, 4, 1, 0, 1, 2, 3, 4};
    GameDataSprite noFrames;
    noFrames.name = "spr_empty";
    writer.SetSprites({sprite, noFrames});
    ASSERT_TRUE(Load(writer));

    const CSprite* loaded = Sprite_Get(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->playbackSpeed, 12.5f);
    EXPECT_EQ(loaded->playbackSpeedType, 1);
    EXPECT_TRUE(loaded->rotatedBox);
    EXPECT_FALSE(loaded->precise);
    EXPECT_EQ(loaded->frameCount, 2);
    EXPECT_EQ(loaded->packedMaskCount, 2);
    EXPECT_TRUE(loaded->separateMasks);
    EXPECT_EQ(loaded->packedMasks[64], 2);
    // Origin in the middle: every corner is ceil(sqrt(16^2 + 8^2)) = 18 away.
    EXPECT_EQ(loaded->cullRadius, 18);
    ASSERT_NE(loaded->nineSlice, nullptr);
    EXPECT_EQ(loaded->nineSlice->left, 1);
    EXPECT_EQ(loaded->nineSlice->top, 2);
    EXPECT_EQ(loaded->nineSlice->right, 3);
    EXPECT_EQ(loaded->nineSlice->bottom, 4);
    EXPECT_TRUE(loaded->nineSlice->enabled);
    EXPECT_EQ(loaded->nineSlice->tileModes[4], 4);
    EXPECT_TRUE(loaded->nineSlice->geometry.dirty);
    EXPECT_TRUE(loaded->NineSliceEnabled());

    // Newer data: a short record with count 0 reads its count from the body.
    const CSprite* empty = Sprite_Get(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->frameCount, 0);
    // With no frames there is no count to wrap by, so the query has to return -1 before any
    // modulo.
    EXPECT_EQ(empty->GetFrameTexture(0), -1);
}

// Three kinds of record carry extra bodies for which no loader is installed. The sprites must
// still load, with those parts left empty and the following records unaffected.
TEST_F(SpriteLoadTest, SequenceAndTypeBodiesWithoutTheirSubsystemsLoadTheRest)
{
    GameDataSprite withSequence;
    withSequence.name = "spr_seq";
    withSequence.extended = true;
    withSequence.recordVersion = 2;
    withSequence.sequence = GameDataSequence{};
    GameDataSprite vector;
    vector.name = "spr_vector";
    vector.extended = true;
    vector.type = kSpriteTypeVector;
    vector.typeBody = {3, 0, 0, 0}; // data version 3: no entry list
    GameDataSprite skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.extended = true;
    skeleton.type = kSpriteTypeSkeleton;
    skeleton.typeBody = {9, 0, 0, 0};
    CGameDataWriter writer;
    writer.SetSprites({withSequence, vector, skeleton});
    ASSERT_TRUE(Load(writer));
    ASSERT_EQ(Sprite_CountUsed(), 3);
    EXPECT_EQ(Sprite_Get(0)->sequence, nullptr);
    EXPECT_TRUE(Sprite_Get(1)->vector);
    EXPECT_EQ(Sprite_Get(1)->GetFrameTexture(0), -1);
    // A skeleton sprite reports a fixed frame count instead of one from its record. It has no
    // frame array behind that number, so code that walks frames cannot rely on the count alone.
    EXPECT_EQ(Sprite_Get(2)->frameCount, kSpriteSkeletonFrameCount);
    EXPECT_EQ(Sprite_Get(2)->skeleton, nullptr);
    // Nothing of these needs a texture; the skeleton's frame count sizes no array.
    Sprite_InitTextures();
    EXPECT_EQ(Sprite_Get(2)->textureCount, 0);
    EXPECT_EQ(Sprite_Get(1)->textureCount, 0);
}

// A vector record through the installed hook: the entry list (data version
// above 7) names the texture-page entries the body may use, the record's box
// stays unless collision is precise, and a body that breaks its counts fails
// the whole load.
TEST_F(SpriteLoadTest, AVectorRecordLoadsItsBodyThroughTheHook)
{
    TestInstallVectorHooks();
    GameDataSprite sprite;
    sprite.name = "spr_vector";
    sprite.extended = true;
    sprite.type = kSpriteTypeVector;
    sprite.xOrigin = 2;
    sprite.frames = {"f0", "f1"};
    GameDataVectorBody body = TestVectorBody(0xFF0000FFu);
    // Above 7, so the body is written with its entry list; the two names in frames become that
    // list.
    body.version = 8;
    // The added fill refers to the list by position: index 1 is "f1". It is appended after the
    // fill the body already has, hence fills[1] in the checks below.
    GameDataVectorFill baked;
    baked.kind = 2;
    baked.entryIndex = 1;
    body.items[0].groups[0].fills.push_back(baked);
    sprite.vector = body;
    // Copied once the body is in place, so the two records differ in collision kind alone and any
    // difference in their boxes comes from that.
    GameDataSprite precise = sprite;
    precise.collisionKind = 1;
    CGameDataWriter writer = WriterWithEntries();
    writer.SetSprites({sprite, precise});
    ASSERT_TRUE(Load(writer));

    const CSprite* loaded = Sprite_Get(0);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->vectorItemCount, 1);
    EXPECT_EQ(loaded->vectorEntryCount, 2);
    // The frame count comes from the body's timeline, while the two names in the record count as
    // entries. The width of 20 also comes from the body, as the test sets none.
    EXPECT_EQ(loaded->frameCount, 1);
    EXPECT_EQ(loaded->width, 20);
    EXPECT_EQ(loaded->bboxRight, 15.0f) << "the record's box is kept";
    EXPECT_EQ(loaded->xOrigin, 2);
    const auto* items = static_cast<const VectorItem*>(loaded->vectorItems);
    EXPECT_EQ(items[0].groups[0].fills[1]->entryIndex, 1);
    EXPECT_EQ(items[0].groups[0].fills[1]->textureId, kNoTextureId) << "a baked gradient makes no texture";
    EXPECT_EQ(Sprite_Get(1)->bboxRight, 20.0f) << "a precise sprite takes the timeline's box";

    // A display entry naming an item the body does not have.
    sprite.vector->frames[0].entries[0].item = 5;
    CGameDataWriter bad = WriterWithEntries();
    bad.SetSprites({sprite});
    // The first load's sprites and pages go before the second Load replaces the image they refer
    // to.
    Sprite_Shutdown();
    GameData_FreeTextures();
    EXPECT_FALSE(Load(bad));
}

// A corrupt chunk fails the load cleanly, whatever field is wrong.
struct CorruptCase
{
    // Printed when the load unexpectedly succeeds, since the generated test names hold just a case
    // number.
    const char* what;
    uint32_t word; // word of the record to overwrite (relative to the record)
    uint32_t value;
};

class SpriteLoadCorruptTest : public SpriteLoadTest, public ::testing::WithParamInterface<CorruptCase>
{
};

// Repeats the steps of Load by hand, because the damage has to be done between building the image
// and running the passes.
TEST_P(SpriteLoadCorruptTest, FailsTheLoad)
{
    CGameDataWriter writer = WriterWithEntries();
    writer.SetSprites({Described()});
    GameDataHeader header;
    writer.SetHeader(header);
    m_image = writer.Build();
    // After the chunk head come the slot count and then one offset per slot, so the first record's
    // offset lies 4 bytes in. It counts from the start of the image, not of the chunk.
    const uint32_t sprt = writer.ChunkOffset("SPRT") + kGameDataChunkHead;
    uint32_t record = 0;
    std::memcpy(&record, &m_image[sprt + 4], 4);
    const uint32_t value = GetParam().value;
    // Words are 4 bytes: word 14, the frame count, is at byte 56 of the record. The copy goes
    // through memcpy because a byte buffer promises no alignment for 32-bit access.
    std::memcpy(&m_image[record + GetParam().word * 4], &value, 4);
    // The first pass must still accept the image, so that the failure below is known to come from
    // the load itself.
    ASSERT_TRUE(GameData_FirstPass(m_image.data(), uint32_t(m_image.size())));
    EXPECT_FALSE(LoadGameData(m_image.data(), uint32_t(m_image.size()))) << GetParam().what;
}

// Words past the 15-word record: 15 + frame n is entry n, 19 is the mask count.
INSTANTIATE_TEST_SUITE_P(Fields, SpriteLoadCorruptTest,
                         ::testing::Values(CorruptCase{"name offset past the image", 0, 0x7FFFFFF0u},
                                           CorruptCase{"frame count past the chunk", 14, 0x10000000u},
                                           CorruptCase{"negative frame count", 14, 0xFFFFFFFEu},
                                           CorruptCase{"entry offset past the image", 15, 0x7FFFFFF0u},
                                           CorruptCase{"entry overlapping the end", 16, 0xFFFFFFFFu},
                                           CorruptCase{"mask count past the image", 19, 0x01000000u},
                                           CorruptCase{"huge mask size", 1, 0x7FFFFFFFu}),
                         [](const ::testing::TestParamInfo<CorruptCase>& info)
                         { return "Case" + std::to_string(info.index); });

TEST_F(SpriteLoadTest, ARecordOffsetPastTheImageFailsTheLoad)
{
    CGameDataWriter writer;
    CGameDataBlock chunk;
    // Two slots: the first is empty (offset 0) and the second points far beyond the image. The
    // offset is positive even as a signed number, so a check for negative values alone would miss
    // it.
    chunk.U32(2);
    chunk.U32(0);
    chunk.U32(0x7FFFFF00u);
    writer.AddRawChunk("SPRT", chunk);
    EXPECT_FALSE(Load(writer));
}

TEST_F(SpriteLoadTest, TheExtendedFormInOlderDataFailsTheLoad)
{
    CGameDataWriter writer;
    CGameDataBlock chunk;
    chunk.U32(1);
    // Slot 0 refers to the label set right after it, so the record offset is valid and cannot be
    // the reason for the failure.
    chunk.LabelRef("sprite");
    chunk.Label("sprite");
    for (int i = 0; i < 14; i++)
        chunk.U32(0);
    // The loop above filled words 0 to 13, so this is word 14, the frame count. A value of -1
    // there marks the extended form.
    chunk.I32(-1);
    // Zeros to read after the marker, so the record does not simply end there; what is under test
    // is the marker together with major version 1.
    for (int i = 0; i < 8; i++)
        chunk.U32(0);
    writer.AddRawChunk("SPRT", chunk);
    EXPECT_FALSE(Load(writer, 1));
}

// Two names whose stored 31-bit hashes are equal.
std::pair<std::string, std::string> CollidingNames()
{
    // Maps each hash to the first name that produced it. With 31-bit hashes spread evenly, a
    // repeat is expected after roughly 58,000 names, so the search is short although the loop has
    // no bound.
    std::unordered_map<int32_t, std::string> seen;
    for (int i = 0;; i++)
    {
        // The counter makes each name different, so two equal hashes come from two distinct
        // strings.
        std::string name = "spr_" + std::to_string(i);
        const int32_t hash = Hash_Stored(StringKeyHash(name.c_str()));
        auto found = seen.find(hash);
        if (found != seen.end())
            return {found->second, name};
        seen.emplace(hash, name);
    }
}

TEST_F(SpriteLoadTest, LookupComparesNamesNotOnlyTheirHash)
{
    const auto [first, second] = CollidingNames();
    ASSERT_NE(first, second);
    // Confirms the premise: without a real collision the lookups below would pass even if names
    // were never compared.
    ASSERT_EQ(Hash_Stored(StringKeyHash(first.c_str())), Hash_Stored(StringKeyHash(second.c_str())));
    GameDataSprite a;
    a.name = first;
    CGameDataWriter writer;
    writer.SetSprites({a});
    ASSERT_TRUE(Load(writer));
    EXPECT_EQ(Sprite_Lookup(first.c_str()), 0);
    // The other name shares the hash but names no sprite.
    EXPECT_EQ(Sprite_Lookup(second.c_str()), -1);

    // A sprite added at run time takes the next index and a name made from it, and must be found
    // by that name just like a loaded one.
    const int32_t added = Sprite_AddEmpty();
    ASSERT_EQ(added, 1);
    EXPECT_EQ(Sprite_Lookup("__newsprite1"), 1);
}

TEST_F(SpriteLoadTest, TwoNamesOfOneHashEachFindTheirSprite)
{
    const auto [first, second] = CollidingNames();
    GameDataSprite a;
    a.name = first;
    GameDataSprite b;
    b.name = second;
    CGameDataWriter writer;
    writer.SetSprites({a, b});
    ASSERT_TRUE(Load(writer));
    EXPECT_EQ(Sprite_Lookup(first.c_str()), 0);
    EXPECT_EQ(Sprite_Lookup(second.c_str()), 1);
    // Removing the first sprite must not take the other out of the lookup, though both sit under
    // one hash. The remaining sprite keeps index 1, as deletion does not close the gap.
    ASSERT_EQ(Sprite_Delete(0), 1);
    EXPECT_EQ(Sprite_Lookup(first.c_str()), -1);
    EXPECT_EQ(Sprite_Lookup(second.c_str()), 1);
}

} // namespace
