/*
 * Checks dynamic script arrays that variables share by count and that split when code other than
 * the owner writes to them. A fixture sets the global owner token and the copy-on-write switch,
 * hands out values it will release itself, and afterwards deletes the arrays that appeared during
 * the test. The tests switch the token between two codes to play two writers, then compare array
 * addresses, sharing counts, owners and elements. Others follow index errors, property objects
 * kept in slots, text conversion, marking and the release paths. Much of this runs through
 * process-wide state, so a test has to leave the globals as the next one expects them.
 */
#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Two distinct tokens, both different from 0, which is the owner of a new array that nobody has
// stamped. Tests start as code A and switch to code B to play a foreign writer.
constexpr int64_t kCodeA = 100;
constexpr int64_t kCodeB = 200;

std::string ErrorOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const ZkVLSException& e)
    {
        return e.Message();
    }
    return "<none>";
}

// Walks the whole object slot table and keeps the entries whose kind is array. An array that has
// been unregistered is no longer found here, and the tests that unregister one must therefore
// dispose of it themselves.
std::set<ZkObjectBase*> LiveArrays()
{
    std::set<ZkObjectBase*> arrays;
    for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
    {
        ZkObjectBase* object = ObjectSlotTable_Get(i);
        if (object != nullptr && object->kind == kObjectKindArray)
            arrays.insert(object);
    }
    return arrays;
}

// Arrays are freed by the collector, never by their sharing count. Each test
// runs with fixed owner tokens, and every array it made (copies included) is
// taken apart afterwards: string elements released, array elements dropped
// without touching the (possibly already deleted) inner array, then deleted.
class ArrayTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The snapshot has to precede the arrays a test makes, because TearDown deletes those that
        // are not in it.
        m_before = LiveArrays();
        g_ArrayOwnerToken = kCodeA;
        g_ArrayCopyOnWrite = true;
        ArrayIndexError_Clear();
    }

    void TearDown() override
    {
        // Held values go first, while the arrays still exist, since dropping an array reference
        // writes to the array's sharing count and may stamp its owner.
        for (RValue* v : m_values)
            Release(v);
        std::vector<RefDynamicArrayOfRValue*> made;
        for (ZkObjectBase* object : LiveArrays())
            if (m_before.count(object) == 0)
                made.push_back(static_cast<RefDynamicArrayOfRValue*>(object));
        // The elements of all the arrays are cleared before the first array is deleted. Deleting
        // an array drops the elements it still has, and one of these could point to an inner array
        // that the next loop has already deleted.
        for (RefDynamicArrayOfRValue* array : made)
            for (int32_t i = 0; i < array->length; ++i)
            {
                if (RValue_Kind(&array->elements[i]) == kRValueString)
                    RValue_DropRef(&array->elements[i]);
                array->elements[i] = RValue_MakeUndefined();
            }
        for (RefDynamicArrayOfRValue* array : made)
            delete array;
        // Property and plain objects go after the values that point to them. They leave the slot
        // table before their memory is freed, so the table keeps no pointer to a deleted object.
        for (ZkObjectBase* object : m_objects)
        {
            ZkObjectBase_Unregister(object);
            delete object;
        }
        g_ArrayOwnerToken = 0;
        g_ArrayCopyOnWrite = true;
        ArrayIndexError_Clear();
        // The slot read with write access leaves the address of an outer array here, and that
        // array has just been deleted.
        g_pArrayElementContainer = nullptr;
    }

    // Drops a reference only for kinds that carry one, then makes the value undefined. A test may
    // thus release a value early: TearDown meets it again and has nothing left to drop.
    static void Release(RValue* v)
    {
        if (RValue_IsRefKind(RValue_Kind(v)))
            RValue_DropRef(v);
        *v = RValue_MakeUndefined();
    }

    // A value the fixture releases at the end.
    RValue* Hold(RValue v)
    {
        // Each value gets an allocation of its own, so the pointers given to a test stay valid
        // when the vector grows.
        m_storage.push_back(std::make_unique<RValue>(v));
        m_values.push_back(m_storage.back().get());
        return m_values.back();
    }

    // The string starts with a count of one, held by the fixture's value. Tests count from there:
    // after one push into an array they expect 2.
    RValue* String(const char* text)
    {
        RValue* v = Hold(RValue_MakeUndefined());
        RValue_SetString(v, text);
        return v;
    }

    // A fresh array value holding `count` numbers 0, 1, 2 ...
    RValue* Numbers(int count)
    {
        RValue* v = Hold(RValue_MakeUndefined());
        RValue_MakeRealArray(v, 0);
        for (int i = 0; i < count; ++i)
        {
            RValue n = RValue_MakeReal(i);
            Array_PushValue(RValue_GetArray(v), &n);
        }
        return v;
    }

    // A "Property" object: owner, getter and setter as pointer values.
    ZkObjectBase* Property(ZkObjectBase* owner, PropertyGetter getter, PropertySetter setter)
    {
        // The property code reads the slots by position, so their order matters. A null owner
        // makes the property unbound, and a null getter or setter turns that kind of access into
        // an error.
        ZkObjectBase* p = ZkObjectBase_Alloc(3, kRValueUnset, kObjectKindProperty, true);
        p->slots[0] = RValue_MakePtr(owner);
        p->slots[1] = RValue_MakePtr(reinterpret_cast<void*>(getter));
        p->slots[2] = RValue_MakePtr(reinterpret_cast<void*>(setter));
        m_objects.push_back(p);
        return p;
    }

    // Has no slots, because the property tests only compare its address with the self pointer that
    // a getter receives.
    ZkObjectBase* PlainObject()
    {
        ZkObjectBase* o = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        m_objects.push_back(o);
        return o;
    }

    // Writes the pointer straight into an object value. The object itself still belongs to
    // m_objects.
    static RValue ObjectValue(ZkObjectBase* object)
    {
        RValue v = RValue_MakeKind(kRValueObject);
        v.ptr = object;
        return v;
    }

    // Arrays that were alive before the test and that TearDown must leave alone.
    std::set<ZkObjectBase*> m_before;
    // Owns the memory of the values, while m_values lists the same addresses for the release pass.
    std::vector<std::unique_ptr<RValue>> m_storage;
    std::vector<RValue*> m_values;
    std::vector<ZkObjectBase*> m_objects;
};

