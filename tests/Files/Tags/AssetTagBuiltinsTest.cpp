// The asset lookup and tag built-ins, called by name through the registry as
// compiled code calls them, over objects, sprites and backgrounds loaded from
// game data; and the resource registrar's fixed order.
#include "Files/Background/Background.h"
#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object.h"
#include "Files/Option/Options.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Linux/Timing.h"
#include "Files/Tags/Tags.h"
#include "support/CapturingConsole.h"
#include "support/GameDataChunkAt.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

// Type numbers as asset_get_type returns them and as the tag built-ins take them in their optional
// last argument. The background table's numbers, 4 and 9, are written out in the tests that use
// them.
constexpr int32_t kObjectType = 0;
constexpr int32_t kSpriteType = 1;

// Objects: 0 "obj_player", 1 "shared". Sprites: 0 "spr_boss0", 1
// "spr_boss1", 2 "shared". Background 0 "bg_sky".
class AssetBuiltinsTest : public ::testing::Test
{
  protected:
    // The tables belong to the process and not to the fixture, so each test empties them before it
    // loads its own data.
    void SetUp() override
    {
        GameHeader_Reset();
        Variable_InitTables(0, 0);
        Sprite_Init();
        Background_Clear();
        Tags_Reset();
    }

    void TearDown() override
    {
        // Whatever the freeing calls print goes to this local console. The saved pointer must be
        // put back before the function returns, or g_pConsole would point at a destroyed object.
        CapturingConsole quiet;
        tagIConsole* saved = g_pConsole;
        g_pConsole = &quiet;
        Tags_Free();
        Sprite_Shutdown();
        Background_Clear();
        Object_FreeAll();
        GameData_FreeTextures();
        Code_FreeTable();
        GameDataCode_Free();
        GameHeader_Reset();
        Options_Free();
        Script_Init();
        Builtin_FreeAll();
        Variable_FreeTables();
        // The flag and the timer are plain settings that no freeing call above is named for, so
        // they are set back by hand and later tests start from the same values.
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        // The image bytes live in m_image and go away with the fixture, so the global view of them
        // must not outlast it.
        g_GameDataImage = {nullptr, 0};
        g_pConsole = saved;
    }

    // Loads the assets under a header of that major version and leaves the
    // resource family alone in the registry.
    void Load(uint32_t majorVersion)
    {
        CGameDataWriter writer;
        GameDataHeader header;
        // The version steers two things the tests look at: whether the background table is
        // reported as type 4 or 9, and which rows Resource_RegisterBuiltins adds.
        header.majorVersion = majorVersion;
        writer.SetHeader(header);
        GameDataObject player;
        player.name = "obj_player";
        GameDataObject shared;
        shared.name = "shared";
        // The position in each list becomes the asset's index. "shared" is put in as object 1 and
        // again as sprite 2, so a lookup by that name shows which table was searched first.
        writer.SetObjects({player, shared});
        GameDataSprite boss0;
        boss0.name = "spr_boss0";
        GameDataSprite boss1;
        boss1.name = "spr_boss1";
        GameDataSprite sharedSprite;
        sharedSprite.name = "shared";
        writer.SetSprites({boss0, boss1, sharedSprite});
        // The background below names its texture page entry, so an entry called "page" has to
        // exist, and that entry in turn needs a texture page. The page itself is left without
        // content.
        writer.AddTexturePage({0, 0, {}});
        GameDataTexturePageEntry entry;
        entry.name = "page";
        // One 8 by 8 size serves for the stored, drawn and framed area alike, so the entry
        // describes an untrimmed image.
        entry.width = entry.drawnWidth = entry.frameWidth = 8;
        entry.height = entry.drawnHeight = entry.frameHeight = 8;
        writer.AddTexturePageEntry(entry);
        GameDataBackground sky;
        sky.name = "bg_sky";
        sky.entry = "page";
        writer.SetBackgrounds({sky});
        // The bytes are kept in a member because g_GameDataImage holds only a pointer and a size.
        // Changing m_image after this point would leave the global pointing at freed memory.
        m_image = writer.Build();
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};

