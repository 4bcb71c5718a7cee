/*
 * Exercises how objects store, share and release their members. A member name maps to an id and
 * the id to a value cell; a read falls back to the prototype's cell and creates an own cell only
 * if there is none, while a write first copies the prototype's cell into the object. Cells come
 * from a shared pool and go back to it either at once or through a release collector that
 * GC_ProcessBackgroundResults empties later. The pool's counts are global, so the tests compare
 * them with a count taken just before the step under test.
 */
#include "ObjectTestSupport.h"

#include "Files/Code/RuntimeError.h"

using namespace objtest;

namespace
{

using MembersTest = ObjectTest;

// The member map can be absent, for instance after a full release, and that counts as no members.
int32_t OwnCount(const ZkObjectBase* object)
{
    return object->members != nullptr ? object->members->count : 0;
}

// The value must hold a string with a record, as pString is followed without checking the kind.
int32_t RefCount(const RValue* value)
{
    return value->pString->m_RefCount.load();
}

TEST_F(MembersTest, ReadOfAPrototypeMemberCreatesNothing)
{
    ZkObjectBase* prototype = NewStruct();
    prototype->SetMemberReal("speed", 4.0, kMemberWritable);
    ZkObjectBase* object = NewStruct();
    object->prototype = prototype;

    RValue* value = object->GetMemberForRead(FindId("speed"));
    // The read returns the prototype's own cell, not a copy, so writing through this pointer would
    // change the member for each object that shares the prototype. Code that means to write has to
    // use GetMemberForWrite.
    EXPECT_EQ(value, prototype->FindMember(FindId("speed")));
    EXPECT_DOUBLE_EQ(value->val, 4.0);
    EXPECT_EQ(OwnCount(object), 0);
}

TEST_F(MembersTest, ReadOfAMissingMemberCreatesACellOfTheDefaultKind)
{
    struct Case
    {
        uint32_t defaultKind;
    } cases[] = {{kRValueUnset}, {kRValueUndefined}};
    for (const Case& c : cases)
    {
        ZkObjectBase* object = ZkObjectBase_Alloc(0, c.defaultKind, kObjectKindStruct, false);
        // FindOrAddId registers the name, which no setter has done here; after that FindId is
        // enough.
        RValue* value = object->GetMemberForRead(FindOrAddId("missing"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(RValue_Kind(value), c.defaultKind);
        EXPECT_EQ(value->flags, 0u);
        // A plain read of a missing member therefore grows the object by one cell, of the kind
        // chosen when the object was allocated.
        EXPECT_EQ(OwnCount(object), 1);
        // The same cell on the next read: its address is stable.
        EXPECT_EQ(object->GetMemberForRead(FindId("missing")), value);
    }
}

TEST_F(MembersTest, WriteShadowsThePrototypeMember)
{
    ZkObjectBase* prototype = NewStruct();
    prototype->SetMemberString("label", "base", kMemberEnumerable | kMemberWritable);
    RValue* original = prototype->FindMember(FindId("label"));
    const int32_t refsBefore = RefCount(original);
    ZkObjectBase* object = NewStruct();
    object->prototype = prototype;

    RValue* own = object->GetMemberForWrite(FindId("label"));
    ASSERT_NE(own, original);
    EXPECT_EQ(RValue_Kind(own), kRValueString);
    EXPECT_STREQ(RValue_StringText(own), "base");
    EXPECT_EQ(own->flags, kMemberEnumerable | kMemberWritable);
    // The shadow copy shares the string record and adds one reference instead of duplicating the
    // text.
    EXPECT_EQ(RefCount(original), refsBefore + 1);

    // Setting the own cell replaces its string reference and leaves the shared record as it was,
    // so the prototype still reads "base".
    RValue_SetString(own, "mine");
    EXPECT_STREQ(RValue_StringText(original), "base");
    EXPECT_EQ(object->GetMemberForRead(FindId("label")), own);
    EXPECT_EQ(object->GetMemberForWrite(FindId("label")), own);
}

TEST_F(MembersTest, ShadowCopyOfAnObjectIsAnnouncedWithTheObjectAsParent)
{
    // Only this object is allocated in generation 4; the setting goes back to 0 at once so that
    // the prototype and the child are young.
    GC_SetAllocGeneration(4);
    ZkObjectBase* object = NewStruct();
    GC_SetAllocGeneration(0);
    ZkObjectBase* prototype = NewStruct();
    ZkObjectBase* child = NewStruct();
    Link(prototype, "child", child);
    object->prototype = prototype;
    // Linking the child to the young prototype must not have recorded it already, or the check
    // after the write would prove nothing.
    ASSERT_FALSE(GCGeneration_FindRoot(GC_Generation(0), child));

    // The copy puts a reference to a young child into an old object. Both are recorded, the child
    // in generation 0 and the object in generation 1, so that collecting a young generation still
    // takes this reference into account.
    object->GetMemberForWrite(FindId("child"));
    EXPECT_TRUE(GCGeneration_FindRoot(GC_Generation(0), child));
    EXPECT_TRUE(GCGeneration_FindRoot(GC_Generation(1), object));
}

// Returns the slot of whichever object it is called for, which lets the test tell the object from
// its prototype, as they occupy different slots.
void ReadCounter(ZkObjectBase* self, RValue* out, int64_t)
{
    *out = RValue_MakeReal(double(self->slotIndex));
}

TEST_F(MembersTest, PropertyMemberReadsAsItsGettersResult)
{
    const ObjectPropertyRow rows[] = {{"counter", &ReadCounter, nullptr}};
    ZkObjectBase* cache = nullptr;
    ZkObjectBase* object = NewStruct();
    object->InitClass(&cache, "Counter", "[[Counter]]", rows, 1);
    ASSERT_NE(cache, nullptr);
    // InitClass puts the property on the shared prototype, so the object itself gains no cell.
    EXPECT_EQ(OwnCount(object), 0);

    RValue* value = object->GetMemberForRead(FindId("counter"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(RValue_Kind(value), kRValueReal);
    // The getter ran for the object, not for the prototype that holds it.
    EXPECT_DOUBLE_EQ(value->val, double(object->slotIndex));
    Scratch_Reset();
}

TEST_F(MembersTest, InitClassSharesOnePrototypePerCache)
{
    // The container has to exist before InitClass runs, so that the test can see the new prototype
    // being rooted in it.
    g_pRootContainer = new GCObjectContainer();
    ZkObjectBase* cache = nullptr;
    ZkObjectBase* first = NewStruct();
    ZkObjectBase* second = NewStruct();
    first->InitClass(&cache, "Thing", "[[Thing]]", nullptr, 0);
    second->InitClass(&cache, "Thing", "[[Thing]]", nullptr, 0);

    ASSERT_NE(cache, nullptr);
    // The first call fills the cache and the second reuses it. Had the second built another
    // prototype, the cache would have changed and this comparison would fail.
    EXPECT_EQ(first->prototype, cache);
    EXPECT_EQ(second->prototype, cache);
    EXPECT_STREQ(first->className, "Thing");
    EXPECT_STREQ(cache->className, "[[Thing]]");
    EXPECT_NE(first->flags & kObjectFlagExtensible, 0u);
    EXPECT_TRUE(g_pRootContainer->Contains(cache));
    RValue* toString = cache->FindMember(FindId("toString"));
    ASSERT_NE(toString, nullptr);
    EXPECT_TRUE(RValue_IsFunctionObject(toString));
    // toString is configurable and writable but not enumerable.
    EXPECT_EQ(toString->flags, kMemberConfigurable | kMemberWritable);
}

TEST_F(MembersTest, HasMemberIsFalseForAnUnsetCell)
{
    ZkObjectBase* object = NewStruct();
    EXPECT_FALSE(object->HasMember("never"));
    object->GetMemberForRead(FindOrAddId("unsetOne")); // creates an unset cell
    EXPECT_FALSE(object->HasMember("unsetOne"));
    object->SetMemberInt("setOne", 3, 0);
    EXPECT_TRUE(object->HasMember("setOne"));
    // Looking up a name that has no id gives null, just as for a member the object lacks.
    EXPECT_EQ(object->FindMemberByName("notRegisteredAnywhere"), nullptr);
}

TEST_F(MembersTest, TypedSettersStoreKindPayloadAndFlags)
{
    ZkObjectBase* object = NewStruct();
    int pointee = 0;
    // Each member gets different flags from 1 to 7, so flags stored on the wrong cell show up in
    // the table below.
    object->SetMemberBool("b", true, 1);
    object->SetMemberInt("i", -7, 2);
    object->SetMemberReal("r", 2.5, 4);
    // 2^40 does not fit in 32 bits, so a setter that narrowed the value would be caught.
    object->SetMemberInt64("l", INT64_C(1) << 40, 3);
    object->SetMemberPointer("p", &pointee, 5);
    object->SetMemberNull("n", 6);
    object->SetMemberString("s", "text", 7);

    // The int setter stores a real, so -7 is read back through val; only the int64 setter keeps an
    // integer payload in v64.
    struct Case
    {
        const char* name;
        uint32_t kind;
        uint32_t flags;
    } cases[] = {
        {"b", kRValueBool, 1}, {"i", kRValueReal, 2}, {"r", kRValueReal, 4},   {"l", kRValueInt64, 3},
        {"p", kRValuePtr, 5},  {"n", kRValueNull, 6}, {"s", kRValueString, 7},
    };
    for (const Case& c : cases)
    {
        const RValue* value = object->FindMemberByName(c.name);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(RValue_Kind(value), c.kind) << c.name;
        EXPECT_EQ(value->flags, c.flags) << c.name;
    }
    EXPECT_DOUBLE_EQ(object->FindMemberByName("b")->val, 1.0);
    EXPECT_DOUBLE_EQ(object->FindMemberByName("i")->val, -7.0);
    EXPECT_EQ(object->FindMemberByName("l")->v64, INT64_C(1) << 40);
    EXPECT_EQ(object->FindMemberByName("p")->ptr, &pointee);
    EXPECT_STREQ(RValue_StringText(object->FindMemberByName("s")), "text");

    // Overwriting a string releases it.
    RValue held = RValue_MakeUndefined();
    // The second reference keeps the string record alive once the member lets go of it, so its
    // count can still be read: 2 with the member, 1 after the overwrite.
    RValue_CopyFresh(&held, object->FindMemberByName("s"));
    EXPECT_EQ(RefCount(&held), 2);
    object->SetMemberReal("s", 1.0, 0);
    EXPECT_EQ(RefCount(&held), 1);
    RValue_DropRef(&held);
}

TEST_F(MembersTest, SettersDoNothingOnANonExtensibleObject)
{
    ZkObjectBase* object = NewStruct();
    // NewStruct hands out extensible objects, so the bit has to be cleared by hand. From here on
    // the value setters return without an error and without creating a cell.
    object->flags &= ~kObjectFlagExtensible;
    object->SetMemberReal("frozen", 1.0, 0);
    RValue value = RValue_MakeReal(2.0);
    object->SetMemberValue("frozen", &value, 0);
    EXPECT_EQ(OwnCount(object), 0);
    // The property setter does not test the bit.
    EXPECT_NE(object->SetMemberProperty("prop", false, &ReadCounter, nullptr, 0), nullptr);
}

TEST_F(MembersTest, SetMemberValueTakesTheObjectAsTheBarrierParent)
{
    GC_SetAllocGeneration(4);
    ZkObjectBase* old = NewStruct();
    GC_SetAllocGeneration(0);
    ZkObjectBase* young = NewStruct();
    // The count must start at 0, so that a global root added by the setter would be noticed.
    ASSERT_EQ(GCRoot_Count(), 0);
    RValue value = ObjectValue(young);
    old->SetMemberValue("young", &value, kMemberWritable);

    // As the setter knows the parent, the reference is recorded per generation and not as a global
    // root: the young object in generation 0, the old one in generations 1 to 3, those below its
    // own generation 4.
    EXPECT_EQ(GCRoot_Count(), 0);
    EXPECT_EQ(old->FindMemberByName("young")->ptr, young);
    EXPECT_EQ(old->FindMemberByName("young")->flags, kMemberWritable);
    EXPECT_TRUE(GCGeneration_FindRoot(GC_Generation(0), young));
    for (int32_t g = 1; g <= 3; ++g)
        EXPECT_TRUE(GCGeneration_FindRoot(GC_Generation(g), old)) << g;
}

TEST_F(MembersTest, CopyMembersCopiesValuesAndFlags)
{
    ZkObjectBase* source = NewStruct();
    source->SetMemberString("s", "shared", kMemberEnumerable);
    source->SetMemberReal("r", 3.0, kMemberWritable);
    ZkObjectBase* destination = NewStruct();
    destination->SetMemberReal("old", 1.0, 0);

    ZkObjectBase::CopyMembers(destination, source);
    ASSERT_NE(destination->members, nullptr);
    // The copy replaces the destination's members instead of merging into them: "old" is gone,
    // which leaves 2 and not 3.
    EXPECT_EQ(destination->members->count, 2);
    const RValue* s = destination->FindMember(FindId("s"));
    ASSERT_NE(s, nullptr);
    // Each object has its own cell, while the string record behind both is shared with a count of
    // 2.
    EXPECT_NE(s, source->FindMember(FindId("s")));
    EXPECT_EQ(s->pString, source->FindMember(FindId("s"))->pString);
    EXPECT_EQ(RefCount(s), 2);
    EXPECT_EQ(s->flags, kMemberEnumerable);
    EXPECT_EQ(destination->FindMember(FindId("r"))->flags, kMemberWritable);
}

TEST_F(MembersTest, ReleaseWithoutCollectorRecyclesEveryCell)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberString("s", "gone", 0);
    object->SetMemberReal("r", 1.0, 0);
    // The prototype has no members, so the two cells expected back are the object's own, and the
    // release only has to clear this link.
    object->prototype = NewStruct();
    const int32_t freeBefore = CellPool_GlobalFreeCount();

    object->ReleaseMembers(false, nullptr);
    EXPECT_EQ(object->members, nullptr);
    EXPECT_EQ(object->prototype, nullptr);
    EXPECT_EQ(CellPool_GlobalFreeCount(), freeBefore + 2);
    // A released cell is the next one handed out.
    RValue* cell = CellPool_Pop();
    // A recycled cell comes back as undefined, without its former kind.
    EXPECT_EQ(RValue_Kind(cell), kRValueUndefined);
    // Returns the cell, so the pool is left as the release made it.
    CellPool_Push(cell, nullptr);
}

TEST_F(MembersTest, ReleaseKeepsASmallMapWhenAsked)
{
    ZkObjectBase* small = NewStruct();
    small->SetMemberReal("a", 1.0, 0);
    // The first argument asks to keep the map for reuse: it stays allocated but empty, and old ids
    // no longer find anything.
    small->ReleaseMembers(true, nullptr);
    ASSERT_NE(small->members, nullptr);
    EXPECT_EQ(small->members->count, 0);
    EXPECT_EQ(small->FindMember(FindId("a")), nullptr);

    ZkObjectBase* large = NewStruct();
    for (int i = 0; i < 20; ++i)
        large->SetMemberReal(("m" + std::to_string(i)).c_str(), i, 0);
    // Twenty members push the capacity past 8, and a map that large is freed even when the caller
    // asks to keep it.
    ASSERT_GT(large->members->capacity, 8);
    large->ReleaseMembers(true, nullptr);
    EXPECT_EQ(large->members, nullptr);
}

TEST_F(MembersTest, ReleaseIntoACollectorDefersStrings)
{
    ZkObjectBase* object = NewStruct();
    object->SetMemberString("s", "later", 0);
    object->SetMemberReal("r", 1.0, 0);
    RValue held = RValue_MakeUndefined();
    // This extra reference keeps the string record readable after the member has let go of it.
    RValue_CopyFresh(&held, object->FindMemberByName("s"));
    const int32_t freeBefore = CellPool_GlobalFreeCount();

    ReleaseCollector* collector = GC_GetReleaseCollector();
    object->ReleaseMembers(false, collector);
    ASSERT_EQ(collector->valueCount, 1);
    // The string cell is queued as a value whose reference still has to be dropped, while the real
    // needs no such work and its cell goes straight onto the collector's chain. Hence one value
    // and one cell.
    EXPECT_EQ(collector->marks[0], 1);
    EXPECT_EQ(RefCount(&held), 2); // not released yet
    EXPECT_EQ(collector->cellCount, 1);
    EXPECT_EQ(CellPool_GlobalFreeCount(), freeBefore); // counted when spliced

    // This step drops the queued string reference and hands both cells to the pool, which is why
    // the free count rises by 2 only now.
    GC_ProcessBackgroundResults();
    EXPECT_EQ(RefCount(&held), 1);
    EXPECT_EQ(CellPool_GlobalFreeCount(), freeBefore + 2);
    EXPECT_EQ(collector->valueCount, 0);
    EXPECT_EQ(collector->cellHead, nullptr);
    RValue_DropRef(&held);
}

TEST_F(MembersTest, CellPoolCountsFreeBytes)
{
    // Free cells are counted in two places, and each one stands for 16 bytes.
    EXPECT_EQ(GC_FreeCellBytes(), (uint64_t(CellPool_PoolFreeCount()) + uint64_t(CellPool_GlobalFreeCount())) * 16u);
    RValue* a = CellPool_NewCell();
    RValue* b = CellPool_NewCell();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    const int32_t globalBefore = CellPool_GlobalFreeCount();
    CellPool_Push(a, nullptr);
    CellPool_Push(b, nullptr);
    EXPECT_EQ(CellPool_GlobalFreeCount(), globalBefore + 2);
    // The free list is last in, first out: a and then b were pushed, so b comes back first.
    EXPECT_EQ(CellPool_Pop(), b);
    EXPECT_EQ(CellPool_Pop(), a);
    // Both cells go back before the pool is validated, so none is still held by the test.
    CellPool_Push(a, nullptr);
    CellPool_Push(b, nullptr);
    CellPool_Validate();
}

TEST_F(MembersTest, StructTextWritesTheSeparatorOfEveryPrototypeLevel)
{
    ZkObjectBase* prototype = NewStruct();
    ZkObjectBase* object = NewStruct();
    object->prototype = prototype;
    object->SetMemberReal("a", 1.0, 0);

    RValue result = RValue_MakeUndefined();
    Struct_DefaultToString(&result, object);
    // The empty prototype still adds its separator: "a : 1", then ", ", then nothing, then the
    // closing " }", which leaves two spaces before the brace.
    EXPECT_STREQ(RValue_StringText(&result), "{ a : 1,  }");

    ZkObjectBase* alone = NewStruct();
    alone->SetMemberReal("x", 2.0, 0);
    alone->SetMemberReal("y", 3.0, 0);
    Struct_DefaultToString(&result, alone);
    const std::string text = RValue_StringText(&result);
    // Members are written in the map's own order, which does not have to follow insertion, so both
    // orders are accepted.
    EXPECT_TRUE(text == "{ x : 2, y : 3 }" || text == "{ y : 3, x : 2 }") << text;
    RValue_DropRef(&result);
}

TEST_F(MembersTest, StructTextPrintsUndefinedAndRaisesNothingForIt)
{
    ZkObjectBase* object = NewStruct();
    RValue undefinedValue = RValue_MakeUndefined();
    object->SetMemberValue("u", &undefinedValue, 0);
    RValue result = RValue_MakeUndefined();
    Struct_DefaultToString(&result, object);
    EXPECT_STREQ(RValue_StringText(&result), "{ u : undefined }");
    RValue_DropRef(&result);
}

} // namespace