// Reads the number without checking kind or bounds, so the caller must pass an array value and the
// index of an existing element that holds a real.
double ElementReal(const RValue* arrayValue, int i)
{
    return Array_ElementAt(RValue_GetArray(arrayValue), i)->val;
}

} // namespace

TEST_F(ArrayTest, NewArrayIsEmptyCountedOnceWithoutOwner)
{
    // The new array already counts one reference, that of the caller, and is listed in the slot
    // table. No value holds it here, so TearDown finds it through that table.
    RefDynamicArrayOfRValue* array = Array_New();
    EXPECT_EQ(array->sharingCount, 1);
    EXPECT_EQ(array->owner, 0);
    EXPECT_EQ(array->length, 0);
    EXPECT_EQ(array->elements, nullptr);
    EXPECT_EQ(array->kind, kObjectKindArray);
    EXPECT_GE(array->slotIndex, 0);
    EXPECT_EQ(ObjectSlotTable_Get(array->slotIndex), array);
}

TEST_F(ArrayTest, CopiesCountSharersAndReleaseStampsTheOwner)
{
    RValue* a = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(a, 2, 1.0, 2.0);
    RefDynamicArrayOfRValue* array = RValue_GetArray(a);
    EXPECT_EQ(array->owner, 0);
    RValue* b = Hold(RValue_MakeUndefined());
    RValue_Assign(b, a);
    EXPECT_EQ(array->sharingCount, 2);
    EXPECT_EQ(array->owner, kCodeA) << "a copy stamps an array without owner";

    // Assigning the array a variable already holds keeps the count.
    RValue_Assign(b, a);
    EXPECT_EQ(array->sharingCount, 2);
    RValue_Assign(a, a);
    EXPECT_EQ(array->sharingCount, 2);

    Release(b);
    EXPECT_EQ(array->sharingCount, 1);

    // Letting go of an array no code has stamped yet stamps it.
    RValue* c = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(c, 0);
    RefDynamicArrayOfRValue* unowned = RValue_GetArray(c);
    // Accounts for the reference that extra is about to carry: the count goes from 1 to 2, and
    // dropping extra brings it back to 1 and stamps the owner.
    Array_AddRef(unowned);
    RValue extra = *c;
    RValue_DropRef(&extra);
    EXPECT_EQ(unowned->sharingCount, 1);
    EXPECT_EQ(unowned->owner, kCodeA);
}