        CapturingConsole console;
        tagIConsole* savedMain = g_pConsole;
        tagIConsole* savedQuiet = g_pStartupConsole;
        // Both consoles are swapped while loading so that loader messages stay out of the test
        // output and of any console a test installs itself.
        g_pConsole = &console;
        g_pStartupConsole = &console;
        // The header chunk is read before the asset chunks. Each chunk is found by the offset the
        // writer recorded for it, so the calls do not depend on where the writer placed it.
        ASSERT_TRUE(GameHeader_FirstPass(TestGameData_ChunkAt(m_image, writer.ChunkOffset("GEN8"))));
        Object_ResetTable();
        ASSERT_TRUE(Object_Load(TestGameData_ChunkAt(m_image, writer.ChunkOffset("OBJT"))));
        ASSERT_TRUE(Sprite_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("SPRT"))));
        ASSERT_TRUE(Background_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("BGND"))));
        g_pConsole = savedMain;
        g_pStartupConsole = savedQuiet;

        // The header's first pass registered every family; keep this one.
        Builtin_FreeAll();
        // Registering into an emptied registry makes the family's first row id 0, which the
        // registrar test relies on.
        Resource_RegisterBuiltins();
    }

    // For built-ins that return a number. The cast hands the argument list on as an rvalue, as
    // std::move would.
    static double Real(const char* name, Args&& args) { return RealOf(Call(name, static_cast<Args&&>(args))); }

    // The call's result (released by the caller through Strings/Reals).
    static RValue Call(const char* name, Args&& args) { return GameCall(name, static_cast<Args&&>(args)); }

    // The texts of an array result, sorted when asked.
    static std::vector<std::string> Strings(RValue result, bool sorted = false)
    {
        // Takes over the result: the texts are copied out first, because dropping the reference
        // may free the array and the strings in it. Without sorting, the array's own order is part
        // of what the caller compares.
        std::vector<std::string> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&result);
        EXPECT_NE(array, nullptr);
        // EXPECT_NE does not stop the function, so the loop tests the pointer again and a result
        // that is no array gives an empty list instead of a crash.
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
            out.emplace_back(RValue_StringText(Array_ElementAt(array, i)));
        RValue_DropRef(&result);
        if (sorted)
            std::sort(out.begin(), out.end());
        return out;
    }

    // Works like Strings but sorts every time, so expected ids are written in ascending order and
    // the order in which the store walks its assets is left open.
    static std::vector<double> Reals(RValue result)
    {
        std::vector<double> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&result);
        EXPECT_NE(array, nullptr);
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
            out.push_back(Array_ElementAt(array, i)->val);
        RValue_DropRef(&result);
        std::sort(out.begin(), out.end());
        return out;
    }

    // The runtime error's text, or "" when the call raised none.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        // When the call does not raise, its result still has to be released if it is a counted
        // kind; a plain number holds no reference. The message is copied into the returned string
        // while the exception object still exists.
        try
        {
            RValue result = Call(name, static_cast<Args&&>(args));
            if (RValue_IsRefKind(RValue_Kind(&result)))
                RValue_DropRef(&result);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }

    static int32_t IdOf(const char* name)
    {
        // The id starts as "none", so a name that is not found yields a value the tests can
        // compare with.
        int32_t id = kFunctionIdNone;
        Function_FindByName(name, &id);
        return id;
    }

    std::vector<uint8_t> m_image;
};

// An array value holding the given elements.
RValue ArrayOf(std::vector<RValue> elements)
{
    // Starts from a real array of length zero, so ArrayOf({}) passes an empty array and not an
    // undefined value. Each element's own reference is dropped after the push, which leaves the
    // array as the holder of its strings; numbers have nothing to drop.
    RValue array = RValue_MakeUndefined();
    RValue_MakeRealArray(&array, 0);
    for (RValue& element : elements)
    {
        RValue_ArrayPush(&array, &element);
        if (RValue_IsRefKind(RValue_Kind(&element)))
            RValue_DropRef(&element);
    }
    return array;
}

