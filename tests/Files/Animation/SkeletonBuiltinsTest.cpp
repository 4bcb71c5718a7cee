// The skeleton built-ins called by name through the registry: their place in
// the graphics family, the defaults without a skeleton, the list errors and
// the short draw_skeleton_instance call; then, on the fixture skeleton, what
// they hand to and read from the skeleton layer.
#include "Files/Function/Function_GraphicsSkeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Code/Array.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "support/CapturingConsole.h"
#include "tests/Files/Animation/SkeletonKitFixture.h"
#include "tests/Files/Function/GameBuiltinCall.h"

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

constexpr int32_t kInstanceId = 100001;

// A call's result, released when it goes.
struct Answer
{
    RValue value = RValue_MakeUndefined();
    ~Answer()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    double Real() const { return RealOf(value); }
    std::string Text() const
    {
        return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : "<not a string>";
    }
    // The elements of an array answer, numbers as their text.
    std::vector<std::string> Elements() const
    {
        std::vector<std::string> out;
        RefDynamicArrayOfRValue* array = RValue_GetArray(&value);
        for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        {
            const RValue* element = Array_ElementAt(array, i);
            if (RValue_Kind(element) == kRValueString)
                out.push_back(RValue_StringText(element));
            else
            {
                char text[64];
                snprintf(text, sizeof(text), "%g", RealOf(*element));
                out.push_back(text);
            }
        }
        return out;
    }
};

void Call(Answer& answer, const char* name, CInstance* self, Args&& args)
{
    answer.value = GameCall(name, self, static_cast<Args&&>(args));
}

// The message of the runtime error a call raises; empty when none.
std::string ErrorOf(const char* name, CInstance* self, Args&& args)
{
    try
    {
        Answer answer;
        Call(answer, name, self, static_cast<Args&&>(args));
    }
    catch (const ZkVLSException& error)
    {
        return error.Message();
    }
    return std::string();
}

// The registry holds the skeleton group alone; one bitmap sprite (slot 0)
// and one instance (in the instance-id map) without a skeleton.
class SkeletonBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        GraphicsSkeleton_RegisterBuiltins();
        InstanceIdMap_Init();
        m_bitmapSprite = Sprite_AddEmpty();
        Sprite_Get(m_bitmapSprite)->spriteType = kSpriteTypeBitmap;
        m_instance = std::make_unique<CInstance>(kInstanceId, 0, false, 0.0f, 0.0f);
        m_instance->spriteIndex = -1;
        g_InstanceIdMap.Add(kInstanceId, m_instance.get());
    }
    void TearDown() override
    {
        g_InstanceIdMap.Detach(kInstanceId);
        m_instance.reset();
        Sprite_DeleteAll();
        Ds_FreeAll();
        Builtin_FreeAll();
    }

    int32_t m_bitmapSprite = -1;
    std::unique_ptr<CInstance> m_instance;
};

// ---- Registration ------------------------------------------------------------------------