// Follows one array through three writes. Code A writes 10 in place, so both variables see 10, 1,
// 2. Code B then writes 20 through b, which leaves 10, 1, 2 in a and puts 10, 20, 2 in a copy
// owned by B. The last write would split again, but the switch is off.
TEST_F(ArrayTest, WriteFromTheOwningCodeSharesFromOtherCodeSplits)
{
    RValue* a = Numbers(3);
    RValue* b = Hold(RValue_MakeUndefined());
    RValue_Assign(b, a);
    RefDynamicArrayOfRValue* first = RValue_GetArray(a);
    ASSERT_EQ(first->owner, kCodeA);

    // Same owner: written in place, both variables see it.
    RValue ten = RValue_MakeReal(10);
    Variable_SetSlot(b, &ten, nullptr, 0);
    EXPECT_EQ(RValue_GetArray(b), first);
    EXPECT_EQ(ElementReal(a, 0), 10.0);

    // Other code: the writer gets its own copy, the other keeps the first.
    g_ArrayOwnerToken = kCodeB;
    RValue twenty = RValue_MakeReal(20);
    Variable_SetSlot(b, &twenty, nullptr, 1);
    RefDynamicArrayOfRValue* copy = RValue_GetArray(b);
    ASSERT_NE(copy, first);
    EXPECT_EQ(copy->owner, kCodeB);
    EXPECT_EQ(copy->sharingCount, 1);
    EXPECT_EQ(first->sharingCount, 1) << "the writer's reference moved to the copy";
    EXPECT_EQ(ElementReal(b, 0), 10.0);
    EXPECT_EQ(ElementReal(b, 1), 20.0);
    EXPECT_EQ(ElementReal(a, 1), 1.0);

    // With copy-on-write off nothing splits.
    RValue_Assign(a, b);
    g_ArrayOwnerToken = kCodeA;
    g_ArrayCopyOnWrite = false;
    Variable_SetSlot(a, &ten, nullptr, 2);
    EXPECT_EQ(RValue_GetArray(a), copy);
}

// A split needs a second holder as well as a foreign owner. With a count of one nobody else could
// notice the write, so the array stays where it is for both write paths.
TEST_F(ArrayTest, UnsharedArrayIsNeverSplitWhateverItsOwner)
{
    RValue* a = Numbers(2);
    RefDynamicArrayOfRValue* array = RValue_GetArray(a);
    g_ArrayOwnerToken = kCodeB;
    RValue seven = RValue_MakeReal(7);
    Variable_SetSlot(a, &seven, nullptr, 0);
    EXPECT_EQ(RValue_GetArray(a), array);
    RValue* element = Array_ElementForWrite(a, 1);
    EXPECT_EQ(RValue_GetArray(a), array);
    EXPECT_EQ(element, Array_ElementAt(array, 1));
}

TEST_F(ArrayTest, ElementForWriteSplitsASharedArrayOfOtherCode)
{
    RValue* a = Numbers(2);
    RValue* b = Hold(RValue_MakeUndefined());
    RValue_Assign(b, a);
    g_ArrayOwnerToken = kCodeB;
    // The split must happen before the address is returned, because the caller stores through the
    // pointer afterwards. An address inside the shared array would change a as well.
    RValue* element = Array_ElementForWrite(b, 0);
    ASSERT_NE(element, nullptr);
    *element = RValue_MakeReal(42);
    EXPECT_NE(RValue_GetArray(a), RValue_GetArray(b));
    EXPECT_EQ(ElementReal(a, 0), 0.0);
    EXPECT_EQ(ElementReal(b, 0), 42.0);
}

TEST_F(ArrayTest, WritingPastTheEndFillsWithZeros)
{
    RValue* a = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(a, 0);
    RValue s = RValue_MakeReal(9);
    ASSERT_TRUE(Variable_SetSlot(a, &s, nullptr, 5));
    RefDynamicArrayOfRValue* array = RValue_GetArray(a);
    // Index 5 needs 5 + 1 = 6 elements. Elements 0 to 4 are filled with real zeros, not left
    // undefined.
    ASSERT_EQ(array->length, 6);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(RValue_Kind(&array->elements[i]), uint32_t(kRValueReal)) << i;
        EXPECT_EQ(array->elements[i].val, 0.0) << i;
    }
    EXPECT_EQ(array->elements[5].val, 9.0);

    // The compiled-code write grows the same way; a negative index gives null.
    RValue* fresh = Hold(RValue_MakeReal(3));
    // The variable holds a plain number, so the call has to make it an array first, stamped with
    // the current token, and then grow it to 2 + 1 = 3 elements.
    RValue* element = Array_ElementForWrite(fresh, 2);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Array_Length(RValue_GetArray(fresh)), 3);
    EXPECT_EQ(RValue_GetArray(fresh)->owner, kCodeA);
    EXPECT_EQ(Array_ElementForWrite(fresh, -1), nullptr);
}

TEST_F(ArrayTest, ElementWriteMakesANonArrayVariableAnArray)
{
    RValue* v = String("was a string");
    RValue one = RValue_MakeReal(1);
    ASSERT_TRUE(Variable_SetSlot(v, &one, nullptr, 1));
    RefDynamicArrayOfRValue* array = RValue_GetArray(v);
    ASSERT_NE(array, nullptr);
    // Writing index 1 gives a length of 2, and v is the single holder of the new array that took
    // the place of the string.
    EXPECT_EQ(array->length, 2);
    EXPECT_EQ(array->sharingCount, 1);
}

