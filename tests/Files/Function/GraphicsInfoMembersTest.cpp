// The skeleton and sequence members of sprite_get_info: the builders over
// hand-made views, and the hooks that reach them (installed read-modify-write
// as their owners will), with the wiring's defaults before those owners exist.
#include "Files/Function/Function_GraphicsInfoViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Animation/Skeleton.h"
#include "Files/Code/Array.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/GC.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_GraphicsTexture.h"
#include "Files/Function/Function_GraphicsTextureInternal.h"
#include "Files/Run/Wiring.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite.h"
#include "support/TestRootContainer.h"
#include "tests/Files/Function/GameBuiltinCall.h"

namespace
{

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

// Null for a value that is not an object, so the readers below report an absent member instead of
// following a pointer of some other kind.
ZkObjectBase* ObjectOf(const RValue& value)
{
    return RValue_Kind(&value) == kRValueObject ? static_cast<ZkObjectBase*>(value.ptr) : nullptr;
}

// Null means either that the value is no object or that the object lacks the name. The tests rely
// on it both to read members and to prove that one is missing, so the lookup must leave the object
// unchanged.
RValue* Member(const RValue& value, const char* name)
{
    ZkObjectBase* object = ObjectOf(value);
    // FindMemberByName would add a cell for a name the object lacks.
    return object != nullptr && object->HasMember(name) ? object->FindMemberByName(name) : nullptr;
}

// An absent member reads as NAN, which equals nothing, so a comparison with 0 or -1 fails instead
// of passing by chance.
double MemberReal(const RValue& value, const char* name)
{
    const RValue* member = Member(value, name);
    return member != nullptr ? RealOf(*member) : NAN;
}

// The two bracketed texts tell a missing member from one of another kind when a test fails. An
// undefined parent, for example, would read as "<not a string>".
std::string MemberText(const RValue& value, const char* name)
{
    const RValue* member = Member(value, name);
    if (member == nullptr)
        return "<absent>";
    return RValue_Kind(member) == kRValueString ? RValue_StringText(member) : "<not a string>";
}

// The elements of an array member; empty when the member is not an array.
std::vector<const RValue*> Elements(const RValue& value, const char* name)
{
    std::vector<const RValue*> out;
    const RValue* member = Member(value, name);
    RefDynamicArrayOfRValue* array = member != nullptr ? RValue_GetArray(member) : nullptr;
    // The null test is part of the loop condition, so an absent member and a non-array member both
    // end the loop before Array_Length is called.
    for (int32_t i = 0; array != nullptr && i < Array_Length(array); ++i)
        out.push_back(Array_ElementAt(array, i));
    return out;
}

// An element that is not a string keeps its place as a marker text, so the result still has the
// array's length and order when it is compared as a whole.
std::vector<std::string> Texts(const RValue& value, const char* name)
{
    std::vector<std::string> out;
    for (const RValue* element : Elements(value, name))
        out.push_back(RValue_Kind(element) == kRValueString ? RValue_StringText(element) : "<not a string>");
    return out;
}

// Member names come from the user-variable name list.
class GraphicsInfoBuilderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The tables come first, because the name services installed last work on the names kept
        // in them.
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
    }
    void TearDown() override
    {
        // The name services are detached before the tables go, so no lookup can reach freed
        // tables.
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
    }
    // Build runs one builder on a fresh struct, without sprite_get_info around it; the view's type
    // picks the overload.
    RValue Build(const SkeletonInfoView& view)
    {
        ZkObjectBase* info = GraphicsInfo_NewStruct();
        // The builder allocates arrays and nested structs while only this local refers to the new
        // struct, so it is rooted for the length of the build. The root ends with the function, so
        // the returned value is not held by it.
        GCRootScope root(info);
        GraphicsInfo_AddSkeletonMembers(view, info);
        return GraphicsInfo_ObjectValue(info);
    }
    RValue Build(const SequenceInfoView& view)
    {
        ZkObjectBase* info = GraphicsInfo_NewStruct();
        GCRootScope root(info);
        GraphicsInfo_AddSequenceMembers(view, info);
        return GraphicsInfo_ObjectValue(info);
    }
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- Skeletons --------------------------------------------------------------------------

