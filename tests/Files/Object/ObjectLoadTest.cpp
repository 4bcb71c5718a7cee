// OBJT: records, physics blocks by format, event tables, the internal object
// and the refusal of bad data.
#include "ObjectLoadFixture.h"

#include <functional>
#include <optional>

namespace
{

using objload::AddEvent;
using objload::Obj;
using objload::ObjectLoadTest;

// Gives each field a value that a skipped or misplaced read would not produce. With awake false,
// for example, a friction format must load 0, while a format without that part loads 1.
GameDataObject FullObject()
{
    GameDataObject object = Obj("obj_full");
    object.sprite = 7;
    object.visible = false;
    object.solid = true;
    object.depth = -20;
    object.persistent = true;
    object.mask = 3;
    object.physicsEnabled = true;
    object.sensor = true;
    object.shape = 2;
    object.density = 0.75f;
    object.restitution = 0.25f;
    object.group = -3;
    object.linearDamping = 0.3f;
    object.angularDamping = 0.4f;
    object.friction = 0.6f;
    object.awake = false;
    object.kinematic = true;
    // Three points become six consecutive floats in the loaded definition, x before y.
    object.points = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.5f, -6.0f}};
    AddEvent(object, kEventCreate, 0, "vls_Event_A");
    AddEvent(object, kEventStep, 2, "vls_Event_B");
    // Without a unit name the entry gets no code, which must still load as an event of the object.
    AddEvent(object, kEventOther, 10);
    return object;
}

// What the loader is expected to read for one format. When physics is false the test does not look
// at withFriction.
struct PhysicsCase
{
    uint8_t format;
    bool physics;      // the block is read
    bool withFriction; // friction, awake and kinematic are read
};

class ObjectFormatTest : public ObjectLoadTest, public ::testing::WithParamInterface<PhysicsCase>
{
};

TEST_P(ObjectFormatTest, RecordRoundTripsWithTheFormatsPhysicsLayout)
{
    const PhysicsCase c = GetParam();
    // Load passes the format both to the writer's header and to the loader, so the record is
    // written and read with the same layout.
    ASSERT_TRUE(Load({FullObject()}, c.format));

    const CObjectDefinition* d = Object_Get(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "obj_full");
    EXPECT_EQ(d->objectIndex, 0);
    EXPECT_EQ(d->spriteIndex, 7);
    // The mask keeps the visible, solid and persistent bits. Loading also sets other flags, such
    // as the one for propagated collision events, which would break a comparison of the whole
    // word.
    EXPECT_EQ(d->flags & 0x7u, kObjectDefFlagSolid | kObjectDefFlagPersistent); // not visible
    EXPECT_EQ(d->depth, -20);
    EXPECT_EQ(d->parentIndex, -1);
    EXPECT_EQ(d->parent, nullptr);
    EXPECT_EQ(d->maskIndex, 3);

    // The object was given physics values, but a format without the block must leave these fields
    // at zero and the points pointer null.
    if (!c.physics)
    {
        EXPECT_EQ(d->physicsEnabled, 0);
        EXPECT_EQ(d->physicsSensor, 0);
        EXPECT_EQ(d->physicsShape, 0);
        EXPECT_EQ(d->physicsDensity, 0.0f);
        EXPECT_EQ(d->physicsFriction, 0.0f);
        EXPECT_EQ(d->physicsAwake, 0);
        EXPECT_EQ(d->physicsPointCount, 0);
        EXPECT_EQ(d->physicsPoints, nullptr);
    }
    else
    {
        EXPECT_EQ(d->physicsEnabled, 1);
        EXPECT_EQ(d->physicsSensor, 1);
        EXPECT_EQ(d->physicsShape, 2);
        EXPECT_EQ(d->physicsDensity, 0.75f);
        EXPECT_EQ(d->physicsRestitution, 0.25f);
        EXPECT_EQ(d->physicsGroup, -3);
        EXPECT_EQ(d->physicsLinearDamping, 0.3f);
        EXPECT_EQ(d->physicsAngularDamping, 0.4f);
        // Formats with physics but without the friction part get fixed values instead: friction
        // 0.2, awake 1, kinematic 0. All three differ from what FullObject sets, so the source of
        // each value is visible.
        EXPECT_EQ(d->physicsFriction, c.withFriction ? 0.6f : 0.2f);
        EXPECT_EQ(d->physicsAwake, c.withFriction ? 0 : 1);
        EXPECT_EQ(d->physicsKinematic, c.withFriction ? 1 : 0);
        // Fatal on mismatch, because the loop below reads six floats through physicsPoints.
        ASSERT_EQ(d->physicsPointCount, 3);
        const float expected[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.5f, -6.0f};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(d->physicsPoints[i], expected[i]) << i;
    }

    // The event block follows the points (or offset 32) in every format.
    EXPECT_EQ(UnitOf(d->FindEvent(kEventCreate, 0)), "vls_Event_A");
    // These lookups also check the size of the physics block: if too few or too many bytes were
    // consumed, the event block would be read from the wrong offset.
    EXPECT_EQ(UnitOf(d->FindEvent(kEventStep, 2)), "vls_Event_B");
    // Has to stop the test on failure, since the next two lines dereference the handler.
    ASSERT_TRUE(d->HasEvent(kEventOther, 10));
    EXPECT_EQ(d->FindEvent(kEventOther, 10)->code, nullptr);
    EXPECT_EQ(d->FindEvent(kEventOther, 10)->ownerObjectIndex, 0);
    EXPECT_FALSE(d->HasEvent(kEventStep, 0));
    EXPECT_EQ(d->events.count, 3);
}

