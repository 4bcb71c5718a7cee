// The nine-slice built-ins: making an object, a sprite's object (made and
// attached on first use), attaching and detaching one, and what each does
// with a missing sprite, a wrong value or a wrong argument count.
#include "tests/Files/Function/ResourceBuiltinCall.h"

#include "Files/Code/ZkObjectBase.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "support/CapturingConsole.h"
#include "support/TestRootContainer.h"

namespace
{
using namespace resourcebuiltins;

// Checks the nine-slice built-ins against one empty sprite that the fixture makes for each test.
// Every test calls by script name, then compares the returned object with the sprite's own
// nineSlice pointer and the console text with the expected message. The console is a global that
// the fixture replaces with a capturing one and must put back. kMissingSprite is an index that no
// test adds.
constexpr int32_t kMissingSprite = 57;

// Builds the value by hand around the given pointer; no reference is taken here.
RValue ObjectValue(ZkObjectBase* object)
{
    RValue value = RValue_MakeKind(kRValueObject);
    value.ptr = object;
    return value;
}

// The pointer is borrowed, so tests keep the Result in a local while they look at the object.
ZkObjectBase* ObjectOf(const Result& result)
{
    return RValue_Kind(&result.value) == kRValueObject ? static_cast<ZkObjectBase*>(result.value.ptr) : nullptr;
}

class ResourceNineSliceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Sprite_Init();
        m_sprite = Sprite_AddEmpty();
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
    }

    void TearDown() override
    {
        // The capturing console is a member that dies with the fixture, so the global must stop
        // pointing at it first.
        g_pConsole = m_savedConsole;
        Sprite_Init();
    }

    // Looks the sprite up again on each use instead of keeping a pointer from SetUp.
    CSprite* Sprite() const { return Sprite_Get(m_sprite); }

    ResourceRegistry m_registry;
    CapturingConsole m_console;
    tagIConsole* m_savedConsole = nullptr;
    int32_t m_sprite = -1;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

TEST_F(ResourceNineSliceTest, CreateMakesADetachedObjectWithDefaults)
{
    Result made = Call("sprite_nineslice_create", Args{});
    CNineSliceData* data = NineSlice_Cast(ObjectOf(made));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ((std::vector<int32_t>{data->left, data->top, data->right, data->bottom}),
              (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_FALSE(data->enabled);
    // Making an object on its own must not touch any sprite.
    EXPECT_EQ(Sprite()->nineSlice, nullptr);
}

TEST_F(ResourceNineSliceTest, GetGivesTheSpritesObjectMakingItOnFirstUse)
{
    Result first = Call("sprite_get_nineslice", Args{R(m_sprite)});
    CNineSliceData* data = NineSlice_Cast(ObjectOf(first));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Sprite()->nineSlice, data);
    // The object made on first use is attached but not enabled, so merely asking for it does not
    // switch nine-slice drawing on.
    EXPECT_FALSE(Sprite()->NineSliceEnabled());
    Result again = Call("sprite_get_nineslice", Args{R(m_sprite)});
    EXPECT_EQ(ObjectOf(again), data);

    EXPECT_EQ(Call("sprite_get_nineslice", Args{R(kMissingSprite)}).Real(), -1.0);
    // The text is compared whole, so this also shows that the two successful calls before it
    // printed nothing.
    EXPECT_EQ(m_console.text, "Sprite id 57 not found\n");
}

TEST_F(ResourceNineSliceTest, SetAttachesAnObjectDetachesOnMinusOneAndRefusesOtherValues)
{
    auto* data = new CNineSliceData();
    data->enabled = true;
    // The answer is -1 even though the object was attached, so success has to be read from the
    // sprite and not from the result.
    EXPECT_EQ(Call("sprite_set_nineslice", Args{R(m_sprite), ObjectValue(data)}).Real(), -1.0);
    EXPECT_EQ(Sprite()->nineSlice, data);
    EXPECT_TRUE(Sprite()->NineSliceEnabled());
    EXPECT_EQ(m_console.text, "");

    const char* refusal = "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n";
    auto* notNineSlice = new CNineSliceData();
    // Only the kind field is changed; the C++ object is still a CNineSliceData. The refusal below
    // therefore shows that the check goes by that field.
    notNineSlice->kind = kObjectKindStruct; // an object of another kind
    const RValue refused[] = {R(5), R(0.5), ObjectValue(notNineSlice)};
    for (const RValue& value : refused)
    {
        // Cleared each time round, so that every refused value has to produce the message itself.
        m_console.text.clear();
        RValue copy = value;
        Call("sprite_set_nineslice", Args{R(m_sprite), copy});
        EXPECT_EQ(m_console.text, refusal) << RValue_KindName(&value);
        // A refusal leaves the object attached earlier in place.
        EXPECT_EQ(Sprite()->nineSlice, data);
    }
    // Puts back the kind that matches the real type, so nothing later treats the object as a
    // struct.
    notNineSlice->kind = kObjectKindNineSlice;

    m_console.text.clear();
    // -1 is the one number that is accepted, while 5 and 0.5 above were refused. It clears both
    // the object and the sprite's proxy without a message.
    Call("sprite_set_nineslice", Args{R(m_sprite), R(-1)});
    EXPECT_EQ(Sprite()->nineSlice, nullptr);
    EXPECT_EQ(Sprite()->proxy, nullptr);
    EXPECT_EQ(m_console.text, "");

    Call("sprite_set_nineslice", Args{R(kMissingSprite), ObjectValue(data)});
    EXPECT_EQ(m_console.text, "Sprite id 57 not found\n");
}

TEST_F(ResourceNineSliceTest, WrongArgumentCountsAreRuntimeErrors)
{
    EXPECT_EQ(Raises("sprite_get_nineslice", Args{}),
              "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    EXPECT_EQ(Raises("sprite_get_nineslice", Args{R(m_sprite), R(0)}),
              "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    EXPECT_EQ(Raises("sprite_set_nineslice", Args{R(m_sprite)}),
              "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
    // The sprite index was valid in these calls, so a null pointer shows that the count is checked
    // before an object is made or attached.
    EXPECT_EQ(Sprite()->nineSlice, nullptr);
}

} // namespace