// The source pointer would dangle if the store grew the array first and read the value afterwards,
// so the value must be secured before the block moves.
TEST_F(ArrayTest, StoringAValueFromTheSameArrayWhileGrowing)
{
    RValue* a = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(a, 1, 0.0);
    RValue_SetString(Array_ElementAt(RValue_GetArray(a), 0), "kept");
    // The source element lives in the block that the growth moves.
    ASSERT_TRUE(Array_SetValue(a, Array_ElementAt(RValue_GetArray(a), 0), nullptr, 100));
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(RValue_GetArray(a), 100)), "kept");
    Array_PushValue(RValue_GetArray(a), Array_ElementAt(RValue_GetArray(a), 0));
    EXPECT_EQ(Array_Length(RValue_GetArray(a)), 102);
    EXPECT_STREQ(RValue_StringText(Array_ElementAt(RValue_GetArray(a), 101)), "kept");
    // One string, three holders: elements 0, 100 and 101. The copies share the text instead of
    // duplicating it.
    EXPECT_EQ(Array_ElementAt(RValue_GetArray(a), 0)->pString->m_RefCount.load(), 3);
}

TEST_F(ArrayTest, IndexOutsideTheArray)
{
    RValue* a = Numbers(3);
    RValue* out = String("old");
    // A failed read still overwrites the output: the old string gives way to real 0. The error
    // record keeps the requested index and the array length, here -1 and 3.
    EXPECT_FALSE(Variable_GetSlot(out, a, nullptr, -1, false, false));
    EXPECT_EQ(RValue_Kind(out), uint32_t(kRValueReal));
    EXPECT_EQ(out->val, 0.0);
    EXPECT_EQ(g_ArrayIndexError.flag, 1);
    EXPECT_EQ(g_ArrayIndexError.index, -1);
    EXPECT_EQ(g_ArrayIndexError.zero, 0);
    EXPECT_EQ(g_ArrayIndexError.length, 3);
    EXPECT_EQ(g_ArrayIndexError.minusOne, -1);

    // Cleared between the steps so that a record left by the previous failure cannot satisfy the
    // next check.
    ArrayIndexError_Clear();
    // With three elements the last valid index is 2, so 3 is the first one past the end.
    EXPECT_FALSE(Variable_GetSlot(out, a, nullptr, 3, false, false));
    EXPECT_EQ(g_ArrayIndexError.index, 3);

    RValue v = RValue_MakeReal(1);
    ArrayIndexError_Clear();
    EXPECT_FALSE(Array_SetValue(a, &v, nullptr, -2));
    EXPECT_EQ(g_ArrayIndexError.index, -2);
    // Index INT32_MAX would need a length one larger, which a 32-bit signed length cannot hold.
    // The write is refused and the array keeps its three elements.
    EXPECT_FALSE(Array_SetValue(a, &v, nullptr, INT32_MAX)) << "no array reaches that length";
    EXPECT_EQ(Array_Length(RValue_GetArray(a)), 3);

    EXPECT_EQ(ErrorOf([&] { RValue_ElementRef(a, 3); }), "index out of bounds request 3 maximum size is 3");
    // By now out holds the 0 left by the failed reads above, so it serves as the value that is not
    // an array.
    EXPECT_EQ(ErrorOf([&] { RValue_ElementRef(out, 0); }), "trying to index variable that is not an array");
    EXPECT_EQ(RValue_ElementRef(a, 2), Array_ElementAt(RValue_GetArray(a), 2));
}

TEST_F(ArrayTest, SlotReads)
{
    RValue* a = Numbers(3);
    RValue* out = Hold(RValue_MakeUndefined());
    ASSERT_TRUE(Variable_GetSlot(out, a, nullptr, 2, false, false));
    EXPECT_EQ(out->val, 2.0);
    // This index stands for the variable itself and not for an element. The read makes out a
    // second holder of the array, which raises the count from 1 to 2.
    ASSERT_TRUE(Variable_GetSlot(out, a, nullptr, kArrayWholeValueIndex, false, false));
    EXPECT_EQ(RValue_GetArray(out), RValue_GetArray(a));
    EXPECT_EQ(RValue_GetArray(a)->sharingCount, 2);

    RValue* number = Hold(RValue_MakeReal(5));
    EXPECT_EQ(ErrorOf([&] { Variable_GetSlot(out, number, nullptr, 0, false, false); }),
              "trying to index a variable which is not an array");
}