// The group follows the display rows, in its table's order, each "color"
// spelling right after its "colour" row.
TEST(SkeletonBuiltinsRegistrationTest, RowsFollowTheDisplayRowsInTableOrder)
{
    Builtin_FreeAll();
    Graphics_RegisterBuiltins();
    const char* const order[] = {
        "shader_enable_corner_id", // the display group's last row
        "skeleton_animation_set",
        "skeleton_animation_set_ext",
        "skeleton_animation_get",
        "skeleton_animation_get_ext",
        "skeleton_animation_mix",
        "skeleton_animation_clear",
        "skeleton_animation_get_frame",
        "skeleton_animation_set_frame",
        "skeleton_animation_get_duration",
        "skeleton_animation_get_frames",
        "skeleton_animation_get_event_frames",
        "skeleton_skin_set",
        "skeleton_skin_get",
        "skeleton_attachment_set",
        "skeleton_attachment_get",
        "skeleton_attachment_create",
        "skeleton_attachment_create_colour",
        "skeleton_attachment_create_color",
        "skeleton_slot_colour_set",
        "skeleton_slot_color_set",
        "skeleton_slot_colour_get",
        "skeleton_slot_color_get",
        "skeleton_slot_alpha_get",
        "skeleton_bone_data_get",
        "skeleton_bone_data_set",
        "skeleton_bone_state_get",
        "skeleton_bone_state_set",
        "skeleton_slot_data_instance",
        "skeleton_collision_draw_set",
        "skeleton_get_num_bounds",
        "skeleton_get_bounds",
        "skeleton_get_minmax",
        "skeleton_find_slot",
        "draw_skeleton",
        "draw_skeleton_time",
        "draw_skeleton_instance",
        "draw_skeleton_collision",
        "skeleton_animation_list",
        "skeleton_skin_list",
        "skeleton_bone_list",
        "skeleton_slot_list",
        "skeleton_slot_data",
        "draw_enable_skeleton_blendmodes",
        "draw_get_enable_skeleton_blendmodes",
    };
    int32_t first = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName(order[0], &first));
    for (int32_t i = 0; i < int32_t(std::size(order)); ++i)
    {
        int32_t id = kFunctionIdNone;
        EXPECT_TRUE(Function_FindByName(order[i], &id)) << order[i];
        EXPECT_EQ(id, first + i) << order[i];
    }
    EXPECT_EQ(Builtin_Count(), first + int32_t(std::size(order))) << "the skeleton rows are the family's last";
    // Twins share the handler and the count of their row.
    BuiltinRecord* colour = nullptr;
    BuiltinRecord* color = nullptr;
    int32_t colourId = kFunctionIdNone;
    int32_t colorId = kFunctionIdNone;
    ASSERT_TRUE(Function_FindByName("skeleton_attachment_create_colour", &colourId));
    ASSERT_TRUE(Function_FindByName("skeleton_attachment_create_color", &colorId));
    ASSERT_TRUE(Builtin_Get(colourId, &colour, nullptr, nullptr));
    ASSERT_TRUE(Builtin_Get(colorId, &color, nullptr, nullptr));
    EXPECT_EQ(colour->handler, color->handler);
    EXPECT_EQ(colour->argumentCount, 10);
    EXPECT_EQ(color->argumentCount, 10);
    Builtin_FreeAll();
}

// ---- Without a skeleton ------------------------------------------------------------------

// Every `self` built-in answers its default, without `self` and with a
// `self` whose sprite is not a skeleton sprite.
TEST_F(SkeletonBuiltinsTest, SelfBuiltinsAnswerTheirDefaultsWithoutASkeleton)
{
    struct Case
    {
        const char* name;
        int argCount;
        double real; // NaN: a text answer
        const char* text;
    };
    const Case cases[] = {
        {"skeleton_animation_set", 1, 0, nullptr},
        {"skeleton_animation_set_ext", 2, -1, nullptr},
        {"skeleton_animation_get", 0, NAN, ""},
        {"skeleton_animation_get_ext", 1, NAN, ""},
        {"skeleton_animation_mix", 3, -1, nullptr},
        {"skeleton_animation_clear", 1, -1, nullptr},
        {"skeleton_animation_get_frame", 1, -1, nullptr},
        {"skeleton_animation_set_frame", 2, -1, nullptr},
        {"skeleton_animation_get_duration", 1, 0, nullptr},
        {"skeleton_animation_get_frames", 1, 0, nullptr},
        {"skeleton_skin_set", 2, -1, nullptr},
        {"skeleton_skin_get", 2, NAN, ""},
        {"skeleton_attachment_set", 2, -1, nullptr},
        {"skeleton_attachment_get", 2, NAN, ""},
        {"skeleton_attachment_create", 8, -1, nullptr},
        {"skeleton_attachment_create_colour", 10, -1, nullptr},
        {"skeleton_slot_colour_set", 3, -1, nullptr},
        {"skeleton_slot_colour_get", 1, -1, nullptr},
        {"skeleton_slot_alpha_get", 1, -1, nullptr},
        {"skeleton_bone_data_get", 2, -1, nullptr},
        {"skeleton_bone_state_set", 2, -1, nullptr},
        {"skeleton_slot_data_instance", 1, -1, nullptr},
        {"skeleton_collision_draw_set", 1, -1, nullptr},
        {"skeleton_get_num_bounds", 0, 0, nullptr},
        {"skeleton_find_slot", 3, -1, nullptr},
    };
    const int32_t list = DsList_Create();
    for (CInstance* self : {static_cast<CInstance*>(nullptr), m_instance.get()})
    {
        for (const Case& c : cases)
        {
            const std::vector<RValue> values(size_t(c.argCount), RValue_MakeReal(list));
            Answer answer;
            Call(answer, c.name, self, Args(values));
            if (std::isnan(c.real))
                EXPECT_EQ(answer.Text(), c.text) << c.name;
            else
                EXPECT_EQ(answer.Real(), c.real) << c.name;
        }
    }
    EXPECT_EQ(m_instance->skeleton, nullptr);
    EXPECT_EQ(DsList_Find(list)->Size(), 0);
}