TEST_F(AssetBuiltinsTest, LookupByNameSearchesObjectsBeforeSpritesAndTheRest)
{
    Load(2);
    struct Case
    {
        const char* name;
        double index;
        double type;
    };
    const Case cases[] = {
        {"shared", 1, kObjectType}, // objects are searched first
        {"obj_player", 0, kObjectType},
        {"spr_boss0", 0, kSpriteType},
        {"spr_boss1", 1, kSpriteType},
        {"bg_sky", 0, 9}, // a tileset with newer data
        {"nothing", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases)
    {
        // Index and type come from two separate built-ins, and both must settle on the same asset.
        // For "shared" that is object 1; had sprites been searched first, the pair would be 2 and
        // 1.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Real("asset_get_index", Args{S(c.name)}), c.index);
        EXPECT_EQ(Real("asset_get_type", Args{S(c.name)}), c.type);
    }
    // Games build names at run time and look them up.
    for (int n = 0; n < 2; ++n)
    {
        std::string name = "spr_boss" + std::to_string(n);
        EXPECT_EQ(Real("asset_get_index", Args{S(name.c_str())}), double(n));
    }
}

TEST_F(AssetBuiltinsTest, OlderDataCallsTheBackgroundTableBackgrounds)
{
    Load(1);
    // With major version 1 the same background reports type 4 instead of 9. The way back from type
    // to name accepts both numbers whatever the version, as the two calls below show.
    EXPECT_EQ(Real("asset_get_index", Args{S("bg_sky")}), 0.0);
    EXPECT_EQ(Real("asset_get_type", Args{S("bg_sky")}), 4.0);
    EXPECT_EQ(Asset_GetName(0, 4), std::string("bg_sky"));
    EXPECT_EQ(Asset_GetName(0, 9), std::string("bg_sky"));
}

TEST_F(AssetBuiltinsTest, AssetNamesNeedAValidIndexAndAKnownType)
{
    Load(2);
    EXPECT_EQ(Asset_GetName(1, kObjectType), std::string("shared"));
    EXPECT_EQ(Asset_GetName(2, kSpriteType), std::string("shared"));
    // There are three sprites, so 2 is the last valid index and 3 is already outside. A bad index
    // and an unknown type both give null, so callers must test the name before using it.
    EXPECT_EQ(Asset_GetName(3, kSpriteType), nullptr);
    EXPECT_EQ(Asset_GetName(-1, kObjectType), nullptr);
    EXPECT_EQ(Asset_GetName(0, 2), nullptr) << "no sound table in this runner";
    EXPECT_EQ(Asset_GetName(0, 13), nullptr);
    EXPECT_EQ(Asset_GetName(0, -1), nullptr);
}

TEST_F(AssetBuiltinsTest, TagsAddedByNameOrByIndexAndTypeReachTheSameAsset)
{
    Load(2);
    EXPECT_EQ(Real("asset_add_tags", Args{S("spr_boss1"), S("enemy")}), 1.0);
    // Sprite 1 is "spr_boss1", so this adds to the list made by name one line above. "enemy" is
    // there already, but "flying" is new, and one new tag is enough for the answer 1.
    EXPECT_EQ(Real("asset_add_tags", Args{R(1), ArrayOf({S("enemy"), S("flying")}), R(kSpriteType)}), 1.0);
    EXPECT_EQ(Real("asset_add_tags", Args{S("spr_boss1"), S("enemy")}), 0.0) << "nothing new";
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("spr_boss1")})), (std::vector<std::string>{"enemy", "flying"}));
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{R(1), R(kSpriteType)})),
              (std::vector<std::string>{"enemy", "flying"}));
    // An asset without tags and a name that matches no asset both give an empty array, so a script
    // can loop over the result without a check.
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("obj_player")})), std::vector<std::string>{});
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("nothing")})), std::vector<std::string>{});

    EXPECT_EQ(Real("asset_has_tags", Args{S("spr_boss1"), ArrayOf({S("enemy"), S("flying")})}), 1.0);
    // "zzz" was never added to any asset, so it is unknown to the store and drops out of the
    // question. What remains is "enemy", which the sprite has.
    EXPECT_EQ(Real("asset_has_tags", Args{S("spr_boss1"), ArrayOf({S("enemy"), S("zzz")})}), 1.0);
    EXPECT_EQ(Real("asset_has_tags", Args{S("spr_boss1"), S("zzz")}), 1.0) << "no known tag: the all answer";
    EXPECT_EQ(Real("asset_has_any_tag", Args{S("spr_boss1"), S("zzz")}), 0.0);
    EXPECT_EQ(Real("asset_has_any_tag", Args{R(1), ArrayOf({S("zzz"), S("flying")}), R(kSpriteType)}), 1.0);
    // The all answer for an empty question is given only to an asset that has an entry. This
    // sprite never got a tag, so the result is 0 where spr_boss1 gave 1.
    EXPECT_EQ(Real("asset_has_tags", Args{S("spr_boss0"), S("zzz")}), 0.0) << "no tag entry";

    EXPECT_EQ(Real("asset_remove_tags", Args{S("spr_boss1"), S("enemy")}), 1.0);
    EXPECT_EQ(Real("asset_remove_tags", Args{S("spr_boss1"), S("enemy")}), 0.0);
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("spr_boss1")})), (std::vector<std::string>{"flying"}));

    EXPECT_EQ(Real("asset_clear_tags", Args{S("spr_boss1")}), 1.0);
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("spr_boss1")})), std::vector<std::string>{});
    // The result tells whether an entry was there to clear. The earlier asset_has_tags call on
    // this sprite made none, so asking about tags does not change the store.
    EXPECT_EQ(Real("asset_clear_tags", Args{S("spr_boss0")}), 0.0);
    EXPECT_EQ(Real("asset_clear_tags", Args{R(0), R(kObjectType)}), 0.0);
}