// Two atlas pages, two animations, no skins; a root bone and its child; a
// slot on the child with a dark colour, and a slot without a bone or a dark
// colour.
struct HandMadeSkeleton
{
    // View hands out these member arrays, so the object must outlive the use of the view; the
    // tests and SkeletonHook keep it as a local until the build is done.
    const int32_t pages[2] = {5, 9};
    const char* const animations[2] = {"walk", "jump"};
    // The columns are name, parent, index, length, x, y, rotation, the two scales, the two shears
    // and the transform mode. The arm's numbers differ from each other, except that scale_x and
    // transform_mode are both 2, so most swapped columns would show up in the test.
    const SkeletonBoneView bones[2] = {
        {"root", nullptr, 0, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0},
        {"arm", "root", 1, 12.5f, 3.0f, -4.0f, 90.0f, 2.0f, 0.5f, 10.0f, -10.0f, 2},
    };
    // The columns are name, index, bone, attachment, setup colour, blend mode, the dark colour
    // flag and the dark colour. The second slot has its flag off but still carries 9.0 in each
    // dark channel, so a builder that ignored the flag would add members.
    const SkeletonSlotView slots[2] = {
        {"hand", 0, "arm", "glove", {1.0f, 0.5f, 0.25f, 0.75f}, 1, true, {0.125f, 0.25f, 0.5f, 1.0f}},
        {"shadow", 1, nullptr, nullptr, {0.0f, 0.0f, 0.0f, 0.5f}, 3, false, {9.0f, 9.0f, 9.0f, 9.0f}},
    };
    // Passing false changes only the loaded flag: the animations, bones and slots stay filled in,
    // so a test can show that the flag alone suppresses them. The empty braces are the skin list.
    SkeletonInfoView View(bool loaded = true) const { return {pages, true, loaded, animations, {}, bones, slots}; }
};

// Follows each field of the hand-made view to its member name, using the second bone and the first
// slot because they have a parent, a bone, an attachment and a dark colour.
TEST_F(GraphicsInfoBuilderTest, ALoadedSkeletonGivesItsAtlasNamesBonesAndSlots)
{
    const HandMadeSkeleton skeleton;
    const RValue info = Build(skeleton.View());
    EXPECT_EQ(MemberReal(info, "num_atlas"), 2);
    std::vector<double> pages;
    for (const RValue* page : Elements(info, "atlas_textures"))
        pages.push_back(RealOf(*page));
    EXPECT_EQ(pages, (std::vector<double>{5, 9}));
    ASSERT_NE(Member(info, "premultiplied"), nullptr);
    // The kind is checked because a real 1 would be a different result for a script than a
    // boolean. The assertion above keeps RValue_Kind from being given a null pointer.
    EXPECT_EQ(RValue_Kind(Member(info, "premultiplied")), uint32_t(kRValueBool));
    EXPECT_EQ(Texts(info, "animation_names"), (std::vector<std::string>{"walk", "jump"}));

    const std::vector<const RValue*> bones = Elements(info, "bones");
    // A fatal check, since the lines below index the vector and a shorter one would be read out of
    // bounds.
    ASSERT_EQ(bones.size(), 2u);
    EXPECT_EQ(MemberText(*bones[1], "parent"), "root");
    EXPECT_EQ(MemberText(*bones[1], "name"), "arm");
    // Each value is an exact binary fraction, such as 12.5 or 0.5, so the float in the view
    // converts to double without loss and can be compared with plain equality.
    const std::pair<const char*, double> arm[] = {
        {"index", 1},   {"length", 12.5}, {"x", 3},        {"y", -4},        {"rotation", 90},
        {"scale_x", 2}, {"scale_y", 0.5}, {"shear_x", 10}, {"shear_y", -10}, {"transform_mode", 2},
    };
    for (const auto& [name, value] : arm)
        EXPECT_EQ(MemberReal(*bones[1], name), value) << name;

    const std::vector<const RValue*> slots = Elements(info, "slots");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(MemberText(*slots[0], "name"), "hand");
    EXPECT_EQ(MemberText(*slots[0], "bone"), "arm");
    EXPECT_EQ(MemberText(*slots[0], "attachment"), "glove");
    const std::pair<const char*, double> hand[] = {
        {"index", 0},      {"red", 1},          {"green", 0.5},       {"blue", 0.25},     {"alpha", 0.75},
        {"blend_mode", 1}, {"dark_red", 0.125}, {"dark_green", 0.25}, {"dark_blue", 0.5}, {"dark_alpha", 1},
    };
    for (const auto& [name, value] : hand)
        EXPECT_EQ(MemberReal(*slots[0], name), value) << name;
    EXPECT_EQ(MemberText(*slots[1], "attachment"), "") << "a slot without a setup attachment";
}