TEST_F(SkeletonBuiltinsTest, ArrayAnswersWithoutASkeleton)
{
    const struct
    {
        const char* name;
        int argCount;
        std::vector<std::string> expected;
    } cases[] = {
        {"skeleton_get_bounds", 1, {"0", ""}},
        {"skeleton_get_minmax", 0, {"0", "0", "0", "0"}},
        {"skeleton_animation_get_event_frames", 2, {"-1"}},
    };
    for (const auto& c : cases)
    {
        std::vector<RValue> values(size_t(c.argCount), RValue_MakeReal(0));
        Answer answer;
        Call(answer, c.name, m_instance.get(), Args(values));
        EXPECT_EQ(answer.Elements(), c.expected) << c.name;
    }
}

// The drawing built-ins do nothing, without an error, for a sprite that is
// missing or not a skeleton sprite.
TEST_F(SkeletonBuiltinsTest, DrawingANonSkeletonSpriteDoesNothing)
{
    for (const double sprite : {double(m_bitmapSprite), 99.0, -1.0})
    {
        for (const char* name : {"draw_skeleton", "draw_skeleton_time", "draw_skeleton_collision"})
        {
            std::vector<RValue> values(11, RValue_MakeReal(1));
            values[0] = RValue_MakeReal(sprite);
            Answer answer;
            EXPECT_EQ(ErrorOf(name, m_instance.get(), Args(values)), "") << name;
        }
    }
}

// ---- Lists -------------------------------------------------------------------------------

TEST_F(SkeletonBuiltinsTest, ListsOfASpriteThatIsNotASkeletonRaiseTheirError)
{
    const struct
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"skeleton_animation_list", "skeleton_animation_list: Sprite is not a Skeleton"},
        {"skeleton_skin_list", "skeleton_skin_list: Sprite is not a Skeleton"},
        {"skeleton_bone_list", "skeleton_bone_list: Sprite is not a Skeleton"},
        {"skeleton_slot_list", "skeleton_slot_list: Sprite is not a Skeleton"},
        {"skeleton_slot_data", "skeleton_slot_map: Sprite is not a Skeleton"},
    };
    const int32_t list = DsList_Create();
    for (const auto& c : cases)
    {
        // The sprite is checked before the list: a bad list changes nothing.
        EXPECT_EQ(ErrorOf(c.name, nullptr, Args{R(m_bitmapSprite), R(list)}), c.message) << c.name;
        EXPECT_EQ(ErrorOf(c.name, nullptr, Args{R(42), R(-5)}), c.message) << c.name;
    }
}

// ---- draw_skeleton_instance --------------------------------------------------------------

// Its row says 4 arguments; a call with fewer than eleven reads none of them
// (the arguments lie in a heap block of exactly their count, so a read past
// it is a sanitizer report) and draws nothing.
TEST_F(SkeletonBuiltinsTest, DrawSkeletonInstanceWithFewerThanElevenArgumentsReadsNothing)
{
    for (const int count : {0, 1, 4, 10})
    {
        ConsoleCapture console;
        const std::vector<RValue> values(size_t(count), RValue_MakeReal(999)); // an id no instance has
        Answer answer;
        Call(answer, "draw_skeleton_instance", nullptr, Args(values));
        EXPECT_EQ(console.Text(), "") << count << " arguments";
        EXPECT_EQ(answer.Real(), -1.0);
    }
    // Eleven: the instance is looked up.
    const struct
    {
        double id;
        std::string line;
    } cases[] = {
        {999, "skeleton_draw_instance: could not find specified instance 999\n"},
        {kInstanceId, "skeleton_draw_instance: specified instance 100001 does not have skeleton data\n"},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        std::vector<RValue> values(11, RValue_MakeReal(0));
        values[0] = RValue_MakeReal(c.id);
        Answer answer;
        Call(answer, "draw_skeleton_instance", nullptr, Args(values));
        EXPECT_EQ(console.Text(), c.line);
    }
}