TEST_F(ArrayTest, WriteAccessSlotReadTurnsANumberIntoAnArray)
{
    RValue* v = Hold(RValue_MakeReal(5));
    RValue* out = Hold(RValue_MakeUndefined());
    // The last two arguments ask for write access and for growth. The number 5 is replaced by an
    // array, and index 3 makes it 3 + 1 = 4 elements long.
    ASSERT_TRUE(Variable_GetSlot(out, v, nullptr, 3, true, true));
    RefDynamicArrayOfRValue* array = RValue_GetArray(v);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->length, 4);
    // Element access for a second dimension: the element became an array and
    // the read hands out its address.
    EXPECT_EQ(RValue_Kind(out), uint32_t(kRValuePtr));
    EXPECT_EQ(out->ptr, Array_ElementAt(array, 3));
    EXPECT_NE(RValue_GetArray(Array_ElementAt(array, 3)), nullptr);
    // The output is a bare address inside the element block, so the array that owns the block is
    // noted separately.
    EXPECT_EQ(g_pArrayElementContainer, array);

    // Without growth the index must exist.
    EXPECT_FALSE(Variable_GetSlot(out, v, nullptr, 9, true, false));
}

// Splitting has to come before growing. In the other order the shared array itself would reach
// five elements, and a would change length through a read made on b.
TEST_F(ArrayTest, WriteAndGrowSlotReadFromOtherCodeSplitsFirst)
{
    RValue* a = Numbers(2);
    RValue* b = Hold(RValue_MakeUndefined());
    RValue_Assign(b, a);
    g_ArrayOwnerToken = kCodeB;
    RValue* out = Hold(RValue_MakeUndefined());
    ASSERT_TRUE(Variable_GetSlot(out, b, nullptr, 4, true, true));
    EXPECT_NE(RValue_GetArray(b), RValue_GetArray(a));
    EXPECT_EQ(Array_Length(RValue_GetArray(b)), 5);
    EXPECT_EQ(Array_Length(RValue_GetArray(a)), 2) << "the other holder's array keeps its length";
}

