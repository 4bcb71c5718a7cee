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

// The console while a test runs.
class ConsoleCapture
{
  public:
    ConsoleCapture() : m_old(g_pConsole) { g_pConsole = &m_console; }
    ~ConsoleCapture() { g_pConsole = m_old; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    const std::string& Text() const { return m_console.text; }

  private:
    CapturingConsole m_console;
    tagIConsole* m_old;
};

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

} // namespace