// A null pointer in the view has three outcomes, depending on the field: a bone's parent becomes
// undefined, a slot's bone becomes the text "(none)", and a slot's attachment becomes an empty
// string. Scripts can tell them apart, so they must not be unified.
TEST_F(GraphicsInfoBuilderTest, TheRootHasAnUndefinedParentAndABonelessSlotReportsNone)
{
    const HandMadeSkeleton skeleton;
    const RValue info = Build(skeleton.View());
    const std::vector<const RValue*> bones = Elements(info, "bones");
    ASSERT_EQ(bones.size(), 2u);
    ASSERT_NE(Member(*bones[0], "parent"), nullptr) << "the member exists";
    EXPECT_EQ(RValue_Kind(Member(*bones[0], "parent")), uint32_t(kRValueUndefined));
    const std::vector<const RValue*> slots = Elements(info, "slots");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(MemberText(*slots[1], "bone"), "(none)");
}

// The test needs both slots: "hand" shows that the four members appear with the flag set, and
// "shadow" that they are left out altogether, not set to zero, when it is clear.
TEST_F(GraphicsInfoBuilderTest, DarkColourMembersComeOnlyWithADarkColour)
{
    const HandMadeSkeleton skeleton;
    const RValue info = Build(skeleton.View());
    const std::vector<const RValue*> slots = Elements(info, "slots");
    ASSERT_EQ(slots.size(), 2u);
    for (const char* name : {"dark_red", "dark_green", "dark_blue", "dark_alpha"})
    {
        EXPECT_NE(Member(*slots[0], name), nullptr) << name;
        EXPECT_EQ(Member(*slots[1], name), nullptr) << name;
    }
    EXPECT_EQ(MemberReal(*slots[1], "alpha"), 0.5) << "the setup colour is always there";
}

TEST_F(GraphicsInfoBuilderTest, ListsWithoutElementsAreTheNumberZero)
{
    // The third value marks the skeleton as loaded, so all five list members must be present
    // although each list is empty.
    const SkeletonInfoView empty = {{}, false, true, {}, {}, {}, {}};
    const RValue info = Build(empty);
    EXPECT_EQ(MemberReal(info, "num_atlas"), 0);
    for (const char* name : {"atlas_textures", "animation_names", "skin_names", "bones", "slots"})
    {
        ASSERT_NE(Member(info, name), nullptr) << name;
        // The kind matters as much as the value: an empty list is a real 0 here, not an array of
        // length 0, so a script has to test for it before indexing.
        EXPECT_EQ(RValue_Kind(Member(info, name)), uint32_t(kRValueReal)) << name;
        EXPECT_EQ(MemberReal(info, name), 0) << name;
    }
}

// The view still holds two animations, two bones and two slots, so their absence comes from the
// loaded flag and not from empty lists. The atlas count and the premultiplied flag do not depend
// on it.
TEST_F(GraphicsInfoBuilderTest, SkeletonDataWithoutALoadedSkeletonGivesOnlyTheAtlasMembers)
{
    const HandMadeSkeleton skeleton;
    const RValue info = Build(skeleton.View(false));
    EXPECT_EQ(MemberReal(info, "num_atlas"), 2);
    EXPECT_NE(Member(info, "premultiplied"), nullptr);
    for (const char* name : {"animation_names", "skin_names", "bones", "slots"})
        EXPECT_EQ(Member(info, name), nullptr) << name;
}