TEST_F(ArrayTest, ImmutableArrayRefusesWrites)
{
    RValue* a = Numbers(1);
    RValue_GetArray(a)->arrayFlags |= kArrayFlagImmutable;
    RValue v = RValue_MakeReal(1);
    EXPECT_EQ(ErrorOf([&] { Array_SetValue(a, &v, nullptr, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(ErrorOf([&] { Array_ElementForWrite(a, 0); }), "Unable to write to immutable array");
    // The error is thrown before the store, so the element keeps its 0. With errors suppressed the
    // same write does go through, as a later test shows.
    EXPECT_EQ(ElementReal(a, 0), 0.0);
}

TEST_F(ArrayTest, CloneCopiesElementsWithTheirReferences)
{
    RValue* a = Numbers(1);
    RValue* text = String("shared text");
    RValue* inner = Numbers(1);
    Array_PushValue(RValue_GetArray(a), text);
    Array_PushValue(RValue_GetArray(a), inner);
    RefDynamicArrayOfRValue* source = RValue_GetArray(a);
    // Array_Clone gives up one reference to its source on behalf of the writer that moves to the
    // copy. Raising the count to 2 first lets it end at 1, with the variable a still counted.
    Array_AddRef(source);
    // The current token differs from the 77 passed to the clone, which shows that the copy takes
    // its owner from the argument.
    g_ArrayOwnerToken = kCodeB;
    RefDynamicArrayOfRValue* copy = Array_Clone(source, 77);
    EXPECT_EQ(copy->owner, 77);
    EXPECT_EQ(copy->sharingCount, 1);
    EXPECT_EQ(source->sharingCount, 1);
    ASSERT_EQ(copy->length, 3);
    EXPECT_EQ(copy->elements[0].val, 0.0);
    EXPECT_EQ(copy->elements[1].pString, text->pString);
    // Counted by the text variable, the source element and the copied element. The inner array
    // reaches 3 in the same way, so the clone is shallow: nested arrays are shared, not
    // duplicated.
    EXPECT_EQ(text->pString->m_RefCount.load(), 3);
    EXPECT_EQ(RValue_GetArray(&copy->elements[2]), RValue_GetArray(inner));
    EXPECT_EQ(RValue_GetArray(inner)->sharingCount, 3);
    EXPECT_EQ(Array_Clone(nullptr, 1), nullptr);
}

TEST_F(ArrayTest, DeepCopyDuplicatesTheArrayAndKeepsTheSourceCount)
{
    RValue* a = Numbers(2);
    RValue* b = Hold(RValue_MakeUndefined());
    RValue_Assign(b, a);
    RefDynamicArrayOfRValue* source = RValue_GetArray(a);
    ASSERT_EQ(source->sharingCount, 2);

    RValue* deep = Hold(RValue_MakeUndefined());
    g_ArrayOwnerToken = kCodeB;
    RValue_CopyDeep(deep, a);
    RefDynamicArrayOfRValue* copy = RValue_GetArray(deep);
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->owner, kCodeB);
    EXPECT_EQ(copy->sharingCount, 1);
    // Unlike Array_Clone, this copy takes no reference away from the source. If the count fell to
    // 1, the write through b below would see an unshared array, work in place and change a too.
    EXPECT_EQ(source->sharingCount, 2) << "both holders of the source still count";
    EXPECT_EQ(ElementReal(deep, 1), 1.0);

    // A write from code B through b must still split, so a stays as it was.
    RValue v = RValue_MakeReal(9);
    Variable_SetSlot(b, &v, nullptr, 0);
    EXPECT_EQ(ElementReal(a, 0), 0.0);

    RValue* s = String("text");
    RValue* sc = Hold(RValue_MakeUndefined());
    // Strings are not duplicated even here: both values point to the same text, and its count
    // rises to 2.
    RValue_CopyDeep(sc, s);
    EXPECT_EQ(sc->pString, s->pString);
    EXPECT_EQ(s->pString->m_RefCount.load(), 2);
    RValue i32 = RValue_MakeInt32(-4);
    RValue ic = RValue_MakeUndefined();
    RValue_CopyDeep(&ic, &i32);
    EXPECT_EQ(ic.v32, -4);
}

TEST_F(ArrayTest, PushAndMakeRealArray)
{
    RValue* a = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(a, 3, 1.5, -2.0, 8.0);
    ASSERT_EQ(Array_Length(RValue_GetArray(a)), 3);
    EXPECT_EQ(ElementReal(a, 0), 1.5);
    EXPECT_EQ(ElementReal(a, 2), 8.0);
    EXPECT_EQ(RValue_GetArray(a)->sharingCount, 1);

    RValue* s = String("pushed");
    RValue_ArrayPush(a, s);
    EXPECT_EQ(Array_Length(RValue_GetArray(a)), 4);
    EXPECT_EQ(s->pString->m_RefCount.load(), 2);
    RValue* notArray = Hold(RValue_MakeReal(1));
    // Pushing onto a number or onto null does nothing, and it takes no reference to the string
    // either, so the count stays at 2.
    RValue_ArrayPush(notArray, s);
    RValue_ArrayPush(nullptr, s);
    EXPECT_EQ(s->pString->m_RefCount.load(), 2);
}

TEST_F(ArrayTest, ArrayArgumentInPlace)
{
    RValue* a = Numbers(2);
    EXPECT_EQ(RValue_GetArrayElementPtr(a, 1), Array_ElementAt(RValue_GetArray(a), 1));
    // Index 2 is one past the end of the two elements. That and a value that is not an array both
    // give null, while an unset value raises an error.
    EXPECT_EQ(RValue_GetArrayElementPtr(a, 2), nullptr);
    RValue number = RValue_MakeReal(1);
    EXPECT_EQ(RValue_GetArrayElementPtr(&number, 0), nullptr);
    RValue unset = RValue_MakeKind(kRValueUnset);
    EXPECT_EQ(ErrorOf([&] { RValue_GetArrayElementPtr(&unset, 0); }), "ARRAY argument is unset");
}

namespace
{

// The getter and setter are plain function pointers without a context argument, so they report
// what they were called with through this global record.
struct PropertyLog
{
    ZkObjectBase* self = nullptr;
    int64_t index = 0;
    double stored = 0;
};
PropertyLog g_PropertyLog;

void LogGetter(ZkObjectBase* self, RValue* out, int64_t index)
{
    g_PropertyLog.self = self;
    g_PropertyLog.index = index;
    RValue_SetString(out, "from getter");
}

void LogSetter(ZkObjectBase* self, const RValue* value, int64_t index)
{
    g_PropertyLog.self = self;
    g_PropertyLog.index = index;
    // Takes the number without looking at the kind, which fits because the test stores a real.
    g_PropertyLog.stored = value->val;
}

} // namespace

TEST_F(ArrayTest, PropertyObjectInASlotAnswersThroughItsGetterAndSetter)
{
    g_PropertyLog = {};
    ZkObjectBase* owner = PlainObject();
    RValue* slot = Hold(ObjectValue(Property(owner, LogGetter, LogSetter)));
    RValue* out = Hold(RValue_MakeReal(1));

    // The property has its own owner, so a null slot owner is accepted. The index 4 reaches the
    // getter unchanged.
    RValue_LoadFromSlot(out, slot, nullptr, 4);
    EXPECT_STREQ(RValue_StringText(out), "from getter");
    EXPECT_EQ(g_PropertyLog.self, owner);
    EXPECT_EQ(g_PropertyLog.index, 4);

    // Reading the whole value also goes through the getter, which then receives INT32_MIN as its
    // index.
    ASSERT_TRUE(Variable_GetSlot(out, slot, nullptr, kArrayWholeValueIndex, false, false));
    EXPECT_EQ(g_PropertyLog.index, int64_t(INT32_MIN));

    RValue v = RValue_MakeReal(6);
    // The assignment is passed to the setter instead of replacing the slot's content, so the
    // property object survives it.
    Variable_SetSlot(slot, &v, nullptr, kArrayWholeValueIndex);
    EXPECT_EQ(g_PropertyLog.stored, 6.0);
    EXPECT_EQ(RValue_Kind(slot), uint32_t(kRValueObject)) << "the property stays in its slot";

    // Unbound: the slot's owner object stands in for the property's owner.
    ZkObjectBase* other = PlainObject();
    RValue* unbound = Hold(ObjectValue(Property(nullptr, LogGetter, nullptr)));
    RValue_LoadFromSlot(out, unbound, other, 0);
    EXPECT_EQ(g_PropertyLog.self, other);
    EXPECT_EQ(ErrorOf([&] { RValue_StoreToSlot(unbound, &v, other, 0); }), "Unable to set property");
    // Neither the property nor the slot supplies an object, so there is no self to pass and the
    // getter is not called.
    EXPECT_EQ(ErrorOf([&] { RValue_LoadFromSlot(out, unbound, nullptr, 0); }),
              "Dynamically bound property called with NULL self");
    RValue* noGetter = Hold(ObjectValue(Property(owner, nullptr, LogSetter)));
    EXPECT_EQ(ErrorOf([&] { RValue_LoadFromSlot(out, noGetter, nullptr, 0); }), "Unable to get property");
}

TEST_F(ArrayTest, DestroyReleasesElements)
{
    RValue* s = String("element");
    RefDynamicArrayOfRValue* array = Array_New();
    Array_PushValue(array, s);
    ASSERT_EQ(s->pString->m_RefCount.load(), 2);
    // Saved before the delete, because the array can no longer be read afterwards.
    int32_t index = array->slotIndex;
    delete array;
    EXPECT_EQ(s->pString->m_RefCount.load(), 1);
    EXPECT_EQ(ObjectSlotTable_Get(index), nullptr) << "the object-slot is given back";
}

TEST_F(ArrayTest, BackgroundReleaseHandsStringsAndArraysToTheMainThread)
{
    RValue* s = String("later");
    RValue* inner = Numbers(0);
    RefDynamicArrayOfRValue* array = Array_New();
    Array_PushValue(array, s);
    Array_PushValue(array, inner);
    RValue number = RValue_MakeReal(3);
    Array_PushValue(array, &number);
    // Off the slot table, the array is not found by TearDown, so the test deletes it at the end.
    ZkObjectBase_Unregister(array);

    ReleaseCollector collector = {};
    array->ReleaseMembersInto(&collector, false);
    EXPECT_EQ(array->length, 0);
    // Three elements but two values handed over: the number carries no reference and needs no
    // release on the main thread.
    ASSERT_EQ(collector.valueCount, 2);
    EXPECT_EQ(collector.values[0]->pString, s->pString);
    EXPECT_EQ(RValue_GetArray(collector.values[1]), RValue_GetArray(inner));
    ASSERT_EQ(collector.arrayCount, 1);
    EXPECT_EQ(collector.arrays[0], array);
    // The main thread's part: release the values, then delete the array.
    for (int32_t i = 0; i < collector.valueCount; ++i)
        Release(collector.values[i]);
    EXPECT_EQ(s->pString->m_RefCount.load(), 1);
    EXPECT_EQ(RValue_GetArray(inner)->sharingCount, 1);
    // The length is already 0, so deleting the array does not drop the string and the inner array
    // a second time.
    delete array;
    ReleaseCollector_Free(&collector);
}

TEST_F(ArrayTest, TextOfArrays)
{
    RValue* a = Numbers(1);
    RValue* s = String("two");
    Array_PushValue(RValue_GetArray(a), s);
    RValue* inner = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(inner, 1, 3.5);
    Array_PushValue(RValue_GetArray(a), inner);

    auto text = [](const RValue* v)
    {
        struct Builder
        {
            int position = 0;
            int capacity = 0;
            char* base = nullptr;
            // Frees the buffer on the way out even when the conversion throws, as it does for the
            // unset value below.
            ~Builder() { ZK_FREE(base); }
        } b;
        RValue_ToText(&b.position, &b.base, &b.capacity, v);
        return std::string(b.base != nullptr ? b.base : "");
    };
    // A whole number prints without decimals and 3.5 prints as 3.50. Strings get quotes only when
    // they are elements.
    EXPECT_EQ(text(a), "[ 0,\"two\",[ 3.50 ] ]");
    EXPECT_EQ(text(s), "two") << "a string on its own is not quoted";
    RValue* empty = Hold(RValue_MakeUndefined());
    RValue_MakeRealArray(empty, 0);
    // The opening and closing brackets each bring their own space, which leaves two between them
    // when there are no elements.
    EXPECT_EQ(text(empty), "[  ]");

    // An array that contains itself.
    Array_PushValue(RValue_GetArray(a), a);
    EXPECT_EQ(text(a), "[ 0,\"two\",[ 3.50 ],\"Warning: recursive array found\" ]");
    // The set of arrays being visited is what detects the recursion. It must be empty again after
    // a conversion, or a later one could take an ordinary array for a recursive one.
    EXPECT_EQ(VisitedSet_Count(), 0);

    // An error inside leaves no trace for the next conversion.
    RValue unset = RValue_MakeKind(kRValueUnset);
    // Puts the bad value one level down, so the error is thrown while both the outer and the inner
    // array are being converted.
    Array_PushValue(RValue_GetArray(inner), &unset);
    EXPECT_EQ(ErrorOf([&] { text(a); }), "STRING argument is unset");
    EXPECT_EQ(VisitedSet_Count(), 0);
    EXPECT_EQ(text(s), "two");
}

TEST_F(ArrayTest, MarkingTheArrayQueuesItsElements)
{
    RValue* outer = Numbers(0);
    RValue* inner = Numbers(0);
    Array_PushValue(RValue_GetArray(outer), inner);
    RefDynamicArrayOfRValue* innerArray = RValue_GetArray(inner);
    // The gray list is shared with the collector and may hold entries already, so the test looks
    // only at what is added behind them.
    const int32_t grayBefore = g_GCGrayList.count;
    ASSERT_TRUE(RValue_GetArray(outer)->Mark(nullptr, 0));
    ASSERT_EQ(g_GCGrayList.count, grayBefore + 1);
    EXPECT_EQ(g_GCGrayList.entries[grayBefore].object, innerArray);
    EXPECT_FALSE(RValue_GetArray(outer)->Mark(nullptr, 0)) << "marked once per epoch";
    // Leave the collector's list as it was.
    g_GCGrayList.count = grayBefore;
    // Cutting the count removes the entry but not the mark on the array, which would go on
    // claiming to be queued. The entry itself must not stay, since TearDown deletes the array.
    innerArray->flags &= ~kObjectFlagGrayQueued;
}

TEST_F(ArrayTest, ReleaseWithoutCollectorDeletesTheArray)
{
    RValue* s = String("released");
    RefDynamicArrayOfRValue* array = Array_New();
    Array_PushValue(array, s);
    // Unregistering comes first because the release is given no collector and disposes of the
    // array at once. The test must not touch the pointer after that call.
    ZkObjectBase_Unregister(array);
    array->Release(false);
    EXPECT_EQ(s->pString->m_RefCount.load(), 1);

    RefDynamicArrayOfRValue* other = Array_New();
    Array_PushValue(other, s);
    ZkObjectBase_Unregister(other);
    // The other entry point, with a null collector, must also drop the string reference: the count
    // goes from 2 back to 1.
    other->ReleaseMembersInto(nullptr, false);
    EXPECT_EQ(s->pString->m_RefCount.load(), 1);
}

TEST_F(ArrayTest, SuppressedErrorsStillWriteAndReturnTheValue)
{
    // Both error flags are global, so they are saved here and put back at the end. The checks in
    // between are EXPECT, which carry on after a failure, so the restoring lines are reached.
    bool wasSuppressed = Error_IsSuppressed();
    bool wasRaised = Error_IsRaised();
    Error_SetSuppressed(true);
    RValue* a = Numbers(1);
    RValue_GetArray(a)->arrayFlags |= kArrayFlagImmutable;
    RValue v = RValue_MakeReal(5);
    EXPECT_TRUE(Array_SetValue(a, &v, nullptr, 0));
    EXPECT_EQ(ElementReal(a, 0), 5.0) << "the write takes place after the report";
    RValue* number = Hold(RValue_MakeReal(1));
    // With errors suppressed the call goes on after its report: a value that is not an array
    // yields itself, and an index past the end yields null, which a caller has to check for.
    EXPECT_EQ(RValue_ElementRef(number, 0), number);
    EXPECT_EQ(RValue_ElementRef(a, 7), nullptr);
    EXPECT_TRUE(Error_IsRaised());
    Error_SetSuppressed(wasSuppressed);
    Error_SetRaised(wasRaised);
}
