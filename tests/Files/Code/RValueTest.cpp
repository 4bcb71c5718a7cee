/*
 * Exercises the RValue functions on small hand-built values, checking their layout, their kind
 * names and who has to release what. Ownership is watched from two sides: strings through the
 * reference count in their shared record, and owned pointees through the counter that
 * CountedPointee raises in its destructor. The tests release string values themselves with
 * RValue_DropRef, usually after reading the count they expect. Objects stand apart: copying an
 * object value takes no count, so those tests unregister and delete the object by hand.
 */
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ZkObjectBase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Starts from undefined so that RValue_InitString has nothing old to release; the caller receives
// the one reference and has to drop it.
RValue MakeString(const char* text)
{
    RValue v = RValue_MakeUndefined();
    RValue_InitString(&v, text);
    return v;
}

// Counts deletions so ownership mistakes show as a wrong count (and a double
// delete as an ASan report).
struct CountedPointee : IOwnedPointee
{
    explicit CountedPointee(int* deletions) : m_pDeletions(deletions) {}
    ~CountedPointee() override { ++*m_pDeletions; }
    int* m_pDeletions;
};

} // namespace

TEST(RValueLayout, IsSixteenBytesWithPayloadFlagsKind)
{
    EXPECT_EQ(sizeof(RValue), 16u);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
    RValue v = RValue_MakeInt32(7);
    v.kind |= 0x80000000u; // bits above the kind are not part of it
    EXPECT_EQ(RValue_Kind(&v), uint32_t(kRValueInt32));
}

TEST(RValueLayout, ReferenceKindsAreStringArrayObjectOnly)
{
    for (uint32_t kind = 0; kind <= kRValueIterator; ++kind)
        EXPECT_EQ(RValue_IsRefKind(kind), kind == 1 || kind == 2 || kind == 6) << kind;
    EXPECT_FALSE(RValue_IsRefKind(kRValueUnset));
}

TEST(RValueKindName, NamesEveryKind)
{
    const struct
    {
        uint32_t kind;
        const char* name;
    } cases[] = {{0, "number"},
                 {1, "string"},
                 {2, "array"},
                 {3, "ptr"},
                 {4, "vec3"},
                 {5, "undefined"},
                 {6, "struct"},
                 {7, "int32"},
                 {8, "vec4"},
                 {9, "vec44"},
                 {10, "int64"},
                 {11, "accessor"},
                 {12, "null"},
                 {13, "bool"},
                 {14, "iterator"},
                 {15, "unknown"},
                 {kRValueUnset, "unknown"}};
    for (const auto& c : cases)
    {
        RValue v = RValue_MakeKind(c.kind);
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
    }
}

TEST(RValueAssign, CopiesScalarsWithFlags)
{
    RValue d = RValue_MakeReal(1.0);
    RValue s = RValue_MakeInt64(-5);
    // Arbitrary flag bits, set by hand to show that a scalar copy carries the flags along with
    // kind and payload.
    s.flags = 0x6;
    RValue_Assign(&d, &s);
    EXPECT_EQ(RValue_Kind(&d), uint32_t(kRValueInt64));
    EXPECT_EQ(d.v64, -5);
    EXPECT_EQ(d.flags, 0x6u);
}

TEST(RValueAssign, StringSharesRecordAndReleasesOld)
{
    RValue a = MakeString("first");
    RValue b = MakeString("second");
    // Kept apart from both values so that the count can still be read after a has given up its
    // payload.
    SharedString* record = b.pString;
    RValue_Assign(&a, &b);
    EXPECT_EQ(a.pString, record);
    // One reference for a and one for b; dropping a then brings the count back to 1.
    EXPECT_EQ(record->m_RefCount.load(), 2);
    EXPECT_STREQ(RValue_StringText(&a), "second");
    RValue_DropRef(&a);
    EXPECT_EQ(record->m_RefCount.load(), 1);
    RValue_DropRef(&b);
}

TEST(RValueAssign, SelfAssignmentChangesNothing)
{
    RValue a = MakeString("same");
    SharedString* record = a.pString;
    // If the old payload were released before the new one was taken, the single reference would
    // reach zero here and the text would be gone.
    RValue_Assign(&a, &a);
    EXPECT_EQ(a.pString, record);
    EXPECT_EQ(record->m_RefCount.load(), 1);
    RValue_DropRef(&a);
}

TEST(RValueAssign, SameRecordReassignedKeepsCount)
{
    RValue a = MakeString("x");
    RValue b = RValue_MakeUndefined();
    RValue_Assign(&b, &a);
    RValue_Assign(&b, &a); // b already holds the record: released, then taken again
    EXPECT_EQ(a.pString->m_RefCount.load(), 2);
    RValue_DropRef(&b);
    RValue_DropRef(&a);
}

TEST(RValueDropRef, StringPayloadBecomesNullKindStays)
{
    RValue a = MakeString("gone");
    RValue_DropRef(&a);
    EXPECT_EQ(a.pString, nullptr);
    EXPECT_EQ(RValue_Kind(&a), uint32_t(kRValueString));
    RValue_DropRef(&a); // a null record is ignored
}