TEST_F(AssetBuiltinsTest, TagQueriesListAssetsOfEveryTypeOrOne)
{
    Load(2);
    // By name, "shared" reaches only the object. The sprite of the same name has to be tagged by
    // index and type, as on the next line.
    ASSERT_EQ(Real("asset_add_tags", Args{S("shared"), S("t")}), 1.0); // the object
    ASSERT_EQ(Real("asset_add_tags", Args{R(2), S("t"), R(kSpriteType)}), 1.0);
    ASSERT_EQ(Real("asset_add_tags", Args{R(0), S("t"), R(kSpriteType)}), 1.0);
    // Index and type are not checked against the loaded assets, so a tag can be stored for a
    // sprite that does not exist, and it shows up in id queries.
    ASSERT_EQ(Real("asset_add_tags", Args{R(77), S("t"), R(kSpriteType)}), 1.0); // no such sprite

    // -1 asks for every type. The ids come back without their type, so here 1 is the object and 0,
    // 2 and 77 are sprites.
    EXPECT_EQ(Reals(Call("tag_get_asset_ids", Args{S("t"), R(-1)})), (std::vector<double>{0, 1, 2, 77}));
    EXPECT_EQ(Reals(Call("tag_get_asset_ids", Args{S("t"), R(kSpriteType)})), (std::vector<double>{0, 2, 77}));
    EXPECT_EQ(Reals(Call("tag_get_asset_ids", Args{ArrayOf({S("t")}), R(kObjectType)})), (std::vector<double>{1}));
    EXPECT_EQ(Reals(Call("tag_get_asset_ids", Args{S("unknown"), R(-1)})), std::vector<double>{});
    // Names of the assets that have one; sprite 77 has none.
    EXPECT_EQ(Strings(Call("tag_get_assets", Args{S("t")}), true),
              (std::vector<std::string>{"shared", "shared", "spr_boss0"}));
    EXPECT_EQ(Strings(Call("tag_get_assets", Args{S("unknown")})), std::vector<std::string>{});
}