// ---- On the fixture skeleton -------------------------------------------------------------

// The list's entries: strings as they are, maps as the "name" they hold.
std::vector<std::string> ListTexts(int32_t handle)
{
    std::vector<std::string> out;
    CDS_List* list = DsList_Find(handle);
    for (int32_t i = 0; list != nullptr && i < list->Size(); ++i)
    {
        const RValue* value = list->GetValue(i);
        CDS_Map* map = RValue_Kind(value) == kRValueString ? nullptr : DsMap_Find(RValue_ToInt32(value));
        if (map == nullptr)
        {
            out.push_back(RValue_StringText(value));
            continue;
        }
        RValue key = RValue_MakeUndefined();
        RValue_InitString(&key, "name");
        DsMapPair* pair = map->Find(&key);
        RValue_DropRef(&key);
        out.push_back(pair != nullptr ? RValue_StringText(&pair->value) : "<no name>");
    }
    return out;
}

// The map's value under `key` as text ("<missing>" without it).
std::string MapText(int32_t handle, const char* key)
{
    CDS_Map* map = DsMap_Find(handle);
    RValue name = RValue_MakeUndefined();
    RValue_InitString(&name, key);
    DsMapPair* pair = map != nullptr ? map->Find(&name) : nullptr;
    RValue_DropRef(&name);
    if (pair == nullptr)
        return "<missing>";
    if (RValue_Kind(&pair->value) == kRValueString)
        return RValue_StringText(&pair->value);
    char text[64];
    snprintf(text, sizeof(text), "%g", RValue_ToReal(&pair->value));
    return text;
}