// ---- Sequences --------------------------------------------------------------------------

// Keyframes in track order; the ones without channel data carry values that
// would show if they were read.
struct HandMadeSequence
{
    // Two messages on one keyframe: they must become two entries that share the frame 2.
    const char* const first[2] = {"open", "shake"};
    const char* const unread[1] = {"never"};
    const char* const last[1] = {"close"};
    // Each row is the frame, whether the key has channel data, and its messages. With the middle
    // key skipped, 2 + 1 = 3 entries remain, and a "never" among them would give away that the key
    // was read.
    const SequenceMessageKeyView messageKeys[3] = {
        {2.0f, true, first},
        {3.0f, false, unread},
        {7.5f, true, last},
    };
    // Each row is the frame, whether the key has channel data, and the image index. The 99 belongs
    // to the key that must be skipped, so two entries remain.
    const SequenceFrameKeyView frameKeys[3] = {
        {0.0f, true, 3},
        {1.0f, false, 99},
        {4.0f, true, 1},
    };
    // Each flag says whether the track exists and is separate from its keys, which lets a test
    // pass filled keys with the flag off.
    SequenceInfoView View() const { return {true, messageKeys, true, frameKeys}; }
};

// The message list is flat: the keys at 2 and 7.5 give (2, "open"), (2, "shake") and (7.5,
// "close"), with the frame repeated for each message of a key.
TEST_F(GraphicsInfoBuilderTest, MessagesFollowTheKeyframesAndSkipThoseWithoutChannelData)
{
    const HandMadeSequence sequence;
    const RValue info = Build(sequence.View());
    const std::vector<const RValue*> messages = Elements(info, "messages");
    ASSERT_EQ(messages.size(), 3u);
    const std::pair<double, const char*> expected[] = {{2.0, "open"}, {2.0, "shake"}, {7.5, "close"}};
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(MemberReal(*messages[i], "frame"), expected[i].first) << i;
        EXPECT_EQ(MemberText(*messages[i], "message"), expected[i].second) << i;
    }
}

TEST_F(GraphicsInfoBuilderTest, FrameInfoHasOneStructPerKeyframeWithChannelData)
{
    const HandMadeSequence sequence;
    const RValue info = Build(sequence.View());
    const std::vector<const RValue*> frames = Elements(info, "frame_info");
    // Three keys went in and the one at frame 1 has no channel data, so the entries are those of
    // frames 0 and 4.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(MemberReal(*frames[0], "frame"), 0);
    EXPECT_EQ(MemberReal(*frames[0], "image_index"), 3);
    EXPECT_EQ(MemberReal(*frames[1], "frame"), 4);
    EXPECT_EQ(MemberReal(*frames[1], "image_index"), 1);
}

TEST_F(GraphicsInfoBuilderTest, EmptyTracksGiveZeroAndMissingTracksNoMember)
{
    // This key has channel data but no messages. It adds no entry, so the list ends up empty and
    // the member is the number 0, just as for a frames track without keys.
    const SequenceMessageKeyView silent[1] = {{1.0f, true, {}}};
    const RValue empty = Build(SequenceInfoView{true, silent, true, {}});
    EXPECT_EQ(RValue_Kind(Member(empty, "messages")), uint32_t(kRValueReal));
    EXPECT_EQ(MemberReal(empty, "messages"), 0);
    EXPECT_EQ(MemberReal(empty, "frame_info"), 0);

    const HandMadeSequence sequence;
    // The keys are filled in while both flags are false, so a builder that looked at the keys
    // instead of the flags would add the members and fail here.
    const RValue none = Build(SequenceInfoView{false, sequence.messageKeys, false, sequence.frameKeys});
    EXPECT_EQ(Member(none, "messages"), nullptr);
    EXPECT_EQ(Member(none, "frame_info"), nullptr);
}