TEST_F(AssetBuiltinsTest, TagListArgumentsTakeStringsOnly)
{
    Load(2);
    // A tag argument of the wrong kind is reported on the console and the call returns 0 or an
    // empty array. It does not raise a runtime error as a wrong argument count does.
    CapturingConsole console;
    tagIConsole* saved = g_pConsole;
    g_pConsole = &console;
    EXPECT_EQ(Real("asset_add_tags", Args{S("spr_boss0"), R(42)}), 0.0);
    EXPECT_EQ(Real("asset_add_tags", Args{S("spr_boss0"), ArrayOf({})}), 0.0);
    // The number in the middle is skipped without a message, and the strings on both sides of it
    // are still added.
    EXPECT_EQ(Real("asset_add_tags", Args{S("spr_boss0"), ArrayOf({S("a"), R(5), S("b")})}), 1.0);
    EXPECT_EQ(Real("asset_has_any_tag", Args{S("spr_boss0"), R(1)}), 0.0);
    EXPECT_EQ(Strings(Call("tag_get_asset_ids", Args{R(3), R(-1)})), std::vector<std::string>{});
    g_pConsole = saved;
    // Five calls were made but only four lines are expected, because the mixed array prints
    // nothing. The text for asset_has_any_tag carries the name asset_has_tag.
    EXPECT_EQ(console.text, "asset_add_tags: parameter 2 should be string or array of strings\n"
                            "asset_add_tags: array parameter 2 invalid\n"
                            "asset_has_tag: parameter 2 should be string or array of strings\n"
                            "tag_get_asset_ids: parameter 1 should be string or array of strings\n");
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{S("spr_boss0")})), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AssetBuiltinsTest, WrongArgumentCountsAndMissingTypesAreRuntimeErrors)
{
    Load(2);
    struct Case
    {
        const char* name;
        // With a number as first argument the asset is given by index, so a type has to follow.
        // That is why {1, 2} has enough arguments for asset_add_tags and still fails.
        std::vector<double> numbers; // the arguments, all numbers
        const char* error;
    };
    // The argument count is tested before the type: asset_add_tags with {1} complains about the
    // count, with {1, 2} about the missing type. The messages for asset_has_tags use the name
    // asset_has_tag.
    const Case cases[] = {
        {"asset_get_tags", {}, "asset_get_tags() - wrong number of arguments"},
        {"asset_get_tags", {1, 1, 1}, "asset_get_tags() - wrong number of arguments"},
        {"asset_get_tags", {5}, "asset_get_tags() - asset type argument is required"},
        {"asset_clear_tags", {}, "asset_clear_tags() - wrong number of arguments"},
        {"asset_clear_tags", {5}, "asset_clear_tags() - asset type argument is required"},
        {"asset_add_tags", {1}, "asset_add_tags() - wrong number of arguments"},
        {"asset_add_tags", {1, 2, 3, 4}, "asset_add_tags() - wrong number of arguments"},
        {"asset_add_tags", {1, 2}, "asset_add_tags() - asset type argument is required"},
        {"asset_remove_tags", {1}, "asset_remove_tags() - wrong number of arguments"},
        {"asset_remove_tags", {1, 2}, "asset_remove_tags() - asset type argument is required"},
        {"asset_has_tags", {1}, "asset_has_tag() - wrong number of arguments"},
        {"asset_has_tags", {1, 2}, "asset_has_tag() - asset type argument is required"},
        {"asset_has_any_tag", {}, "asset_has_any_tag() - wrong number of arguments"},
        {"asset_has_any_tag", {1, 2}, "asset_has_any_tag() - asset type argument is required"},
        {"tag_get_asset_ids", {1}, "tag_get_asset_ids() - wrong number of arguments"},
        {"tag_get_assets", {}, "tag_get_assets() - wrong number of arguments"},
        {"tag_get_assets", {1, 2}, "tag_get_assets() - wrong number of arguments"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.numbers.size()));
        std::vector<RValue> values;
        for (double x : c.numbers)
            values.push_back(R(x));
        EXPECT_EQ(ErrorOf(c.name, Args(values)), c.error);
    }
    // A name needs no type argument.
    EXPECT_EQ(ErrorOf("asset_get_tags", Args{S("spr_boss0")}), "");
    // The array-returning built-ins hand back the empty array made first.
    Error_SetSuppressed(true);
    EXPECT_EQ(Strings(Call("asset_get_tags", Args{R(5)})), std::vector<std::string>{});
    EXPECT_EQ(Reals(Call("tag_get_asset_ids", Args{})), std::vector<double>{});
    Error_SetSuppressed(false);
    // A suppressed error still leaves its mark in the raised flag; clearing it keeps that state
    // out of the next test.
    Error_SetRaised(false);
}