// A skeleton sprite built from the kit fixture's texts (no page textures),
// `self` an instance of it with its own state, and a one-frame bitmap sprite
// to make attachments from. No room: the game frame rate is 30.
class SkeletonStateBuiltinsTest : public SkeletonBuiltinsTest
{
  protected:
    void SetUp() override
    {
        SkeletonBuiltinsTest::SetUp();
        m_resource = new CSkeletonResource();
        m_resource->atlas = SkelAtlas_Create(skelkit_test::kAtlas, strlen(skelkit_test::kAtlas), "", m_resource);
        m_resource->json = SkelJson_Create(m_resource->atlas);
        m_resource->data =
            SkelJson_ReadData(m_resource->json, skelkit_test::kSkeleton, strlen(skelkit_test::kSkeleton));
        ASSERT_TRUE(m_resource->IsValid());
        m_skeletonSprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(m_skeletonSprite);
        sprite->spriteType = kSpriteTypeSkeleton;
        sprite->skeleton = m_resource;
        sprite->frameCount = kSpriteSkeletonFrameCount;
        m_instance->spriteIndex = m_skeletonSprite;
        m_instance->skeleton = new CSkeletonAnimation(m_resource);

        CSprite* bitmap = Sprite_Get(m_bitmapSprite);
        m_entry = {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
        m_entries[0] = &m_entry;
        bitmap->frames = m_entries;
        bitmap->framesOwned = false;
        bitmap->frameCount = 1;
        bitmap->width = 8;
        bitmap->height = 8;
        bitmap->xOrigin = 4;
        bitmap->yOrigin = 4;
    }
    void TearDown() override
    {
        delete m_instance->skeleton;
        m_instance->skeleton = nullptr;
        if (CSprite* sprite = Sprite_Get(m_skeletonSprite))
            sprite->skeleton = nullptr;
        delete m_resource;
        if (CSprite* bitmap = Sprite_Get(m_bitmapSprite))
        {
            bitmap->frames = nullptr;
            bitmap->frameCount = 0;
        }
        SkeletonBuiltinsTest::TearDown();
    }

    CSkeletonAnimation* State() { return m_instance->skeleton; }
    double Real(const char* name, Args&& args)
    {
        Answer answer;
        Call(answer, name, m_instance.get(), static_cast<Args&&>(args));
        return answer.Real();
    }
    std::string Text(const char* name, Args&& args)
    {
        Answer answer;
        Call(answer, name, m_instance.get(), static_cast<Args&&>(args));
        return answer.Text();
    }
    std::vector<std::string> Elements(const char* name, Args&& args)
    {
        Answer answer;
        Call(answer, name, m_instance.get(), static_cast<Args&&>(args));
        return answer.Elements();
    }

    CSkeletonResource* m_resource = nullptr;
    int32_t m_skeletonSprite = -1;
    TexturePageEntry m_entry = {};
    TexturePageEntry* m_entries[1] = {};
};

TEST_F(SkeletonStateBuiltinsTest, SlotColoursAnswerUnsignedWithAllBitsForWhiteOrMissingSlots)
{
    const struct
    {
        const char* builtin;
        const char* slot;
        double expected;
    } cases[] = {
        {"skeleton_slot_colour_get", "body", 4294967295.0},        // white
        {"skeleton_slot_colour_get", "nope", 4294967295.0},        // missing
        {"skeleton_slot_colour_get", "hand", double(0xFF0080FFu)}, // ff800033
        {"skeleton_slot_color_get", "hand", double(0xFF0080FFu)},
        {"skeleton_slot_alpha_get", "hand", double(0x33 / 255.0f)},
        {"skeleton_slot_alpha_get", "nope", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Real(c.builtin, Args{S(c.slot)}), c.expected) << c.builtin << " " << c.slot;

    // Each channel x 255 is truncated; the alpha is not part of the colour.
    SkelSlot* hand = SkelSkeleton_FindSlot(State()->skeleton, "hand");
    ASSERT_NE(hand, nullptr);
    hand->color = {1.0f, 0.5f, 0.0f, 0.2f};
    EXPECT_EQ(Real("skeleton_slot_colour_get", Args{S("hand")}), double(0xFF007FFFu));

    // The colour's bytes are red, green, blue; the alpha stands apart.
    EXPECT_EQ(Real("skeleton_slot_colour_set", Args{S("body"), R(0x0080FF), R(0.25)}), 1.0);
    EXPECT_EQ(Real("skeleton_slot_colour_get", Args{S("body")}), double(0xFF0080FFu));
    EXPECT_EQ(Real("skeleton_slot_alpha_get", Args{S("body")}), 0.25);
}

// A sprite index makes the attachment from the sprite once and sets it; a
// name sets that attachment; an index naming no sprite clears the slot.
TEST_F(SkeletonStateBuiltinsTest, AttachmentSetBySpriteMakesTheAttachmentOnce)
{
    const std::string spriteName = Sprite_GetName(m_bitmapSprite);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Real("skeleton_attachment_set", Args{S("hand"), R(m_bitmapSprite)}), 1.0);
        EXPECT_EQ(State()->madeCount, 1) << "call " << i;
        EXPECT_EQ(Text("skeleton_attachment_get", Args{S("hand")}), spriteName);
    }
    // Made at the sprite's origin, scale 1, angle 0.
    const SkelRegionAttachment* made = State()->madeAttachments[0];
    EXPECT_EQ(made->x, 4.0f);
    EXPECT_EQ(made->y, 4.0f);
    EXPECT_EQ(made->scaleX, 1.0f);
    EXPECT_EQ(made->rotation, 0.0f);

    EXPECT_EQ(Real("skeleton_attachment_set", Args{S("hand"), S("blue")}), 1.0);
    EXPECT_EQ(Text("skeleton_attachment_get", Args{S("hand")}), "blue");
    EXPECT_EQ(Real("skeleton_attachment_set", Args{S("hand"), R(77)}), 1.0);
    EXPECT_EQ(Text("skeleton_attachment_get", Args{S("hand")}), "");
    EXPECT_EQ(State()->madeCount, 1);
}