// ---- Through sprite_get_info ------------------------------------------------------------

constexpr float kHookSpeed = 30.0f;
// Neither this 1 nor the speed of 30 can be confused with the -1 that a sprite without a sequence
// reports, so finding them in the struct shows that PlaybackHook supplied them.
constexpr int32_t kHookSpeedType = 1;

// What the installed hooks were handed.
CSprite* g_skeletonSprite = nullptr;
CSequence* g_playbackSequence = nullptr;
// Kept apart from g_playbackSequence so that the test can tell that both sequence hooks ran and
// got the same pointer.
CSequence* g_membersSequence = nullptr;

// The hooks are plain functions without a context argument, so what they were handed is left in
// globals, which the fixture's SetUp clears for each test.
void SkeletonHook(CSprite* sprite, ZkObjectBase* info)
{
    g_skeletonSprite = sprite;
    const HandMadeSkeleton skeleton;
    GraphicsInfo_AddSkeletonMembers(skeleton.View(), info);
}

// It stores the pointer without reading through it, because the test passes the address of a
// single byte and not a real CSequence.
bool PlaybackHook(CSequence* sequence, float* speed, int32_t* speedType)
{
    g_playbackSequence = sequence;
    *speed = kHookSpeed;
    *speedType = kHookSpeedType;
    return true;
}

void SequenceHook(CSequence* sequence, ZkObjectBase* info)
{
    g_membersSequence = sequence;
    const HandMadeSequence view;
    GraphicsInfo_AddSequenceMembers(view.View(), info);
}

// A skeleton sprite, with the wiring's services. The skeleton is an empty
// resource of the fixture's (no atlas, no data) and the sequence a test
// gives it once its own sequence hooks are in is a stand-in address that
// only hooks read; the fixture clears both before the sprite is freed. The wiring's sequence hooks read real sequences
// (GraphicsInfoSequenceTest.cpp).
class GraphicsInfoHookTest : public GraphicsInfoBuilderTest
{
  protected:
    void SetUp() override
    {
        // The base comes first: the member names need its variable tables before any info struct
        // is filled.
        GraphicsInfoBuilderTest::SetUp();
        Builtin_FreeAll();
        GraphicsTexture_RegisterBuiltins();
        // Taken before the wiring installs its own hooks, so TearDown restores what was there
        // before this test.
        m_saved = GraphicsInfo_Services();
        Wire_GraphicsInfoServices();
        m_sprite = Sprite_AddEmpty();
        CSprite* sprite = Sprite_Get(m_sprite);
        sprite->spriteType = kSpriteTypeSkeleton;
        sprite->width = 40;
        // The sprite points at a member of the fixture, so this pointer has to be cleared again
        // before the sprites are deleted.
        sprite->skeleton = &m_emptySkeleton;
        g_skeletonSprite = nullptr;
        g_playbackSequence = nullptr;
        g_membersSequence = nullptr;
    }
    void TearDown() override
    {
        if (CSprite* sprite = Sprite_Get(m_sprite))
        {
            // Neither pointer leads to something the sprite may free: one is a member of this
            // fixture and the other the address of a byte in it.
            sprite->skeleton = nullptr;
            sprite->sequence = nullptr;
        }
        Sprite_DeleteAll();
        GraphicsInfo_SetServices(&m_saved);
        Builtin_FreeAll();
        // Last, in reverse order of SetUp, so that the name tables outlive the sprites and
        // built-ins being removed.
        GraphicsInfoBuilderTest::TearDown();
    }
    RValue Info() { return GameCall("sprite_get_info", Args{R(m_sprite)}); }

    GraphicsInfoServices m_saved = {};
    int32_t m_sprite = -1;
    CSkeletonResource m_emptySkeleton;
    // Its address is cast to CSequence*, hence the alignment. Only code that passes the pointer
    // along may see it.
    alignas(8) unsigned char m_sequenceStandIn = 0;
};