// Formats 5 and 6 lie on either side of the physics block's introduction, 8 and 9 on either side
// of the friction part's. A new layout change needs a case on both sides.
INSTANTIATE_TEST_SUITE_P(Formats, ObjectFormatTest,
                         ::testing::Values(PhysicsCase{5, false, false}, PhysicsCase{6, true, false},
                                           PhysicsCase{8, true, false}, PhysicsCase{9, true, true},
                                           PhysicsCase{17, true, true}),
                         [](const auto& info) { return "Format" + std::to_string(info.param.format); });

TEST_F(ObjectLoadTest, EmptySlotsStayEmptyAndTheInternalObjectIsAppended)
{
    ASSERT_TRUE(Load({Obj("obj_a"), std::nullopt, Obj("obj_c")}));

    // Two objects, one empty slot and the internal object: the count covers slots, not just
    // existing definitions.
    EXPECT_EQ(Object_Count(), 4);
    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));
    // An empty slot inside the table and an index beyond it give the same placeholder name, so the
    // name cannot tell them apart.
    EXPECT_STREQ(Object_Name(1), "<undefined>");
    EXPECT_STREQ(Object_Name(99), "<undefined>");
    // The internal object takes the first index after the slots of the chunk, here 3, and its name
    // is formed from that index.
    EXPECT_EQ(Object_InternalIndex(), 3);
    EXPECT_STREQ(Object_Name(3), "__ZkInternalObject__3");
    const CObjectDefinition* internal = Object_Get(3);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->events.count, 0);
    EXPECT_EQ(internal->parent, nullptr);
    EXPECT_EQ(internal->flags & 0x7u, kObjectDefFlagVisible);
    EXPECT_EQ(internal->spriteIndex, -1);
    EXPECT_EQ(internal->maskIndex, -1);

    // A later internal object (the object-creating built-in) goes after it.
    EXPECT_EQ(Object_AddInternal(), 4);
    EXPECT_STREQ(Object_Name(4), "__ZkInternalObject__4");
    EXPECT_EQ(Object_Count(), 5);
}

// In 0x80000005 bits 28 to 30 are clear, so bit 31 is stripped and sprite 5 remains. In 0xF0000005
// they are set, so the word is kept whole as a negative index.
TEST_F(ObjectLoadTest, SpriteWordBit31IsAMarkerOnlyWhenBits28To30AreClear)
{
    GameDataObject marked = Obj("obj_marked");
    marked.sprite = int32_t(0x80000005u);
    GameDataObject negative = Obj("obj_negative");
    negative.sprite = int32_t(0xF0000005u);
    ASSERT_TRUE(Load({marked, negative}));

    EXPECT_EQ(Object_Get(0)->spriteIndex, 5);
    EXPECT_EQ(Object_Get(1)->spriteIndex, int32_t(0xF0000005u));
    // The stripped bit is not lost: it can still be read from the marker after the load.
    EXPECT_EQ(Object_SpriteMarker() & 0x80000000u, 0x80000000u);
}

TEST_F(ObjectLoadTest, AnEventKeyGivenTwiceKeepsTheLaterHandler)
{
    GameDataObject object = Obj("obj_twice");
    AddEvent(object, kEventStep, 0, "vls_Event_A");
    AddEvent(object, kEventStep, 0, "vls_Event_B");
    ASSERT_TRUE(Load({object}));

    EXPECT_EQ(UnitOf(Object_Get(0)->FindEvent(kEventStep, 0)), "vls_Event_B");
    // The second entry replaces the first under the same key, so the table does not grow.
    EXPECT_EQ(Object_Get(0)->events.count, 1);
}