// A negative frame or a missing sprite is refused; a sprite that is not a
// bitmap is refused with a console line, not an error.
TEST_F(SkeletonStateBuiltinsTest, AttachmentCreateRefusesBadFramesAndSprites)
{
    ConsoleCapture console;
    const struct
    {
        double sprite;
        double frame;
        double expected;
    } cases[] = {
        {double(m_bitmapSprite), -1, -1},
        {99, 0, -1},
        {double(m_skeletonSprite), 0, -1},
        {double(m_bitmapSprite), 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            Real("skeleton_attachment_create", Args{S("made"), R(c.sprite), R(c.frame), R(1), R(2), R(1), R(1), R(0)}),
            c.expected)
            << c.sprite << " " << c.frame;
    EXPECT_EQ(State()->madeCount, 1);
    EXPECT_NE(console.Text().find("ERROR: Sprite '" + std::string(Sprite_GetName(m_skeletonSprite)) +
                                  "' is not valid for use as an attachment (must be a bitmap)\n"),
              std::string::npos)
        << console.Text();
    // The colour twin hands its colour and alpha over.
    EXPECT_EQ(Real("skeleton_attachment_create_color",
                   Args{S("tinted"), R(m_bitmapSprite), R(0), R(0), R(0), R(1), R(1), R(0), R(0x0000FF), R(0.5)}),
              1.0);
    ASSERT_EQ(State()->madeCount, 2);
    const SkelRegionAttachment* tinted = State()->madeAttachments[1];
    EXPECT_EQ(tinted->color.r, 1.0f);
    EXPECT_EQ(tinted->color.g, 0.0f);
    EXPECT_EQ(tinted->color.a, 0.5f);
}

// An immediate change restarts image_index at 0; a change with a mix time
// keeps it. The instance is drawn after each change, as a game step would:
// an animation never posed is replaced, not mixed from.
TEST_F(SkeletonStateBuiltinsTest, AnimationSetKeepsTheImageIndexOnlyWithAMix)
{
    EXPECT_EQ(Real("skeleton_animation_mix", Args{S("hold0"), S("hold60"), R(0.2)}), 1.0);
    const struct
    {
        const char* builtin;
        const char* animation;
        float imageIndexAfter;
    } steps[] = {
        {"skeleton_animation_set", "hold0", 0.0f},      // no mix from swing
        {"skeleton_animation_set", "hold60", 7.0f},     // mixed
        {"skeleton_animation_set", "swing", 0.0f},      // no mix back
        {"skeleton_animation_set_ext", "hold0", 0.0f},  // track 0, immediate
        {"skeleton_animation_set_ext", "hold60", 7.0f}, // track 0, mixed
    };
    for (const auto& step : steps)
    {
        m_instance->imageIndex = 7.0f;
        const double answer = std::string(step.builtin) == "skeleton_animation_set"
                                  ? Real(step.builtin, Args{S(step.animation)})
                                  : Real(step.builtin, Args{S(step.animation), R(0)});
        EXPECT_EQ(answer, 1.0) << step.animation;
        EXPECT_EQ(m_instance->imageIndex, step.imageIndexAfter) << step.builtin << " " << step.animation;
        EXPECT_EQ(Text("skeleton_animation_get", Args{}), step.animation);
        State()->Pose(nullptr, nullptr, m_instance->imageIndex, 0, 0, 1, 1, 0);
    }
    // Another track leaves the image index and track 0 alone.
    m_instance->imageIndex = 7.0f;
    EXPECT_EQ(Real("skeleton_animation_set_ext", Args{S("swing"), R(1)}), 1.0);
    EXPECT_EQ(m_instance->imageIndex, 7.0f);
    EXPECT_EQ(Text("skeleton_animation_get_ext", Args{R(1)}), "swing");
    EXPECT_EQ(Text("skeleton_animation_get_ext", Args{R(0)}), "hold60");
    EXPECT_EQ(Real("skeleton_animation_clear", Args{R(1)}), 0.0);
    EXPECT_EQ(Text("skeleton_animation_get_ext", Args{R(1)}), "");
}

TEST_F(SkeletonStateBuiltinsTest, FramesDurationsAndEventFramesAtThirtyFramesASecond)
{
    ConsoleCapture console;
    EXPECT_EQ(Real("skeleton_animation_get_frames", Args{S("swing")}), 30.0);
    EXPECT_EQ(Real("skeleton_animation_get_duration", Args{S("swing")}), 1.0);
    EXPECT_EQ(Real("skeleton_animation_get_duration", Args{S("nope")}), 0.0);
    EXPECT_NE(console.Text().find("WARNING: Could not find animation \"nope\"\n"), std::string::npos);

    EXPECT_EQ(Real("skeleton_animation_set_frame", Args{R(0), R(40)}), 0.0);
    EXPECT_EQ(Real("skeleton_animation_get_frame", Args{R(0)}), 10.0) << "40 wraps into the 30 frames";
    EXPECT_EQ(Real("skeleton_animation_get_frame", Args{R(5)}), 0.0) << "a missing track";

    const struct
    {
        const char* animation;
        const char* event;
        std::vector<std::string> frames;
    } cases[] = {
        {"swing", "footstep", {"15", "30"}},
        {"swing", "jump", {"-1"}},
        {"hold0", "footstep", {"-1"}},
        {"nope", "footstep", {"-1"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Elements("skeleton_animation_get_event_frames", Args{S(c.animation), S(c.event)}), c.frames)
            << c.animation << " " << c.event;
}

TEST_F(SkeletonStateBuiltinsTest, SkinsAndCollisionDrawing)
{
    EXPECT_EQ(Text("skeleton_skin_get", Args{}), "default");
    EXPECT_EQ(Real("skeleton_skin_set", Args{S("alt"), R(0)}), 1.0);
    EXPECT_EQ(Text("skeleton_skin_get", Args{R(0), R(0)}), "alt");
    EXPECT_EQ(Real("skeleton_collision_draw_set", Args{R(1)}), 1.0);
    EXPECT_EQ(State()->drawCollision, 1);
    EXPECT_EQ(Real("skeleton_collision_draw_set", Args{R(0)}), 1.0);
    EXPECT_EQ(State()->drawCollision, 0);
}

// The arm's box lies from 50 to 90 along the unturned arm, 5 either side.
TEST_F(SkeletonStateBuiltinsTest, BoundsOfTheCurrentPose)
{
    EXPECT_EQ(Real("skeleton_get_num_bounds", Args{}), 1.0);
    const std::vector<std::string> box = Elements("skeleton_get_bounds", Args{R(0)});
    ASSERT_EQ(box.size(), 10u);
    EXPECT_EQ(box[0], "4");
    EXPECT_EQ(box[1], "hitbox");
    std::vector<double> xs;
    std::vector<double> ys;
    for (size_t i = 2; i < box.size(); i += 2)
    {
        xs.push_back(std::stod(box[i]));
        ys.push_back(std::stod(box[i + 1]));
    }
    EXPECT_EQ(*std::min_element(xs.begin(), xs.end()), 50.0);
    EXPECT_EQ(*std::max_element(xs.begin(), xs.end()), 90.0);
    EXPECT_EQ(Elements("skeleton_get_minmax", Args{}), (std::vector<std::string>{"50", "-5", "90", "5"}));
    for (const double n : {1.0, -1.0})
        EXPECT_EQ(Elements("skeleton_get_bounds", Args{R(n)}), (std::vector<std::string>{"0", ""})) << n;
}

TEST_F(SkeletonStateBuiltinsTest, BoneDataReachesAndComesFromAMap)
{
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Real("skeleton_bone_data_get", Args{S("arm"), R(map)}), 1.0);
    EXPECT_EQ(MapText(map, "length"), "40");
    EXPECT_EQ(MapText(map, "x"), "50");
    EXPECT_EQ(MapText(map, "parent"), "root");
    DsMap_Clear(map);
    DsMap_AddReal(map, "length", 60);
    EXPECT_EQ(Real("skeleton_bone_data_set", Args{S("arm"), R(map)}), 1.0);
    EXPECT_EQ(Real("skeleton_bone_data_get", Args{S("arm"), R(map)}), 1.0);
    EXPECT_EQ(MapText(map, "length"), "60");
    EXPECT_EQ(MapText(map, "x"), "50") << "a key the map lacked kept its value";

    EXPECT_EQ(Real("skeleton_bone_state_get", Args{S("arm"), R(map)}), 1.0);
    EXPECT_EQ(MapText(map, "parent"), "root");
    EXPECT_EQ(MapText(map, "x"), "50");
    EXPECT_NE(MapText(map, "worldScaleX"), "<missing>");
    EXPECT_EQ(Real("skeleton_bone_state_set", Args{S("arm"), R(map)}), 1.0);
    // A missing bone or map answers 0.
    EXPECT_EQ(Real("skeleton_bone_data_get", Args{S("leg"), R(map)}), 0.0);
    EXPECT_EQ(Real("skeleton_bone_state_get", Args{S("arm"), R(map + 40)}), 0.0);
}

// The sprite lists in data order; slot data as maps named after the slots.
TEST_F(SkeletonStateBuiltinsTest, ListsOfTheSkeletonsContents)
{
    const struct
    {
        const char* builtin;
        std::vector<std::string> expected;
    } cases[] = {
        {"skeleton_animation_list", {"swing", "hold0", "hold60"}},
        {"skeleton_skin_list", {"default", "alt"}},
        {"skeleton_bone_list", {"root", "arm"}},
        {"skeleton_slot_list", {"body", "clip", "hand", "box"}},
        {"skeleton_slot_data", {"body", "clip", "hand", "box"}},
    };
    for (const auto& c : cases)
    {
        const int32_t list = DsList_Create();
        Answer answer;
        Call(answer, c.builtin, nullptr, Args{R(m_skeletonSprite), R(list)});
        EXPECT_EQ(ListTexts(list), c.expected) << c.builtin;
        EXPECT_EQ(answer.Real(), std::string(c.builtin) == "skeleton_slot_data" ? 1.0 : -1.0) << c.builtin;
        // A skeleton sprite with a list that does not exist.
        EXPECT_EQ(ErrorOf(c.builtin, nullptr, Args{R(m_skeletonSprite), R(list + 50)}),
                  "Data structure with index does not exist.")
            << c.builtin;
    }
    const int32_t list = DsList_Create();
    EXPECT_EQ(Real("skeleton_slot_data_instance", Args{R(list)}), 1.0);
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"body", "clip", "hand", "box"}));
    EXPECT_EQ(ErrorOf("skeleton_slot_data_instance", m_instance.get(), Args{R(list + 50)}),
              "Data structure with index does not exist.");
}

