// Skeleton sprites through the game data: SPRT records with skeleton bodies
// written by the game-data writer load through the sprite loader (an invalid
// body keeps its sprite), the texture groups see their atlas pages, and
// sprite_get_info's skeleton members come from the resource.
#include "Files/Animation/Skeleton.h"
#include "Files/Animation/SkeletonServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_GraphicsTextureInternal.h"
#include "Files/Graphics/TextureGroups.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Option/Options.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"
#include "tests/Files/Animation/SkeletonKitFixture.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tools/gamedata/GameDataPng.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

using gamebuiltins::RealOf;

// The page record is always 64 by 32 with an image to match, whatever the version. Only the
// version and the skeleton text differ between tests.
GameDataSprite SkeletonSprite(const char* name, uint32_t version, const std::string& skeletonText)
{
    const std::vector<uint32_t> pixels(64 * 32, 0xFF0000FFu);
    GameDataSkeletonPage page = {64, 32, {}};
    EXPECT_TRUE(GameDataPng_EncodeWords(pixels.data(), 64, 32, &page.bytes));
    GameDataSprite sprite;
    sprite.name = name;
    sprite.extended = true;
    sprite.recordVersion = 1;
    sprite.type = kSpriteTypeSkeleton;
    sprite.skeleton = GameDataSkeletonBody{version, skeletonText, skelkit_test::kAtlas, {page}};
    return sprite;
}

// The kind is checked before the cast, since the pointer refers to an object only for that kind.
// Null stands for both "not an object" and "no such member".
RValue* Member(const RValue& value, const char* name)
{
    auto* object = RValue_Kind(&value) == kRValueObject ? static_cast<ZkObjectBase*>(value.ptr) : nullptr;
    return object != nullptr && object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

// An absent member, a member that is not an array and an empty array all give an empty vector, so
// callers check the size before indexing. The pointers are only good while the array lives.
std::vector<const RValue*> Elements(const RValue& value, const char* name)
{
    std::vector<const RValue*> out;
    const RValue* member = Member(value, name);
    RefDynamicArrayOfRValue* array = member != nullptr ? RValue_GetArray(member) : nullptr;
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        out.push_back(Array_ElementAt(array, i));
    return out;
}

// Accepts null, so the result of Member can be passed in directly; a missing member then shows up
// as a mismatch and not as a crash.
std::string Text(const RValue* value)
{
    return value != nullptr && RValue_Kind(value) == kRValueString ? RValue_StringText(value) : "<not a string>";
}

// Runs the whole game-data loader, which fills many global tables. SetUp copies the service tables
// it is about to change, and TearDown empties the data tables and puts those copies back.
class SkeletonSpriteTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        m_savedTables = GameData_TableServices();
        m_savedHeader = GameHeader_Services();
        m_savedTextures = GameData_TextureServices();
        m_savedGroups = TextureGroups_SpriteServices();
        GameHeader_Reset();
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        TPE_ResetTable();
        // Null goes in first, and the table that is then in force serves as the base. Only
        // createTexture is replaced, by a stub that returns 5 for each texture, and the other
        // entries stay as they were.
        GameData_SetTextureServices(nullptr);
        GameDataTextureServices textures = GameData_TextureServices();
        textures.createTexture = [](const uint8_t*, uint32_t, uint32_t) { return int32_t(5); };
        GameData_SetTextureServices(&textures);
        // Starts with all entries null and fills in the three for skeletons, which is the path
        // these tests take through the sprite loader.
        SpriteServices services = {};
        services.loadSkeleton = Skeleton_LoadSpriteBody;
        services.freeSkeleton = Skeleton_FreeResource;
        services.loadSkeletonFile = Skeleton_LoadResourceFile;
        Sprite_SetServices(&services);
        // The tests read page counts and page textures through this table, the way the texture
        // groups do.
        Wire_TextureGroupSpriteServices();
        Skeleton_ResetErrors();
    }

    void TearDown() override
    {
        // Goes before the sprite services are taken away, so that sprites can still release their
        // skeletons through freeSkeleton.
        Sprite_Shutdown();
        Sprite_SetServices(nullptr);
        SkelKit_SetAllocator(nullptr, nullptr, nullptr);
        SkelKit_SetPageHooks(nullptr, nullptr);
        SkelKit_SetErrorHook(nullptr);
        SkelKit_ResetErrors();
        Skeleton_ResetErrors();
        GameData_FreeTextures();
        Texture_DeleteAll();
        // Follows GameData_FreeTextures, so the textures are released under the same services that
        // created them.
        GameData_SetTextureServices(&m_savedTextures);
        TextureGroups_SetSpriteServices(&m_savedGroups);
        TPE_ResetTable();
        Code_FreeTable();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        // The image bytes belong to m_image, which goes away with the fixture; the global must not
        // keep pointing at them.
        g_GameDataImage = {nullptr, 0};
        GameData_SetTableServices(&m_savedTables);
        GameHeader_Services() = m_savedHeader;
        g_pConsole = m_oldConsole;
    }

    // Everything the test wants in the game has to be set on the writer before this call, since
    // Build makes the final bytes. The first pass must succeed before the full load is tried, and
    // false is returned for a failure in either.
    bool Load(CGameDataWriter& writer)
    {
        GameDataHeader header;
        header.majorVersion = 2;
        writer.SetHeader(header);
        // Kept in a member, because the global game-data image and whatever was loaded from it may
        // refer to these bytes until TearDown.
        m_image = writer.Build();
        if (!GameData_FirstPass(m_image.data(), uint32_t(m_image.size())))
            return false;
        return LoadGameData(m_image.data(), uint32_t(m_image.size()));
    }

    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
    std::vector<uint8_t> m_image;
    GameDataTableServices m_savedTables = {};
    GameHeaderServices m_savedHeader = {};
    GameDataTextureServices m_savedTextures = {};
    TextureGroupSpriteServices m_savedGroups = {};
};

