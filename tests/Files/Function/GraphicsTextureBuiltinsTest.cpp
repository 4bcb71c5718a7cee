// Texture and UV built-ins, the texture scale, glyph caching and the sprite and
// font information structs, called by name through the registry. No GL: the
// texture table keeps records until a texture is first bound.
#include "Files/Function/Function_GraphicsTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/TexturePageEntry.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/TextureDecode.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "support/GameDataChunkAt.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Function/GameBuiltinCall.h"
#include "tools/gamedata/GameDataWriter.h"

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

// Both sides are powers of two, so 1/256 and 1/128 are exact as floats and the UV tests can
// compare with EXPECT_EQ instead of a tolerance. They also differ, so a width used for a height
// shows up as a wrong value.
constexpr int32_t kPageWidth = 256;
constexpr int32_t kPageHeight = 128;
constexpr int32_t kFrames = 4;

// Copies the numbers out and releases nothing, so the caller still has to drop the array. A value
// that is not an array gives an empty vector. An element that is not a real becomes NAN, which
// equals nothing, not even another NAN, so a comparison with it fails.
std::vector<double> Reals(const RValue& value)
{
    std::vector<double> out;
    RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
    if (array == nullptr)
        return out;
    for (int32_t i = 0; i < Array_Length(array); ++i)
        out.push_back(RValue_Kind(Array_ElementAt(array, i)) == kRValueReal ? Array_ElementAt(array, i)->val : NAN);
    return out;
}

// The message of the runtime error a call raises; empty when none.
std::string ErrorOf(const char* name, CInstance* self, Args&& args)
{
    try
    {
        RValue result = GameCall(name, self, static_cast<Args&&>(args));
        // A call that was expected to raise but returned normally may have handed back a counted
        // value, which is released here so that only the assertion fails.
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
    }
    catch (const ZkVLSException& error)
    {
        return error.Message();
    }
    return std::string();
}

// Borrows the pointer without adding a reference. Null for other kinds lets Member and MemberReal
// take any value, even one a failed call left undefined.
ZkObjectBase* ObjectOf(const RValue& value)
{
    return RValue_Kind(&value) == kRValueObject ? static_cast<ZkObjectBase*>(value.ptr) : nullptr;
}