// Over the overlapping hand and box the slot drawn last comes first; the
// answer is the list's index.
TEST_F(SkeletonStateBuiltinsTest, FindSlotListsTheTopmostFirst)
{
    m_instance->x = 100.0f;
    m_instance->y = 100.0f;
    const int32_t other = DsList_Create();
    const int32_t list = DsList_Create();
    EXPECT_EQ(Real("skeleton_find_slot", Args{R(170), R(100), R(list)}), double(list));
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"box", "hand"}));
    EXPECT_EQ(ListTexts(other), std::vector<std::string>{});
    EXPECT_EQ(ErrorOf("skeleton_find_slot", m_instance.get(), Args{R(170), R(100), R(list + 50)}),
              "Data structure with index does not exist.");
}

TEST_F(SkeletonStateBuiltinsTest, BlendModeSwitch)
{
    EXPECT_EQ(Real("draw_enable_skeleton_blendmodes", Args{R(1)}), -1.0);
    EXPECT_EQ(Real("draw_get_enable_skeleton_blendmodes", Args{}), 1.0);
    EXPECT_TRUE(Skeleton_BlendModesEnabled());
    EXPECT_EQ(Real("draw_enable_skeleton_blendmodes", Args{R(0)}), -1.0);
    EXPECT_EQ(Real("draw_get_enable_skeleton_blendmodes", Args{}), 0.0);
}