// The number is sign-extended into the 64-bit key, so -1 fills the upper half with ones and wipes
// out the type. Both entries therefore land on one key and the later one, from the keyboard list,
// stays.
TEST_F(ObjectLoadTest, NegativeEventNumbersShareOneKeyAcrossTypes)
{
    GameDataObject object = Obj("obj_signed");
    AddEvent(object, kEventAlarm, -1, "vls_Event_A");
    AddEvent(object, kEventKeyboard, -1, "vls_Event_B");
    ASSERT_TRUE(Load({object}));

    const CObjectDefinition* d = Object_Get(0);
    EXPECT_EQ(d->events.count, 1);
    EXPECT_EQ(d->FindEvent(kEventAlarm, -1), d->FindEvent(kEventKeyboard, -1));
    EXPECT_EQ(UnitOf(d->FindEvent(kEventAlarm, -1)), "vls_Event_B");
}

TEST_F(ObjectLoadTest, WithoutCodeTheHandlersHaveNoCodeUnits)
{
    // Undoes the installation made in SetUp, so the loader has no table in which to look up the
    // entry's code.
    CompiledCode_Install(nullptr);
    GameDataObject object = Obj("obj_plain");
    AddEvent(object, kEventCreate, 0, "vls_Event_A");
    ASSERT_TRUE(Load({object}));

    const CEventHandler* handler = Object_Get(0)->FindEvent(kEventCreate, 0);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->code, nullptr);
}

// ---- Bad data ---------------------------------------------------------------------------

class ObjectCorruptTest;

// One way to damage a good image. The function receives the running fixture, because the image
// exists only once the test has built it.
struct CorruptCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Damages the image built from CorruptBase.
    std::function<void(ObjectCorruptTest*)> damage;
};

// Object 0 has one Create event; object 1 has none.
GameDataObjects CorruptBase()
{
    GameDataObject first = Obj("obj_first");
    // The point moves the event block by 8 bytes; kFirstEventBlockAt depends on there being
    // exactly one.
    first.points = {{1.0f, 1.0f}};
    AddEvent(first, kEventCreate, 0, "vls_Event_A");
    return {first, Obj("obj_second")};
}

// Offsets inside a format-17 record.
constexpr uint32_t kPointCountAt = 64;
// The fixed part takes 80 bytes and each point two floats, 8 bytes. With two points in CorruptBase
// this would have to be 80 + 16.
constexpr uint32_t kFirstEventBlockAt = 80 + 8; // one point

// The damage functions are lambdas outside the class, so the protected helpers they need are made
// public here.
class ObjectCorruptTest : public ObjectLoadTest, public ::testing::WithParamInterface<CorruptCase>
{
  public:
    using ObjectLoadTest::PutWord;
    using ObjectLoadTest::RecordOffset;
    using ObjectLoadTest::Word;
    uint32_t Objt() const { return m_objt; }
    uint32_t ImageSize() const { return uint32_t(m_image.size()); }
};

TEST_P(ObjectCorruptTest, LoadFailsCleanly)
{
    // The undamaged image has to load first; otherwise a later failure would prove nothing about
    // the damage.
    ASSERT_TRUE(Load(CorruptBase()));
    // Clears the result of the good load, so that the damaged load is judged on its own.
    Object_ResetTable();
    GetParam().damage(this);
    EXPECT_FALSE(LoadImage());
}

// From Objt(), the object count is at +8 and the record offsets start at +12. An event block holds
// a type count and then list offsets; a list holds an entry count and then entry offsets. The
// parent index is at +24 of a record.
const CorruptCase kCorruptCases[] = {
    {"CountPastTheChunk", [](ObjectCorruptTest* c) { c->PutWord(c->Objt() + 8, 0x10000000u); }},
    {"RecordOffsetPastTheImage", [](ObjectCorruptTest* c) { c->PutWord(c->Objt() + 8 + 4, c->ImageSize() - 8); }},
    {"NameOffsetPastTheImage", [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(0), c->ImageSize() + 100); }},
    {"NegativePointCount", [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(0) + kPointCountAt, 0xFFFFFFFFu); }},
    {"PointCountPastTheImage",
     [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(0) + kPointCountAt, 0x20000000u); }},
    {"TypeCountPastTheImage",
     [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(0) + kFirstEventBlockAt, 0x40000000u); }},
    {"TypeOffsetOfZero", [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(0) + kFirstEventBlockAt + 4, 0); }},
    {"EntryOffsetOfZero",
     [](ObjectCorruptTest* c)
     {
         const uint32_t list = c->Word(c->RecordOffset(0) + kFirstEventBlockAt + 4);
         c->PutWord(list + 4, 0);
     }},
    {"EntryPastTheImage",
     [](ObjectCorruptTest* c)
     {
         const uint32_t list = c->Word(c->RecordOffset(0) + kFirstEventBlockAt + 4);
         // The entry begins inside the image but has only 4 bytes left, while its code id is at
         // +4. Checking just the start offset would let this through.
         c->PutWord(list + 4, c->ImageSize() - 4);
     }},
    {"ParentsFormALoop",
     [](ObjectCorruptTest* c)
     {
         c->PutWord(c->RecordOffset(0) + 24, 1);
         c->PutWord(c->RecordOffset(1) + 24, 0);
     }},
    {"ObjectIsItsOwnParent", [](ObjectCorruptTest* c) { c->PutWord(c->RecordOffset(1) + 24, 1); }},