TEST_F(SkeletonSpriteTest, RecordsOfEveryVersionLoadAndABrokenOneKeepsItsSprite)
{
    CGameDataWriter writer;
    GameDataSprites sprites;
    // Versions are added in order from an empty list, so sprite index and format version are the
    // same number, and the broken sprite gets index 4.
    for (uint32_t version = 0; version <= 3; version++)
        sprites.push_back(
            SkeletonSprite(("spr_skel" + std::to_string(version)).c_str(), version, skelkit_test::kSkeleton));
    // The only bone names a parent that is not there. The atlas and the page of this sprite are as
    // good as those of the others.
    sprites.push_back(SkeletonSprite("spr_broken", 2, "{\"bones\": [{\"name\": \"root\", \"parent\": \"hip\"}]}"));
    writer.SetSprites(sprites);
    ASSERT_TRUE(Load(writer)) << m_console.text;

    for (int32_t index = 0; index <= 3; index++)
    {
        SCOPED_TRACE(index);
        CSprite* sprite = Sprite_Get(index);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->spriteType, kSpriteTypeSkeleton);
        EXPECT_EQ(sprite->frameCount, kSpriteSkeletonFrameCount);
        // An ASSERT, since the lines below go through the pointer.
        ASSERT_NE(sprite->skeleton, nullptr);
        EXPECT_TRUE(sprite->skeleton->IsValid());
        EXPECT_EQ(TextureGroups_SpriteServices().atlasPageCount(index), 1);
        const int32_t texture = TextureGroups_SpriteServices().atlasPageTexture(index, 0);
        EXPECT_TRUE(Texture_Exists(texture));
        EXPECT_EQ(sprite->skeleton->atlas->pages[0]->width, 64);
    }
    CSprite* broken = Sprite_Get(4);
    ASSERT_NE(broken, nullptr);
    ASSERT_NE(broken->skeleton, nullptr);
    EXPECT_FALSE(broken->skeleton->IsValid());
    // One error after all five records were loaded, so the four good ones reported nothing.
    EXPECT_EQ(Skeleton_ErrorCount(), 1);
    EXPECT_NE(std::string(Skeleton_LastError()).find("hip"), std::string::npos) << Skeleton_LastError();
    EXPECT_EQ(std::string(Skeleton_LastError()).rfind("Spine Error Detected: spr_broken - ", 0), 0u);
    // The sprite's skeleton is invalid, but its atlas was loaded and still counts one page. Index
    // 5 has no sprite, which gives 0 pages and texture -1.
    EXPECT_EQ(TextureGroups_SpriteServices().atlasPageCount(4), 1);
    EXPECT_EQ(TextureGroups_SpriteServices().atlasPageCount(5), 0);
    EXPECT_EQ(TextureGroups_SpriteServices().atlasPageTexture(5, 0), -1);
}