TEST(RValueDropRef, OwnedPointeeDeletedOnceUnownedNever)
{
    int deletions = 0;
    RValue owned = RValue_MakePtr(new CountedPointee(&deletions));
    // RValue_MakePtr does not claim the pointee; ownership begins when this flag is set.
    owned.flags = kRValueFlagOwnedPointee;
    RValue_DropRef(&owned);
    EXPECT_EQ(deletions, 1);
    // A repeated drop has to be harmless: the count stays at 1, where a second delete would raise
    // it to 2.
    RValue_DropRef(&owned);
    EXPECT_EQ(deletions, 1);

    // Lives on the stack, so a delete through the value would be an error. Its own destructor
    // raises the counter at scope exit, after the last check, and deletions is declared earlier so
    // it is still alive then.
    CountedPointee kept(&deletions);
    RValue plain = RValue_MakePtr(&kept);
    RValue_DropRef(&plain);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(plain.ptr, &kept);
}

TEST(RValueAssign, CopyOfOwningPointerDoesNotOwn)
{
    int deletions = 0;
    RValue owned = RValue_MakePtr(new CountedPointee(&deletions));
    // The extra bit shows that the copy loses the ownership flag alone: 0x1 arrives, ownership
    // does not.
    owned.flags = kRValueFlagOwnedPointee | 0x1;
    RValue copy = RValue_MakeUndefined();
    RValue_Assign(&copy, &owned);
    EXPECT_EQ(copy.ptr, owned.ptr);
    EXPECT_EQ(copy.flags, 0x1u);
    // The copy goes first, while the pointee is still alive, to prove that dropping it deletes
    // nothing.
    RValue_DropRef(&copy);
    EXPECT_EQ(deletions, 0);
    RValue_DropRef(&owned);
    EXPECT_EQ(deletions, 1);
}

TEST(RValueCopyRef, StringGainsOneReference)
{
    RValue a = MakeString("shared");
    RValue b = RValue_MakeKind(kRValueString);
    RValue_CopyRef(&b, &a, kRValueString);
    EXPECT_EQ(b.pString, a.pString);
    EXPECT_EQ(a.pString->m_RefCount.load(), 2);
    // Dropping the source first shows that b holds a reference of its own and can still read the
    // text.
    RValue_DropRef(&a);
    EXPECT_STREQ(RValue_StringText(&b), "shared");
    RValue_DropRef(&b);
}

TEST(RValueKindName, FunctionObjectsAreMethods)
{
    CScriptRef* function = new CScriptRef(0, kRValueUnset);
    RValue method = RValue_MakeKind(kRValueObject);
    method.ptr = function;
    EXPECT_STREQ(RValue_KindName(&method), "method");
    ZkObjectBase* plain = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    RValue object = RValue_MakeKind(kRValueObject);
    object.ptr = plain;
    EXPECT_STREQ(RValue_KindName(&object), "struct");
    // An object value that has been given no object must still get a name, so the lookup cannot
    // rely on a pointer being there.
    RValue none = RValue_MakeKind(kRValueObject);
    EXPECT_STREQ(RValue_KindName(&none), "struct");
    for (ZkObjectBase* o : {static_cast<ZkObjectBase*>(function), plain})
    {
        // No value counts these objects, so the test takes them off the books first and then
        // deletes them.
        ZkObjectBase_Unregister(o);
        delete o;
    }
}

TEST(RValueCopyFresh, TakesReferencesAndNeverOwnership)
{
    RValue s = MakeString("fresh");
    s.flags = 0x5;
    // Left without a value on purpose: RValue_Assign would first release what the destination
    // holds, whereas RValue_CopyFresh is used where there is nothing to release.
    RValue d;
    RValue_CopyFresh(&d, &s);
    EXPECT_EQ(d.pString, s.pString);
    EXPECT_EQ(d.flags, 0x5u);
    EXPECT_EQ(s.pString->m_RefCount.load(), 2);
    RValue_DropRef(&d);
    RValue_DropRef(&s);

    int deletions = 0;
    RValue owned = RValue_MakePtr(new CountedPointee(&deletions));
    owned.flags = kRValueFlagOwnedPointee;
    RValue copy;
    RValue_CopyFresh(&copy, &owned);
    EXPECT_EQ(copy.flags, 0u);
    RValue_DropRef(&copy);
    EXPECT_EQ(deletions, 0);
    RValue_DropRef(&owned);
    EXPECT_EQ(deletions, 1);
}

TEST(RValueCopyRef, ObjectCopyTakesNoCount)
{
    ZkObjectBase* plain = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
    RValue a = RValue_MakeKind(kRValueObject);
    a.ptr = plain;
    RValue b = RValue_MakeUndefined();
    RValue_Assign(&b, &a);
    EXPECT_EQ(b.ptr, plain);
    RValue_DropRef(&b);
    EXPECT_EQ(b.ptr, plain) << "releasing an object value leaves the object to the collector";
    ZkObjectBase_Unregister(plain);
    delete plain;
}