#ifndef NDEBUG
    {"CodeIdOutsideTheCompiledTable",
     [](ObjectCorruptTest* c)
     {
         const uint32_t list = c->Word(c->RecordOffset(0) + kFirstEventBlockAt + 4);
         // Valid ids run from 0 to 3, so kUnitCount is the first one outside. The case exists only
         // in builds with assertions enabled.
         c->PutWord(c->Word(list + 4) + 4, objload::kUnitCount);
     }},
#endif
};

INSTANTIATE_TEST_SUITE_P(BadData, ObjectCorruptTest, ::testing::ValuesIn(kCorruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObjectLoadTest, EveryCutOfTheChunkIsReadSafely)
{
    ASSERT_TRUE(Load(CorruptBase()));
    const uint32_t full = Word(m_objt + 4);
    for (uint32_t length = 0; length < full; ++length)
    {
        // The offset table ends at byte 12; records are read by file offset.
        const bool loaded = LoadImageCut(kGameDataWriterFormatVersion, length);
        // The count takes 4 bytes and the two record offsets 8. From 12 on the result is
        // deliberately left unchecked.
        if (length < 12)
        {
            EXPECT_FALSE(loaded) << length;
        }
    }
    // The failed and partial loads before this must not spoil a later full one: two objects plus
    // the internal one.
    EXPECT_TRUE(LoadImage());
    EXPECT_EQ(Object_Count(), 3);
}

TEST_F(ObjectLoadTest, AnyWordOfTheChunkSetToAllOnesIsReadSafely)
{
    ASSERT_TRUE(Load(CorruptBase()));
    // Restored in each round, so that just one word is wrong at a time.
    const std::vector<uint8_t> original = m_image;
    const uint32_t data = m_objt + kGameDataChunkHead;
    // The length is read again from the image in each round. That works because damage starts
    // behind the chunk head and never touches the length word.
    for (uint32_t at = data; at + 4 <= data + Word(m_objt + 4); at += 4)
    {
        m_image = original;
        PutWord(at, 0xFFFFFFFFu);
        LoadImage(); // success or a clean failure; the sanitizers watch the reads
        // Runs on whatever the load left behind, even after a failure, so the list builder must
        // cope with a partly filled table.
        Object_BuildEventLists();
        Object_ResetTable();
    }
}

TEST_F(ObjectLoadTest, ALoadWithoutTheResetStartsFromAnEmptyTable)
{
    ASSERT_TRUE(Load({Obj("obj_a"), Obj("obj_b")}));
    ASSERT_TRUE(LoadImage());
    EXPECT_EQ(Object_Count(), 3);
    EXPECT_EQ(Object_Find("obj_a"), 0);
    int32_t definitions = 0;
    // Looks beyond the expected three slots, since definitions left over from the first load, such
    // as a second internal object, would show up there.
    for (int32_t i = 0; i < 10; ++i)
        definitions += Object_Exists(i) ? 1 : 0;
    EXPECT_EQ(definitions, 3);
}

TEST_F(ObjectLoadTest, AParentLoopLeavesNoLinkedLoopBehind)
{
    GameDataObject a = Obj("obj_a", 1);
    GameDataObject b = Obj("obj_b", 0);
    EXPECT_FALSE(Load({a, b}));
    // A refused load still leaves the definitions in the table; only their parent links must be
    // gone.
    ASSERT_NE(Object_Get(0), nullptr);
    EXPECT_EQ(Object_Get(0)->parent, nullptr);
    EXPECT_EQ(Object_Get(1)->parent, nullptr);
    // Index 5 names neither object, so a walk up a linked loop would never meet it and never end.
    EXPECT_FALSE(Object_IsDescendant(Object_Get(0), 5));
}

} // namespace