TEST_F(AssetBuiltinsTest, TheRegistrarKeepsItsOrderAndLeavesNewerRowsOutForOlderData)
{
    Load(1);
    // The count has to be taken now, since the registry is emptied further down before the newer
    // data is loaded.
    const int32_t olderCount = Builtin_Count();
    for (const char* absent :
         {"sequence_create", "texture_flush", "room_get_camera", "sprite_set_speed", "room_set_viewport"})
        EXPECT_EQ(IdOf(absent), kFunctionIdNone) << absent;
    // Ids are places in the registry, so a difference of 1 proves that nothing stands between two
    // rows. With older data the asset lookup follows room_instance_clear directly; with newer data
    // the camera rows come between them.
    EXPECT_EQ(IdOf("asset_get_index"), IdOf("room_instance_clear") + 1);
    EXPECT_EQ(IdOf("room_set_view_enabled"), IdOf("room_set_background_colour") + 1);
    // The nine-slice rows are registered for all data, right after the
    // sprite rows.
    EXPECT_EQ(IdOf("sprite_get_nineslice"), IdOf("sprite_flush_multi") + 1);
    EXPECT_EQ(IdOf("font_exists"), IdOf("sprite_nineslice_create") + 1);

    // The second load needs an empty registry and a reset header, or state from version 1 would
    // mix with version 2.
    Builtin_FreeAll();
    GameHeader_Reset();
    Load(2);
    // Three sprite speed rows, eight texture rows, two viewport rows, two
    // camera rows, the 33 sequence and curve rows and the fourteen effect
    // rows.
    constexpr int32_t kNewerRowsBuilt = 62;
    EXPECT_EQ(Builtin_Count(), olderCount + kNewerRowsBuilt);
    EXPECT_EQ(IdOf("sprite_set_speed"), IdOf("sprite_flush_multi") + 1);
    EXPECT_EQ(IdOf("sprite_get_nineslice"), IdOf("sprite_get_speed") + 1);
    EXPECT_EQ(IdOf("sprite_set_nineslice"), IdOf("sprite_get_nineslice") + 1);
    EXPECT_EQ(IdOf("sprite_nineslice_create"), IdOf("sprite_set_nineslice") + 1);
    EXPECT_EQ(IdOf("texture_is_ready"), IdOf("sprite_nineslice_create") + 1);
    EXPECT_EQ(IdOf("font_exists"), IdOf("texture_debug_messages") + 1);
    EXPECT_EQ(IdOf("room_set_viewport"), IdOf("room_set_background_colour") + 1);
    EXPECT_EQ(IdOf("room_get_camera"), IdOf("room_instance_clear") + 1);
    EXPECT_EQ(IdOf("asset_get_index"), IdOf("room_set_camera") + 1);
    EXPECT_EQ(IdOf("sprite_exists"), 0) << "the family starts the registry here";

    // The sequence and curve rows follow the asset lookup, then the effect
    // rows; the tag rows close the family, in their order.
    EXPECT_EQ(IdOf("sequence_length"), IdOf("asset_get_type") + 1);
    EXPECT_EQ(IdOf("fx_create"), IdOf("sequence_instance_override_object") + 1);
    EXPECT_EQ(IdOf("tag_get_asset_ids"), IdOf("layer_fx_is_enabled") + 1);
    const char* const tagRows[] = {"tag_get_asset_ids", "tag_get_assets", "asset_get_tags",    "asset_add_tags",
                                   "asset_remove_tags", "asset_has_tags", "asset_has_any_tag", "asset_clear_tags"};
    // Starts at the second row because each row is compared with the one before it.
    for (size_t i = 1; i < std::size(tagRows); ++i)
        EXPECT_EQ(IdOf(tagRows[i]), IdOf(tagRows[i - 1]) + 1) << tagRows[i];
    // Ids run from 0, so the last row's id is one less than the count. A row registered after the
    // tags would break this.
    EXPECT_EQ(IdOf("asset_clear_tags"), Builtin_Count() - 1);

    // The rows of the sprites and fonts made at run time, consecutive at
    // their places, with their registered counts.
    struct Row
    {
        const char* name;
        int32_t count;
    };
    // Each inner list is one unbroken run of ids, so the order of its rows matters. The order of
    // the runs themselves does not, as no run is compared with another.
    const std::vector<std::vector<Row>> runs = {
        {{"sprite_set_bbox", 5},
         {"sprite_set_alpha_from_sprite", 2},
         {"sprite_add", 6},
         {"sprite_create_from_surface", 9},
         {"sprite_add_from_surface", 8},
         {"sprite_replace", 7},
         {"sprite_save_strip", 2},
         {"sprite_delete", 1},
         {"sprite_duplicate", 1},
         {"sprite_assign", 2},
         {"sprite_merge", 2},
         {"sprite_save", 3},
         {"sprite_prefetch", 1}},
        {{"font_add_get_enable_aa", 0},
         {"font_add", 6},
         {"font_add_sprite", 4},
         {"font_add_sprite_ext", 4},
         {"font_replace_sprite", 5},
         {"font_replace_sprite_ext", 5},
         {"font_delete", 1}},
        {{"sprite_get_nineslice", 1}, {"sprite_set_nineslice", 2}, {"sprite_nineslice_create", 0}},
        {{"sequence_length", 2},
         {"sequence_fps", 2},
         {"sequence_loopmode", 2},
         {"sequence_name", 2},
         {"sequence_get_length", 1},
         {"sequence_get_fps", 1},
         {"sequence_get_loopmode", 1},
         {"sequence_get_name", 1},
         {"sequence_get_tracks", 1},
         {"sequence_track_get_name", 1},
         {"sequence_track_get_type", 1},
         {"sequence_track_get_animcurves", 1},
         {"sequence_track_get_numkeyframes", 1},
         {"sequence_track_get_keyframe", 2},
         {"sequence_track_get_tracks", 1},
         {"animcurve_get", 1},
         {"animcurve_get_channel", 2},
         {"animcurve_get_channel_index", 2},
         {"animcurve_channel_evaluate", 2},
         {"sequence_create", 0},
         {"sequence_destroy", 1},
         {"sequence_get", 1},
         {"sequence_exists", 1},
         {"animcurve_create", 0},
         {"animcurve_destroy", 1},
         {"animcurve_exists", 1},
         {"animcurve_channel_new", 0},
         {"animcurve_point_new", 0},
         {"sequence_keyframe_new", 1},
         {"sequence_keyframedata_new", 1},
         {"sequence_track_new", 1},
         {"sequence_get_objects", 1},
         {"sequence_instance_override_object", 3}},
    };
    for (const std::vector<Row>& run : runs)
    {
        for (size_t i = 0; i < run.size(); ++i)
        {
            // The first row of a run has no predecessor here; only its argument count is checked.
            if (i > 0)
            {
                EXPECT_EQ(IdOf(run[i].name), IdOf(run[i - 1].name) + 1) << run[i].name;
            }
            EXPECT_EQ(Builtin_GetArgCount(IdOf(run[i].name)), run[i].count) << run[i].name;
        }
    }

    // Both spellings, one handler; the registered counts.
    BuiltinHandler color = nullptr;
    BuiltinHandler colour = nullptr;
    int32_t count = 0;
    // The outputs the test does not need are passed as null. The handler pointers are fetched to
    // show that the two spellings share one function and not just equal behaviour.
    ASSERT_TRUE(Builtin_Get(IdOf("room_set_background_color"), nullptr, &color, &count));
    EXPECT_EQ(count, 3);
    ASSERT_TRUE(Builtin_Get(IdOf("room_set_background_colour"), nullptr, &colour, nullptr));
    EXPECT_EQ(color, colour);
    EXPECT_EQ(IdOf("room_set_background_colour"), IdOf("room_set_background_color") + 1);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("script_execute")), kBuiltinAnyArgCount);
    // The registered count covers the required arguments only. asset_add_tags is listed with 2 but
    // takes the asset type as a third, and asset_clear_tags with 1 but takes a second, so the
    // handlers check the real number themselves.
    EXPECT_EQ(Builtin_GetArgCount(IdOf("asset_add_tags")), 2);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("tag_get_asset_ids")), 2);
    EXPECT_EQ(Builtin_GetArgCount(IdOf("asset_clear_tags")), 1);
}

} // namespace