// Runs the wiring's hooks as they are. Type 2 is what a skeleton sprite reports, and both playback
// members are -1 because no sequence is set.
TEST_F(GraphicsInfoHookTest, ASkeletonSpriteWithoutDataOrSequenceGetsTheCommonAndAtlasMembers)
{
    const RValue info = Info();
    ASSERT_NE(ObjectOf(info), nullptr);
    EXPECT_EQ(MemberReal(info, "type"), 2);
    EXPECT_EQ(MemberReal(info, "width"), 40);
    EXPECT_EQ(MemberReal(info, "frame_speed"), -1);
    EXPECT_EQ(MemberReal(info, "frame_type"), -1);
    ASSERT_NE(Member(info, "nineslice"), nullptr);
    EXPECT_EQ(RValue_Kind(Member(info, "nineslice")), uint32_t(kRValueUndefined));
    // The wiring's skeleton hook: an empty resource has no atlas pages and no
    // loaded data.
    EXPECT_EQ(MemberReal(info, "num_atlas"), 0);
    // The number 0 again stands for an empty list, here reached through sprite_get_info instead of
    // a hand-made view.
    EXPECT_EQ(MemberReal(info, "atlas_textures"), 0);
    ASSERT_NE(Member(info, "premultiplied"), nullptr);
    for (const char* absent : {"frames", "animation_names", "skin_names", "bones", "slots", "messages", "frame_info"})
        EXPECT_EQ(Member(info, absent), nullptr) << absent;
}

TEST_F(GraphicsInfoHookTest, InstalledHooksReachTheBuildersAndKeepTheOtherHooks)
{
    // Copy, change three fields, put back: starting from the current services keeps the nine-slice
    // hook, which a struct built from scratch would drop.
    GraphicsInfoServices services = GraphicsInfo_Services();
    services.addSkeletonMembers = SkeletonHook;
    services.sequencePlayback = PlaybackHook;
    services.addSequenceMembers = SequenceHook;
    GraphicsInfo_SetServices(&services);
    EXPECT_EQ(GraphicsInfo_Services().nineSliceObject, NineSlice_InfoObject) << "the wiring's nine-slice hook stays";
    // Set only once the test's own hooks are in, because the wiring's would read this address as a
    // real sequence.
    Sprite_Get(m_sprite)->sequence = reinterpret_cast<CSequence*>(&m_sequenceStandIn);

    const RValue info = Info();
    EXPECT_EQ(g_skeletonSprite, Sprite_Get(m_sprite));
    EXPECT_EQ(g_playbackSequence, Sprite_Get(m_sprite)->sequence);
    EXPECT_EQ(g_membersSequence, Sprite_Get(m_sprite)->sequence);
    EXPECT_EQ(MemberReal(info, "frame_speed"), kHookSpeed);
    EXPECT_EQ(MemberReal(info, "frame_type"), kHookSpeedType);
    EXPECT_EQ(MemberReal(info, "num_atlas"), 2);
    EXPECT_EQ(Elements(info, "bones").size(), 2u);
    EXPECT_EQ(Elements(info, "messages").size(), 3u);
    EXPECT_EQ(Elements(info, "frame_info").size(), 2u);
    // A skeleton sprite gets no frames member, even when a sequence supplies frame_info.
    EXPECT_EQ(Member(info, "frames"), nullptr);
}

// The sprite keeps its skeleton type and only the pointer is null, so the test shows that the type
// alone does not trigger the hook. SetUp cleared g_skeletonSprite, so null at the end means no
// call.
TEST_F(GraphicsInfoHookTest, TheSkeletonHookIsNotCalledWithoutSkeletonData)
{
    GraphicsInfoServices services = GraphicsInfo_Services();
    services.addSkeletonMembers = SkeletonHook;
    GraphicsInfo_SetServices(&services);
    Sprite_Get(m_sprite)->skeleton = nullptr;
    const RValue info = Info();
    EXPECT_EQ(g_skeletonSprite, nullptr);
    EXPECT_EQ(Member(info, "num_atlas"), nullptr);
}

} // namespace