TEST_F(SkeletonSpriteTest, SpriteInfoListsTheAtlasBonesAndSlotsOfTheResource)
{
    CGameDataWriter writer;
    writer.SetSprites({SkeletonSprite("spr_skel", 3, skelkit_test::kSkeleton)});
    ASSERT_TRUE(Load(writer)) << m_console.text;
    CSprite* sprite = Sprite_Get(0);
    ASSERT_TRUE(sprite != nullptr && sprite->skeleton != nullptr && sprite->skeleton->IsValid());

    ZkObjectBase* info = GraphicsInfo_NewStruct();
    // Keeps the struct alive for the garbage collector while members, arrays and nested objects
    // are added to it and read back.
    GCRootScope root(info);
    Skeleton_AddSpriteInfo(sprite, info);
    const RValue value = GraphicsInfo_ObjectValue(info);

    ASSERT_NE(Member(value, "num_atlas"), nullptr);
    EXPECT_EQ(RealOf(*Member(value, "num_atlas")), 1);
    const std::vector<const RValue*> textures = Elements(value, "atlas_textures");
    ASSERT_EQ(textures.size(), 1u);
    // The struct must give the very texture id that the resource reports, not a copy under another
    // id.
    EXPECT_EQ(RealOf(*textures[0]), sprite->skeleton->GetAtlasPageTexture(0));

    const std::vector<const RValue*> bones = Elements(value, "bones");
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(Text(Member(*bones[0], "name")), "root");
    EXPECT_EQ(Text(Member(*bones[1], "name")), "arm");
    // The parent is given by its name and not by its index. Only the arm is checked, as the root
    // bone has no parent.
    EXPECT_EQ(Text(Member(*bones[1], "parent")), "root");
    EXPECT_EQ(RealOf(*Member(*bones[1], "x")), 50);

    const std::vector<const RValue*> slots = Elements(value, "slots");
    // Slots come in data order: body, clip, hand, box. Index 2 is therefore the hand, the slot
    // with the additive blend.
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(Text(Member(*slots[2], "name")), "hand");
    EXPECT_EQ(Text(Member(*slots[2], "bone")), "arm");
    EXPECT_EQ(Text(Member(*slots[2], "attachment")), "blue");
    EXPECT_EQ(RealOf(*Member(*slots[2], "blend_mode")), 1) << "additive";
    // The dark colour members are there only for a slot that has a dark colour: the hand has one
    // and the body does not.
    EXPECT_NE(Member(*slots[2], "dark_red"), nullptr);
    EXPECT_EQ(Member(*slots[0], "dark_red"), nullptr);

    const std::vector<const RValue*> animations = Elements(value, "animation_names");
    ASSERT_EQ(animations.size(), 3u);
    EXPECT_EQ(Text(animations[0]), "swing");
    // The two skins are default and alt, the same pair that the resource's own list gives.
    EXPECT_EQ(Elements(value, "skin_names").size(), 2u);
}

TEST_F(SkeletonSpriteTest, AJsonFileAddsASkeletonSprite)
{
    CGameDataWriter writer;
    // Nothing is set on the writer, so this loads a game without sprites and leaves the tables
    // ready for Sprite_Add.
    ASSERT_TRUE(Load(writer)) << m_console.text;
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("skeleton_sprite_test"));
    const std::vector<uint32_t> pixels(64 * 32, 0xFF00FF00u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(GameDataPng_EncodeWords(pixels.data(), 64, 32, &png));
    TestFileAreas::WriteFile(areas.BundleDir() / "hero.atlas", skelkit_test::kAtlas);
    TestFileAreas::WriteFile(areas.BundleDir() / "hero.json", skelkit_test::kSkeleton);
    // The atlas and the skeleton share the name "hero", but the image has to carry the name
    // written inside the atlas text, which is fixture.png.
    TestFileAreas::WriteFile(areas.BundleDir() / "fixture.png", std::string(png.begin(), png.end()));

    // The ".json" ending sends the name to the skeleton file loader, which finds hero.atlas next
    // to it.
    const int32_t index = Sprite_Add("hero.json", 1, false, false, false, true, 0, 0);
    ASSERT_GE(index, 0) << m_console.text;
    CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->spriteType, kSpriteTypeSkeleton);
    // A sprite added from a file has to look the same as one from the game data: same type, same
    // fixed frame count, a valid resource.
    EXPECT_EQ(sprite->frameCount, kSpriteSkeletonFrameCount);
    ASSERT_NE(sprite->skeleton, nullptr);
    EXPECT_TRUE(sprite->skeleton->IsValid());
    EXPECT_EQ(TextureGroups_SpriteServices().atlasPageCount(index), 1);

    // A ".json" name without its atlas is not a skeleton, nor an image.
    EXPECT_EQ(Sprite_Add("villain.json", 1, false, false, false, true, 0, 0), -1);
}

} // namespace