// Gives the object's own cell, not a copy, so the pointer is good only while the object lives and
// keeps that member. Null means that the name is absent, which the tests tell apart from a member
// that is present and undefined.
RValue* Member(const RValue& value, const char* name)
{
    ZkObjectBase* object = ObjectOf(value);
    // FindMemberByName would add a cell for a name the object lacks.
    return object != nullptr && object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

// A missing member reads as NAN rather than 0, so it cannot satisfy a test that expects zero.
double MemberReal(const RValue& value, const char* name)
{
    RValue* member = Member(value, name);
    return member != nullptr ? RealOf(*member) : NAN;
}

// Left, top, right and bottom of a whole page, then two trim offsets of 0 and two trim ratios of
// 1.
const std::vector<double> kDefaultUVs = {0, 0, 1, 1, 0, 0, 1, 1};

// A 4-frame bitmap sprite whose frames lie on one 256 x 128 page; frame 1
// is trimmed (its 20 x 10 region, drawn 24 x 12, sits at (3, 2) in a 32 x 16
// frame), so every field it has differs from its neighbours.
class GraphicsTextureTest : public ::testing::Test
{
  protected:
    // The order matters: the name tables and services come before objects with named members, and
    // the page comes before the entries, because each entry stores the page's id in its last
    // field.
    void SetUp() override
    {
        // Member names come from the user-variable name list.
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        Builtin_FreeAll();
        GraphicsTexture_RegisterBuiltins();
        Builtin_Register("tileset_get_texture", F_TilesetGetTexture, 1, 0);
        Builtin_Register("tileset_get_uvs", F_TilesetGetUVs, 1, 0);
        // GraphicsFontTest requires the page made next to have id 0, so textures left by an
        // earlier test have to go first.
        Texture_DeleteAll();
        m_page = Texture_CreateEmpty(kPageWidth, kPageHeight, false, false, 0);
        // Frame i starts at x = 32 * i, so frame 2 is at (64, 0). Region, drawn size and original
        // size are all 32 x 16 and the offsets are 0, which makes these frames untrimmed.
        for (int32_t i = 0; i < kFrames; ++i)
            m_entries[i] = {int16_t(32 * i), 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(m_page)};
        // The fields run x, y, region width and height, x and y offset, drawn width and height,
        // original width and height, page id.
        m_entries[1] = {32, 64, 20, 10, 3, 2, 24, 12, 32, 16, int16_t(m_page)};
        for (int32_t i = 0; i < kFrames; ++i)
        {
            m_entryPointers[i] = &m_entries[i];
            // The handle is what texture built-ins return for a frame, so it is kept for
            // comparison. The table refers to the fixture's own entries, which must therefore stay
            // in place until TearDown resets it.
            m_handles[i] = TPE_Register(&m_entries[i]);
        }
        m_sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->spriteType = kSpriteTypeBitmap;
        sprite->frameCount = kFrames;
        sprite->frames = m_entryPointers;
        // The pointer array is a member of the fixture and not a heap block, so the sprite must
        // not treat it as its own to free.
        sprite->framesOwned = false;
        sprite->width = 32;
        sprite->height = 16;
        // The two origins differ from each other and from the box edges, so a mixed-up field gives
        // a wrong number.
        sprite->xOrigin = 5;
        sprite->yOrigin = 6;
        // The box edges are inclusive: the last column of a 32-pixel frame is 31 and the last row
        // of a 16-pixel one is 15.
        sprite->bboxRight = 31;
        sprite->bboxBottom = 15;
        sprite->precise = true;
    }
    void TearDown() override
    {
        // The frame table is the fixture's.
        for (int32_t i = 0; i < Sprite_Count(); ++i)
        {
            // An index may hold no sprite, so each lookup is checked before the frames are
            // detached.
            if (CSprite* sprite = Sprite_Get(i))
            {
                sprite->frames = nullptr;
                sprite->frameCount = 0;
            }
        }
        Sprite_DeleteAll();
        // The entries die with the fixture, so the table must let go of them before the next test
        // registers its own.
        TPE_ResetTable();
        Texture_DeleteAll();
        Builtin_FreeAll();
        // The scale is a global that one test sets to 4. It goes back to 1, which the scale test
        // also takes as its starting value.
        g_TextureScale = 1;
        // The name services and the byte code flag were switched on in SetUp and are global too,
        // so they are switched off for whatever test runs next.
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
    }
    // Looks the sprite up afresh, so a test that changes a field changes the record the built-ins
    // will read.
    CSprite* Sprite() { return Sprite_Get(m_sprite); }
    // Calls the built-in by name and drops the array once its numbers are copied. The instance
    // matters for negative frames, which take their number from its image index.
    std::vector<double> SpriteUVs(double frame, CInstance* self = nullptr)
    {
        RValue result = GameCall("sprite_get_uvs", self, Args{R(m_sprite), R(frame)});
        std::vector<double> uvs = Reals(result);
        RValue_DropRef(&result);
        return uvs;
    }
    // A texture comes back as a pointer-kind value whose pointer bits are really an integer,
    // either a handle or an id, so it is converted through intptr_t. The kind check does not stop
    // the test, and the number is returned either way.
    int64_t TextureValue(const char* name, Args&& args)
    {
        RValue result = GameCall(name, nullptr, static_cast<Args&&>(args));
        EXPECT_EQ(RValue_Kind(&result), uint32_t(kRValuePtr)) << name;
        return int64_t(reinterpret_cast<intptr_t>(result.ptr));
    }

    int32_t m_page = -1;
    int32_t m_sprite = -1;
    TexturePageEntry m_entries[kFrames] = {};
    TexturePageEntry* m_entryPointers[kFrames] = {};
    int64_t m_handles[kFrames] = {};
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(GraphicsTextureTest, UVsOfATrimmedFrameDivideByThePageAndGiveOffsetsAndTrimRatios)
{
    const std::vector<double> uvs = SpriteUVs(1);
    ASSERT_EQ(uvs.size(), 8u);
    // The expected values are worked out in float and then widened, because the comparison is
    // exact.
    const float texelW = 1.0f / kPageWidth;
    const float texelH = 1.0f / kPageHeight;
    EXPECT_EQ(uvs[0], double(32.0f * texelW));
    EXPECT_EQ(uvs[1], double(64.0f * texelH));
    // The right and bottom edges add the drawn size, not the region size: 32 + 24 = 56 gives
    // 56/256 = 0.21875, and 64 + 12 = 76 gives 76/128 = 0.59375.
    EXPECT_EQ(uvs[2], double(56.0f * texelW));
    EXPECT_EQ(uvs[3], double(76.0f * texelH));
    EXPECT_EQ(uvs[4], 3.0);
    EXPECT_EQ(uvs[5], 2.0);
    // The ratios divide the region by the original frame, not by the drawn size: 20/32 and 10/16
    // are both 0.625, where 24/32 would give 0.75.
    EXPECT_EQ(uvs[6], double(20.0f / 32.0f));
    EXPECT_EQ(uvs[7], double(10.0f / 16.0f));
    // Untrimmed frames: no offsets, ratios 1.
    const std::vector<double> plain = SpriteUVs(2);
    // Skips the four page coordinates and compares the trim values alone.
    EXPECT_EQ(std::vector<double>(plain.begin() + 4, plain.end()), (std::vector<double>{0, 0, 1, 1}));
}

TEST_F(GraphicsTextureTest, FramesWrapAndNegativeFramesUseTheInstanceImageIndex)
{
    // With 4 frames, 5 wraps to 5 - 4 = 1.
    EXPECT_EQ(SpriteUVs(5), SpriteUVs(1));
    CInstance instance(100001, 0, false, 0, 0);
    instance.imageIndex = 1.75f; // rounded down to frame 1
    EXPECT_EQ(SpriteUVs(-1, &instance), SpriteUVs(1));
    // The same wrap applies to the texture lookup: 6 - 4 = 2.
    EXPECT_EQ(TextureValue("sprite_get_texture", Args{R(m_sprite), R(6)}), m_handles[2]);
    EXPECT_EQ(TextureValue("sprite_get_texture", Args{R(m_sprite), R(-1)}), m_handles[0])
        << "without an instance a negative frame reads frame 0";
}

TEST_F(GraphicsTextureTest, SpritesWithoutUsableFramesAnswerTheDefaultUVs)
{
    Sprite()->frameCount = 0; // a frame table but no frames: no division by zero
    EXPECT_EQ(SpriteUVs(3), kDefaultUVs);
    // With the count restored, frame 3 is in range again, so the next answer comes from its null
    // entry. The sprite shares m_entryPointers, so clearing an element there is enough.
    Sprite()->frameCount = kFrames;
    m_entryPointers[3] = nullptr;
    EXPECT_EQ(SpriteUVs(3), kDefaultUVs);
}

// The messages are compared whole. Note that sprite_get_uvs uses its vector wording for skeleton
// sprites as well, while sprite_get_texture has a separate message for each type.
TEST_F(GraphicsTextureTest, SpriteErrorsNameTheProblem)
{
    struct Case
    {
        const char* name;
        int32_t type; // -1: no such sprite
        const char* message;
    };
    const Case cases[] = {
        {"sprite_get_uvs", -1, "Trying to get texture from non-existing sprite."},
        {"sprite_get_texture", -1, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", kSpriteTypeVector, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_uvs", kSpriteTypeSkeleton, "sprite_get_uvs: not supported for vector sprites"},
        {"sprite_get_texture", kSpriteTypeVector, "sprite_get_texture: not supported for vector sprites"},
        {"sprite_get_texture", kSpriteTypeSkeleton, "sprite_get_texture: not supported for skeleton based sprites"},
    };
    for (const Case& c : cases)
    {
        // A row with type -1 keeps a valid bitmap type and moves the index 50 past the sprite
        // instead, so the missing sprite is the one thing wrong.
        Sprite()->spriteType = c.type < 0 ? kSpriteTypeBitmap : c.type;
        const int32_t index = c.type < 0 ? m_sprite + 50 : m_sprite;
        EXPECT_EQ(ErrorOf(c.name, nullptr, Args{R(index), R(0)}), c.message) << c.name << " " << c.type;
    }
}

TEST_F(GraphicsTextureTest, MissingArgumentsReadAsUndefinedNotPastTheCall)
{
    // One argument where two are read: the frame reads as undefined, whose
    // type error is the reader's own.
    const std::string message = ErrorOf("sprite_get_uvs", nullptr, Args{R(m_sprite)});
    // Only this part of the message is pinned. Arguments are numbered from 1 in the text, so the
    // absent frame, at index 1, is argument 2.
    EXPECT_NE(message.find("argument 2 incorrect type (undefined)"), std::string::npos) << message;
    EXPECT_NE(ErrorOf("texture_global_scale", nullptr, Args{}).find("argument 1 incorrect type (undefined)"),
              std::string::npos);
}

TEST_F(GraphicsTextureTest, TextureValuesSortIdsFromEntries)
{
    // A texture made directly has an id but no page entry, so there is no region to compute UVs
    // from and the whole-page default comes back.
    const int64_t surfaceLike = Texture_CreateEmpty(64, 32, true, false, 0);
    RValue uvs = GameCall("texture_get_uvs", Args{R(double(surfaceLike))});
    EXPECT_EQ(Reals(uvs), kDefaultUVs);
    RValue_DropRef(&uvs);
    // A handle travels as a plain real here and must still be recognised as an entry, giving the
    // same eight numbers as the sprite call for frame 1.
    RValue entryUVs = GameCall("texture_get_uvs", Args{R(double(m_handles[1]))});
    EXPECT_EQ(Reals(entryUVs), SpriteUVs(1));
    RValue_DropRef(&entryUVs);

    // The answer is 1 even though this page is 256 pixels wide, so callers must not read it as a
    // pixel size. An index of -1 gives the same.
    EXPECT_EQ(RealOf(GameCall("texture_get_width", Args{R(double(m_page))})), 1.0);
    EXPECT_EQ(RealOf(GameCall("texture_get_height", Args{R(-1)})), 1.0);
    // An entry, and a forged value in the handle range, name no texture id.
    EXPECT_EQ(RealOf(GameCall("texture_get_width", Args{R(double(m_handles[0]))})), 1.0);
    // No entry is registered at base + 999, so being inside the handle range is not enough: the
    // lookup has to fail and fall back to the default.
    RValue forged = GameCall("texture_get_uvs", Args{R(double(kTPEHandleBase + 999))});
    EXPECT_EQ(Reals(forged), kDefaultUVs);
    RValue_DropRef(&forged);
    // Hints are accepted for every kind of value.
    GameCall("texture_preload", Args{R(double(m_page))});
    // There is nothing to compare. These calls pass as long as none of them raises, since an
    // escaping exception fails the test.
    GameCall("texture_set_priority", Args{R(double(m_handles[0])), R(3)});
    GameCall("texture_preload", Args{R(12345)});
}

TEST_F(GraphicsTextureTest, TextureScaleTakesOnlyPositivePowersOfTwo)
{
    const char* message = "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
    // 3 and 6 are positive but not powers of two, while 0 and -4 are not positive. Each is refused
    // before the global is written, so the scale stays 1.
    for (double bad : {3.0, 0.0, -4.0, 6.0})
    {
        EXPECT_EQ(ErrorOf("texture_global_scale", nullptr, Args{R(bad)}), message) << bad;
        EXPECT_EQ(g_TextureScale, 1);
    }
    // An empty string from ErrorOf means that the call raised nothing.
    EXPECT_EQ(ErrorOf("texture_global_scale", nullptr, Args{R(4)}), "");
    EXPECT_EQ(g_TextureScale, 4);
}

TEST_F(GraphicsTextureTest, TilesetBuiltinsCheckTheBackground)
{
    // With no backgrounds loaded, even index 0 is missing, so both built-ins must check before
    // they read.
    Background_Clear();
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"})
        EXPECT_EQ(ErrorOf(name, nullptr, Args{R(0)}), "Trying to get texture from non-existing background.");
}

// ---- sprite_get_info ---------------------------------------------------------------------

TEST_F(GraphicsTextureTest, SpriteInfoOfABitmapSpriteHasItsFramesAndNoSequenceOrSkeletonMembers)
{
    RValue info = GameCall("sprite_get_info", Args{R(m_sprite)});
    // Fatal, because every check below would otherwise read NAN or a null member and bury the real
    // cause.
    ASSERT_NE(ObjectOf(info), nullptr);
    EXPECT_EQ(MemberReal(info, "width"), 32);
    EXPECT_EQ(MemberReal(info, "xoffset"), 5);
    EXPECT_EQ(MemberReal(info, "yoffset"), 6);
    // Type 0 is the bitmap sprite; the vector test further down expects 1.
    EXPECT_EQ(MemberReal(info, "type"), 0);
    EXPECT_EQ(MemberReal(info, "bbox_right"), 31);
    EXPECT_EQ(MemberReal(info, "num_subimages"), kFrames);
    // The sprite has no sequence, and the playback members are still present, holding -1.
    EXPECT_EQ(MemberReal(info, "frame_speed"), -1);
    EXPECT_EQ(MemberReal(info, "frame_type"), -1);
    ASSERT_NE(Member(info, "use_mask"), nullptr);
    // The kind is checked because a script can tell a bool from the real 0 or 1.
    EXPECT_EQ(RValue_Kind(Member(info, "use_mask")), uint32_t(kRValueBool));
    EXPECT_EQ(RValue_Kind(Member(info, "transparent")), uint32_t(kRValueBool));
    ASSERT_NE(Member(info, "name"), nullptr);
    EXPECT_STREQ(RValue_StringText(Member(info, "name")), Sprite_GetName(m_sprite));
    // The nine-slice member exists and is undefined.
    ASSERT_NE(Member(info, "nineslice"), nullptr);
    EXPECT_EQ(RValue_Kind(Member(info, "nineslice")), uint32_t(kRValueUndefined));
    for (const char* absent : {"messages", "frame_info", "num_atlas", "bones", "slots"})
        EXPECT_EQ(Member(info, absent), nullptr) << absent;

    RefDynamicArrayOfRValue* frames = RValue_GetArray(Member(info, "frames"));
    ASSERT_NE(frames, nullptr);
    // Fatal, so that element 1 below is known to exist.
    ASSERT_EQ(Array_Length(frames), kFrames);
    const RValue& frame1 = *Array_ElementAt(frames, 1);
    // Frame 1 is used because its trimmed fields are unlike one another. The texture member is the
    // page's id and not the entry handle that sprite_get_texture returns.
    const std::pair<const char*, double> expected[] = {
        {"x", 32},
        {"y", 64},
        {"w", 20},
        {"h", 10},
        {"x_offset", 3},
        {"y_offset", 2},
        {"crop_width", 24},
        {"crop_height", 12},
        {"original_width", 32},
        {"original_height", 16},
        {"texture", double(m_page)},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(MemberReal(frame1, name), value) << name;
}

TEST_F(GraphicsTextureTest, SpriteInfoHoldsTheSpritesNineSliceObject)
{
    // Installed read-modify-write, as the wiring does.
    const GraphicsInfoServices saved = GraphicsInfo_Services();
    GraphicsInfoServices services = saved;
    services.nineSliceObject = NineSlice_InfoObject;
    GraphicsInfo_SetServices(&services);
    auto* data = new CNineSliceData();
    Sprite()->SetNineSlice(data);

    RValue info = GameCall("sprite_get_info", Args{R(m_sprite)});
    ASSERT_NE(Member(info, "nineslice"), nullptr);
    // The same pointer, so the struct refers to the sprite's live nine-slice object and not to a
    // copy.
    EXPECT_EQ(ObjectOf(*Member(info, "nineslice")), data);
    GraphicsInfo_SetServices(&saved);
}

TEST_F(GraphicsTextureTest, SpriteInfoListsWithoutElementsAreZeroAndVectorSpritesHaveNoFrames)
{
    // A bitmap sprite with no frames still has the member, but as the real 0 instead of an empty
    // array, so a script must check before indexing.
    Sprite()->frameCount = 0;
    RValue empty = GameCall("sprite_get_info", Args{R(m_sprite)});
    ASSERT_NE(Member(empty, "frames"), nullptr);
    EXPECT_EQ(RealOf(*Member(empty, "frames")), 0.0);

    // The frames are put back first, so their absence below is due to the sprite type alone. Here
    // the member is missing altogether, unlike the 0 above.
    Sprite()->frameCount = kFrames;
    Sprite()->spriteType = kSpriteTypeVector;
    RValue vector = GameCall("sprite_get_info", Args{R(m_sprite)});
    EXPECT_EQ(MemberReal(vector, "type"), 1);
    EXPECT_EQ(Member(vector, "frames"), nullptr);
}

TEST_F(GraphicsTextureTest, InfoOfAnUnknownIndexLeavesTheResultAlone)
{
    for (const char* name : {"sprite_get_info", "font_get_info"})
    {
        // 777 is neither a sprite nor a font. No error is raised, and the undefined result shows
        // that nothing was written.
        RValue result = GameCall(name, Args{R(777)});
        EXPECT_EQ(RValue_Kind(&result), uint32_t(kRValueUndefined)) << name;
    }
}

// ---- Fonts --------------------------------------------------------------------------------

GameDataFontGlyph Glyph(uint16_t code, int16_t x, std::vector<GameDataFontKerning> kerning = {})
{
    GameDataFontGlyph glyph;
    glyph.code = code;
    glyph.x = x;
    // Only code, x and kerning vary between glyphs. The fixed y of 3 plus the atlas entry's y of 8
    // gives the 11 expected later.
    glyph.y = 3;
    glyph.width = 7;
    glyph.height = 9;
    glyph.shift = 8;
    glyph.offset = 1;
    glyph.kerning = std::move(kerning);
    return glyph;
}

// Code point U+00E9, which takes two bytes in UTF-8, C3 A9.
constexpr uint16_t kEAcute = 0xE9;

// Font 0 draws from an atlas entry at (4, 8) on page 0; font 1 has none.
class GraphicsFontTest : public GraphicsTextureTest
{
  protected:
    void SetUp() override
    {
        GraphicsTextureTest::SetUp();
        // The atlas entry is taken to lie on page 0, so the 256 x 128 page made by the base
        // fixture must have that id or the UV divisions use another size.
        ASSERT_EQ(m_page, 0);
        GameDataFont atlas;
        atlas.name = std::string("fnt_atlas");
        atlas.family = std::string("Sans");
        atlas.size = 14.0f;
        atlas.bold = true;
        atlas.ascenderOffset = 3;
        atlas.ascender = 9;
        // Ties the font to the page entry of the same name added below. The plain font leaves this
        // unset and so gets no entry.
        atlas.atlas = "atlas";
        // V has two kerning pairs, A has none and the third glyph lies outside ASCII, which covers
        // the three shapes of glyph info.
        atlas.glyphs = {Glyph('A', 10), Glyph('V', 20, {{'A', -3}, {'W', 2}}), Glyph(kEAcute, 30)};
        GameDataFont plain;
        plain.name = std::string("fnt_plain");
        plain.family = std::string("Mono");
        plain.size = 12.0f;
        plain.glyphs = {Glyph('A', 10)};

        CGameDataWriter writer;
        GameDataHeader header;
        writer.SetHeader(header);
        writer.AddTexturePage({});
        GameDataTexturePageEntry entry;
        entry.name = "atlas";
        entry.x = 4;
        entry.y = 8;
        entry.width = 160;
        entry.height = 20;
        entry.drawnWidth = 160;
        entry.drawnHeight = 20;
        writer.AddTexturePageEntry(entry);
        writer.SetFonts({atlas, plain});
        m_image = writer.Build();
        // The global only points at the bytes, so m_image must stay alive and must not be resized
        // while fonts are in use.
        g_GameDataImage = {m_image.data(), uint32_t(m_image.size())};
        ASSERT_TRUE(GameHeader_LoadGen8(TestGameData_ChunkAt(m_image, writer.ChunkOffset("GEN8"))));
        // Clears fonts left by other tests, so the two loaded next get indices 0 and 1.
        Font_Reset();
        ASSERT_TRUE(Font_LoadAll(TestGameData_ChunkAt(m_image, writer.ChunkOffset("FONT"))));
        ASSERT_NE(Font_Get(0)->m_pAtlasEntry, nullptr);
        // Registered here so that the test has a handle to compare with the one font_get_texture
        // returns for the same entry.
        m_atlasHandle = TPE_Register(Font_Get(0)->m_pAtlasEntry);
    }
    void TearDown() override
    {
        // Fonts go first, while the image and the entry table they were loaded against are still
        // in place. The base TearDown then clears the rest.
        Font_Reset();
        g_GameDataImage = {nullptr, 0};
        GraphicsTextureTest::TearDown();
    }

    std::vector<uint8_t> m_image;
    int64_t m_atlasHandle = -1;
};

TEST_F(GraphicsFontTest, FontTexturesAndUVs)
{
    EXPECT_EQ(TextureValue("font_get_texture", Args{R(0)}), m_atlasHandle);
    RValue uvs = GameCall("font_get_uvs", Args{R(0), R(0)});
    const float texelW = 1.0f / kPageWidth;
    const float texelH = 1.0f / kPageHeight;
    // The right edge is 4 + 160 = 164, so 164/256 = 0.640625, and the bottom is 8 + 20 = 28, so
    // 28/128 = 0.21875. Fonts give four numbers and no trim values.
    EXPECT_EQ(Reals(uvs), (std::vector<double>{double(4.0f * texelW), double(8.0f * texelH), double(164.0f * texelW),
                                               double(28.0f * texelH)}));
    RValue_DropRef(&uvs);
    // A font without an atlas entry answers the whole page, and the call works with the font index
    // alone.
    RValue plain = GameCall("font_get_uvs", Args{R(1)});
    EXPECT_EQ(Reals(plain), (std::vector<double>{0, 0, 1, 1}));
    RValue_DropRef(&plain);
    EXPECT_EQ(ErrorOf("font_get_uvs", nullptr, Args{R(9), R(0)}), "trying to get texture from non-existing font");
    EXPECT_EQ(ErrorOf("font_cache_glyph", nullptr, Args{R(9), R(65)}), "trying to get texture from non-existing font");
}

TEST_F(GraphicsFontTest, CachedGlyphPositionsAddTheAtlasEntry)
{
    RValue atlas = GameCall("font_cache_glyph", Args{R(0), R('V')});
    // Glyph positions are stored relative to the atlas: 20 + 4 = 24 across and 3 + 8 = 11 down.
    // The plain font has nothing to add, so its x stays 10.
    EXPECT_EQ(MemberReal(atlas, "x"), 24);
    EXPECT_EQ(MemberReal(atlas, "y"), 11);
    RValue plain = GameCall("font_cache_glyph", Args{R(1), R('A')});
    EXPECT_EQ(MemberReal(plain, "x"), 10);
    // No glyph and no fallback glyph: the result is left alone.
    RValue missing = GameCall("font_cache_glyph", Args{R(1), R('Z')});
    EXPECT_EQ(RValue_Kind(&missing), uint32_t(kRValueUndefined));
}

TEST_F(GraphicsFontTest, FontInfoDescribesTheFontAndEveryGlyph)
{
    RValue info = GameCall("font_get_info", Args{R(0)});
    ASSERT_NE(ObjectOf(info), nullptr);
    EXPECT_EQ(MemberReal(info, "ascenderOffset"), 3);
    EXPECT_EQ(MemberReal(info, "ascender"), 9);
    EXPECT_EQ(MemberReal(info, "size"), 14);
    EXPECT_EQ(MemberReal(info, "spriteIndex"), -1);
    EXPECT_EQ(MemberReal(info, "texture"), 0);
    // The name member carries the family, "Sans", and not the asset name "fnt_atlas".
    EXPECT_STREQ(RValue_StringText(Member(info, "name")), "Sans");
    EXPECT_EQ(RValue_Kind(Member(info, "bold")), uint32_t(kRValueBool));

    // The glyphs are members of an object keyed by the character's text, not elements of an array.
    RValue* glyphs = Member(info, "glyphs");
    ASSERT_NE(glyphs, nullptr);
    RValue* a = Member(*glyphs, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(MemberReal(*a, "char"), 'A');
    EXPECT_EQ(MemberReal(*a, "x"), 14);
    EXPECT_EQ(MemberReal(*a, "y"), 11);
    EXPECT_EQ(MemberReal(*a, "shift"), 8);
    // A glyph without pairs has no kerning member at all, so scripts must test for it.
    EXPECT_EQ(Member(*a, "kerning"), nullptr);
    RValue* v = Member(*glyphs, "V");
    ASSERT_NE(v, nullptr);
    // The pairs are flattened into one list, each character code followed by its amount.
    EXPECT_EQ(Reals(*Member(*v, "kerning")), (std::vector<double>{'A', -3, 'W', 2}));
    // Outside ASCII the member name is the character's UTF-8 text.
    RValue* accented = Member(*glyphs, "\xC3\xA9");
    ASSERT_NE(accented, nullptr);
    EXPECT_EQ(MemberReal(*accented, "char"), kEAcute);
}

} // namespace