// Drawn from an instance of the same sprite, the instance's own state takes
// the animation and skin; from an instance of another sprite, a temporary
// state does, and no instance changes.
TEST_F(SkeletonStateBuiltinsTest, DrawSkeletonChangesOnlyTheCallersOwnState)
{
    const auto draw = [this](CInstance* self, const char* animation, const char* skin)
    {
        Answer answer;
        Call(answer, "draw_skeleton", self,
             Args{R(m_skeletonSprite), S(animation), S(skin), R(3), R(10), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
    };
    draw(m_instance.get(), "hold60", "alt");
    EXPECT_STREQ(State()->GetAnimationName(0), "hold60");
    EXPECT_STREQ(State()->GetSkinName(), "alt");

    CInstance stranger(kInstanceId + 1, 0, false, 0.0f, 0.0f);
    stranger.spriteIndex = m_bitmapSprite;
    draw(&stranger, "hold0", "default");
    draw(nullptr, "hold0", "default");
    EXPECT_STREQ(State()->GetAnimationName(0), "hold60");
    EXPECT_STREQ(State()->GetSkinName(), "alt");
    EXPECT_EQ(stranger.skeleton, nullptr);

    // draw_skeleton_instance draws a copy of the instance's state.
    ConsoleCapture console;
    Answer answer;
    Call(answer, "draw_skeleton_instance", nullptr,
         Args{R(kInstanceId), S("hold0"), S("default"), R(2), R(10), R(10), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
    EXPECT_EQ(console.Text(), "");
    EXPECT_STREQ(State()->GetAnimationName(0), "hold60");
    EXPECT_STREQ(State()->GetSkinName(), "alt");
}

} // namespace
