/*
 * Exercises how script objects define, read, write and delete properties, and how property
 * descriptors convert to and from plain objects. An RValue passed to JS_DefineOwnProperty carries
 * both the property's value and, in its flags, the attribute bits. The tests therefore build such
 * values, define them and read the stored result back with the fixture's helpers. Accessor tests
 * install Getter and Setter, which write to the shared g_Log, and the fixture empties that log
 * before each test. Most refusals come back as return codes, while the raised ones are turned into
 * text by ErrorOf.
 */
#include "Files/Code/Properties.h"

#include "Files/Code/FunctionObjects.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/Wiring.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

std::string ErrorOf(const std::function<void()>& work)
{
    try
    {
        work();
    }
    catch (const ZkVLSException& exception)
    {
        return exception.Message();
    }
    return "<none>";
}

// The address of a value for the length of one full expression.
const RValue* Ref(const RValue& value)
{
    // The argument is often a temporary, so the pointer may go straight into the enclosing call
    // but must not be stored for a later statement.
    return &value;
}

// Builds a number that also serves as a property definition: flags are the attribute bits the
// property should get. The default of 0 asks for none of them, which is also what a plain value
// handed to JS_PutProperty looks like.
RValue Real(double x, uint32_t flags = 0)
{
    RValue value = RValue_MakeReal(x);
    value.flags = flags;
    return value;
}

// What the accessor handlers saw.
struct AccessorLog
{
    // Each handler call adds one entry, so the vector's size is the call count. setterValues grows
    // in step with setterSelves, and equal indexes describe the same call.
    std::vector<CInstance*> getterSelves;
    std::vector<CInstance*> setterSelves;
    std::vector<double> setterValues;
};
// Global because the handlers are plain functions and have no parameter through which a test could
// pass its own log.
AccessorLog g_Log;
constexpr double kGetterResult = 42.0;

// Records the self it was called with, then overwrites the result with a fixed number, so a test
// can tell that a value came from the getter and not from a stored member.
void Getter(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    g_Log.getterSelves.push_back(self);
    result = RValue_MakeReal(kGetterResult);
}

void Setter(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args)
{
    g_Log.setterSelves.push_back(self);
    // A call without arguments is logged as NaN, which equals nothing, so an equality check on the
    // logged value fails instead of reading past the arguments.
    g_Log.setterValues.push_back(argc > 0 ? args[0].val : std::nan(""));
}

class PropertiesTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        Properties_InstallServices();
        objtest::UsePropertyModel();
        // Emptied after the other set-up steps, so the log starts at zero calls for the test body
        // whatever ran before it.
        g_Log = AccessorLog{};
    }

    // The object is created into an RValue and handed on as a bare pointer. It is rooted before it
    // is returned, so callers can go on allocating other objects without registering it
    // themselves.
    static ZkObjectBase* NewObject()
    {
        RValue value;
        JS_NewPlainObject(&value);
        auto* object = static_cast<ZkObjectBase*>(value.ptr);
        // Kept alive by the test's own root while it runs.
        GCGeneration_AddRoot(GC_Generation(0), object);
        return object;
    }

    // Wraps an accessor object as a value and puts the attribute bits on it, giving
    // JS_DefineOwnProperty the accessor counterpart of what Real builds for data.
    static RValue AccessorValue(ZkObjectBase* accessor, uint32_t flags)
    {
        RValue value = objtest::ObjectValue(accessor);
        value.flags = flags;
        return value;
    }

    // Reads without running a getter: for an accessor property the result is the accessor itself,
    // with the stored attribute bits in flags. That is what lets tests inspect what a definition
    // really stored.
    static RValue Own(ZkObjectBase* object, const char* name)
    {
        RValue out;
        JS_GetOwnProperty(object, &out, name);
        return out;
    }

    // Tests compare the result with kRValueUnset to show that the object has no property of its
    // own under that name, as opposed to one that holds undefined.
    static uint32_t OwnKind(ZkObjectBase* object, const char* name)
    {
        const RValue out = Own(object, name);
        return RValue_Kind(&out);
    }

    // Takes the value by copy so that the temporary returned by Own can be passed, since the call
    // inside needs an address.
    static bool IsAccessor(RValue value) { return JS_IsAccessorProperty(&value); }
};

TEST_F(PropertiesTest, PlainObjectHasTheDefaultsAndNoPrototype)
{
    ZkObjectBase* object = NewObject();
    EXPECT_STREQ(object->className, "Object");
    EXPECT_EQ(object->prototype, nullptr);
    EXPECT_NE(object->flags & kObjectFlagExtensible, 0u);
    EXPECT_EQ(object->getMember, &JS_DefaultGet);
    EXPECT_EQ(object->deleteMember, &JS_DefaultDelete);
    EXPECT_EQ(object->defineMember, &JS_DefineOwnProperty);
}

TEST_F(PropertiesTest, NewPropertyOnNonExtensibleObjectIsRefused)
{
    ZkObjectBase* object = NewObject();
    // Cleared after creation, because a new object starts out extensible. Only adding names is
    // affected, and "a" does not exist yet.
    object->flags &= ~kObjectFlagExtensible;
    RValue value = Real(1, kPropertyAllBits);
    // The last argument picks the refusal code. Even kDefineRefusedThrow is only returned here,
    // not raised, so acting on it is left to the caller.
    EXPECT_EQ(JS_DefineOwnProperty(object, "a", &value, false), kDefineRefused);
    EXPECT_EQ(JS_DefineOwnProperty(object, "a", &value, true), kDefineRefusedThrow);
    EXPECT_EQ(OwnKind(object, "a"), kRValueUnset);
}

TEST_F(PropertiesTest, NewPropertyGetsExactlyTheDescriptorBits)
{
    ZkObjectBase* object = NewObject();
    for (uint32_t bits : {0u, kMemberEnumerable, kMemberWritable, kPropertyAllBits})
    {
        // Putting the bits in the name gives each pass a property of its own. With a shared name
        // the later passes would test the rules for redefining a property instead.
        const std::string name = "p" + std::to_string(bits);
        RValue value = Real(3, bits);
        EXPECT_EQ(JS_DefineOwnProperty(object, name.c_str(), &value, false), kDefineDone);
        const RValue own = Own(object, name.c_str());
        EXPECT_EQ(own.val, 3.0);
        EXPECT_EQ(own.flags, bits) << name;
    }
}

TEST_F(PropertiesTest, FrozenDataPropertyAcceptsOnlyTheSameValue)
{
    ZkObjectBase* object = NewObject();
    // Enumerable only, so the property is neither writable nor configurable, and the steps below
    // all run against those restrictions.
    RValue initial = Real(5, kMemberEnumerable);
    ASSERT_EQ(JS_DefineOwnProperty(object, "k", &initial, false), kDefineDone);

    // Same value, no writable bit: stored (the flags change).
    RValue same = Real(5, 0);
    // Redefining with 5 again passes, and the stored bits become those of the new definition, here
    // none. The enumerable bit is gone from now on, which is why asking for it further down counts
    // as a new request and is refused.
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &same, false), kDefineDone);
    EXPECT_EQ(Own(object, "k").flags, 0u);

    // Another value, or asking for the writable bit: refused, nothing changes.
    RValue other = Real(6, 0);
    // The value 6 differs from the stored 5. Passing true gives the throwing code, while the quiet
    // calls after it give kDefineRefused for the same sort of refusal.
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &other, true), kDefineRefusedThrow);
    RValue writable = Real(5, kMemberWritable);
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &writable, false), kDefineRefused);
    // Non-configurable: neither configurable nor (newly) enumerable.
    RValue configurable = Real(5, kMemberConfigurable);
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &configurable, false), kDefineRefused);
    RValue enumerable = Real(5, kMemberEnumerable);
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &enumerable, false), kDefineRefused);
    const RValue own = Own(object, "k");
    EXPECT_EQ(own.val, 5.0);
    EXPECT_EQ(own.flags, 0u);
}

TEST_F(PropertiesTest, NonConfigurableDataPropertyCannotBecomeAnAccessor)
{
    ZkObjectBase* object = NewObject();
    // Writable but not configurable: being allowed to change the value is not enough to change the
    // kind of property.
    RValue initial = Real(1, kMemberWritable);
    ASSERT_EQ(JS_DefineOwnProperty(object, "x", &initial, false), kDefineDone);
    RValue accessor = AccessorValue(JS_NewAccessorPair(&Getter, &Setter), 0);
    EXPECT_EQ(JS_DefineOwnProperty(object, "x", &accessor, false), kDefineRefused);
    EXPECT_FALSE(IsAccessor(Own(object, "x")));
}

TEST_F(PropertiesTest, ConfigurableDataPropertyBecomesAnAccessorKeepingOnlyItsOwnBits)
{
    ZkObjectBase* object = NewObject();
    // Configurable is the only bit set, which is what permits the switch from data to accessor.
    RValue initial = Real(1, kMemberConfigurable);
    ASSERT_EQ(JS_DefineOwnProperty(object, "x", &initial, false), kDefineDone);
    // The new enumerable bit is dropped: the current property lacks it.
    RValue accessor = AccessorValue(JS_NewAccessorPair(&Getter, &Setter), kPropertyAllBits);
    EXPECT_EQ(JS_DefineOwnProperty(object, "x", &accessor, false), kDefineDone);
    const RValue own = Own(object, "x");
    EXPECT_TRUE(JS_IsAccessorProperty(&own));
    // The writable bit comes from the new definition, since the old property had only the
    // configurable one. Enumerable was asked for as well but needs the current property to have it
    // already.
    EXPECT_EQ(own.flags, kMemberConfigurable | kMemberWritable);
}

TEST_F(PropertiesTest, RedefiningAnAccessorWithAnAccessorIsARuntimeError)
{
    ZkObjectBase* object = NewObject();
    // One pair is made with only a getter and the other with only a setter. The second definition
    // is still reported as a clash and not merged with the first, even though the property is
    // configurable.
    RValue first = AccessorValue(JS_NewAccessorPair(&Getter, nullptr), kMemberConfigurable);
    ASSERT_EQ(JS_DefineOwnProperty(object, "x", &first, false), kDefineDone);
    RValue second = AccessorValue(JS_NewAccessorPair(nullptr, &Setter), kMemberConfigurable);
    EXPECT_EQ(ErrorOf([&] { JS_DefineOwnProperty(object, "x", &second, false); }),
              "these are both accessors i guess??");
    // With errors suppressed the member is stored after the report.
    Error_SetSuppressed(true);
    EXPECT_EQ(JS_DefineOwnProperty(object, "x", &second, false), kDefineDone);
    // Both flags outlast the call that set them, so they are cleared here to keep later tests from
    // running with errors suppressed or already marked as raised.
    Error_SetSuppressed(false);
    Error_SetRaised(false);
    EXPECT_EQ(Own(object, "x").ptr, second.ptr);
}

TEST_F(PropertiesTest, DeleteRules)
{
    ZkObjectBase* object = NewObject();
    RValue configurable = Real(1, kMemberConfigurable);
    RValue fixed = Real(2, 0);
    JS_DefineOwnProperty(object, "gone", &configurable, false);
    JS_DefineOwnProperty(object, "fixed", &fixed, false);

    RValue out;
    // The answer arrives in out as a bool value, with 1 for deleted and 0 for refused. The last
    // argument is the strict mode switch and matters only when the delete is refused.
    JS_DefaultDelete(object, &out, "gone", false);
    EXPECT_EQ(RValue_Kind(&out), kRValueBool);
    EXPECT_EQ(out.val, 1.0);
    RValue found;
    // The removal is checked through two routes: the member lookup reports unset, and
    // JS_HasProperty finds nothing either.
    JS_GetMember(object, &found, "gone", 0);
    EXPECT_EQ(RValue_Kind(&found), kRValueUnset);
    EXPECT_FALSE(JS_HasProperty(object, "gone"));

    JS_DefaultDelete(object, &out, "fixed", false);
    EXPECT_EQ(out.val, 0.0);
    // The same refused delete raises an error in strict mode instead of answering false, and the
    // property keeps its value both times.
    EXPECT_EQ(ErrorOf([&] { JS_DefaultDelete(object, &out, "fixed", true); }),
              "Trying to delete a non-configurable variable in a strict mode script.");
    EXPECT_EQ(Own(object, "fixed").val, 2.0);

    // Unknown names delete fine.
    JS_DefaultDelete(object, &out, "never-seen", true);
    EXPECT_EQ(out.val, 1.0);
}

TEST_F(PropertiesTest, DeleteOfAnArrayElementOutOfRangeAnswersFalse)
{
    ZkObjectBase* array = NewObject();
    // The array is put together by hand from a plain object: the class name "Array" plus an
    // element store held under kElementStoreMember.
    array->className = "Array";
    ZkObjectBase* store = ElementStore_New(0);
    *Object_MemberAt(array, kElementStoreMember, true) = objtest::ObjectValue(store);
    RValue one = Real(1);
    ElementStore_Set(store, 0, &one);
    ElementStore_Set(store, 1, &one);

    RValue out;
    // With two elements stored, index 3 lies past the end and the answer is false. An unknown name
    // on a plain object answers true instead.
    JS_DefaultDelete(array, &out, "3", false);
    EXPECT_EQ(out.val, 0.0);
    JS_DefaultDelete(array, &out, "1", false);
    EXPECT_EQ(out.val, 1.0);
    // Deleting an element leaves undefined in its slot and does not move the others or shrink the
    // store, so the count is still 2.
    EXPECT_EQ(RValue_Kind(&store->slots[1]), kRValueUndefined);
    EXPECT_EQ(store->slotCount, 2);
}

TEST_F(PropertiesTest, AccessorWithoutGetterReadsUndefined)
{
    ZkObjectBase* object = NewObject();
    RValue accessor = AccessorValue(Accessor_New(), kMemberConfigurable);
    ASSERT_EQ(JS_DefineOwnProperty(object, "x", &accessor, false), kDefineDone);
    // Starts as 9 so that a read which left the output untouched would be noticed.
    RValue out = Real(9);
    JS_GetProperty(object, &out, "x");
    EXPECT_EQ(RValue_Kind(&out), kRValueUndefined);
}

TEST_F(PropertiesTest, GetPropertyRunsTheInheritedGetterWithTheObjectAsSelf)
{
    ZkObjectBase* parent = NewObject();
    ZkObjectBase* child = NewObject();
    // The accessor will live on the parent only, so reading "x" on the child has to go through the
    // prototype link.
    child->prototype = parent;
    RValue accessor = AccessorValue(JS_NewAccessorPair(&Getter, &Setter), kMemberConfigurable);
    ASSERT_EQ(JS_DefineOwnProperty(parent, "x", &accessor, false), kDefineDone);
    RValue out;
    JS_GetProperty(child, &out, "x");
    EXPECT_EQ(out.val, kGetterResult);
    ASSERT_EQ(g_Log.getterSelves.size(), 1u);
    // Self is the object the read started from, not the one that holds the accessor. The handler
    // receives it as a CInstance pointer, hence the cast back before comparing.
    EXPECT_EQ(reinterpret_cast<ZkObjectBase*>(g_Log.getterSelves[0]), child);
}

TEST_F(PropertiesTest, PutOnAnInheritedAccessorCallsTheSetterAndAddsNoOwnMember)
{
    ZkObjectBase* parent = NewObject();
    ZkObjectBase* child = NewObject();
    child->prototype = parent;
    RValue accessor = AccessorValue(JS_NewAccessorPair(&Getter, &Setter), kMemberConfigurable);
    ASSERT_EQ(JS_DefineOwnProperty(parent, "x", &accessor, false), kDefineDone);
    RValue value = Real(7);
    JS_PutProperty(child, &value, "x", true);
    ASSERT_EQ(g_Log.setterSelves.size(), 1u);
    EXPECT_EQ(reinterpret_cast<ZkObjectBase*>(g_Log.setterSelves[0]), child);
    EXPECT_EQ(g_Log.setterValues[0], 7.0);
    // The setter takes the value 7 in place of a store, so the child gets no property that would
    // hide the parent's accessor.
    EXPECT_EQ(OwnKind(child, "x"), kRValueUnset);
}

TEST_F(PropertiesTest, PutRespectsWritableAndKeepsTheOwnBits)
{
    ZkObjectBase* object = NewObject();
    // The two properties differ only in the writable bit, so that bit alone explains why one put
    // is refused and the other accepted.
    RValue readOnly = Real(1, kMemberEnumerable);
    RValue writable = Real(1, kMemberEnumerable | kMemberWritable);
    JS_DefineOwnProperty(object, "ro", &readOnly, false);
    JS_DefineOwnProperty(object, "rw", &writable, false);
    RValue value = Real(8);
    EXPECT_EQ(JS_PutProperty(object, &value, "ro", false), kPutRefused);
    // With the last argument true the refusal is raised, with "NoMessage" as its text. With false
    // it is only returned as kPutRefused.
    EXPECT_EQ(ErrorOf([&] { JS_PutProperty(object, &value, "ro", true); }), "NoMessage");
    EXPECT_EQ(Own(object, "ro").val, 1.0);

    EXPECT_EQ(JS_PutProperty(object, &value, "rw", false), kDefineDone);
    EXPECT_EQ(Own(object, "rw").val, 8.0);
    // The value put has no bits set, so these must come from the existing property: a put replaces
    // the value and leaves the attributes alone.
    EXPECT_EQ(Own(object, "rw").flags, kMemberEnumerable | kMemberWritable);

    EXPECT_EQ(JS_PutProperty(object, &value, "fresh", false), kDefineDone);
    // A put that creates a property gives it all bits, unlike a definition, which would have taken
    // the value's flags of 0 literally.
    EXPECT_EQ(Own(object, "fresh").flags, kPropertyAllBits);

    // An inherited read-only property blocks a put on the child.
    ZkObjectBase* child = NewObject();
    child->prototype = object;
    EXPECT_FALSE(JS_CanPut(child, "ro"));
    EXPECT_TRUE(JS_CanPut(child, "rw"));
    // "unknown" exists nowhere on the chain, so a put would have to add it to the child, and a
    // non-extensible object cannot take it.
    child->flags &= ~kObjectFlagExtensible;
    EXPECT_FALSE(JS_CanPut(child, "unknown"));
}

TEST_F(PropertiesTest, PutOnAccessorWithoutSetterIsRefused)
{
    ZkObjectBase* object = NewObject();
    RValue accessor = AccessorValue(JS_NewAccessorPair(&Getter, nullptr), kMemberConfigurable);
    // A pair made without a setter handler still holds a function object.
    RValue bare = AccessorValue(Accessor_New(), kMemberConfigurable);
    JS_DefineOwnProperty(object, "getOnly", &bare, false);
    // The accessor from Accessor_New has nothing in its setter place, so a put is turned down. The
    // pair below was given a null handler yet passes, because the test is for a function object
    // and not for a working handler.
    EXPECT_FALSE(JS_CanPut(object, "getOnly"));
    JS_DefineOwnProperty(object, "pair", &accessor, false);
    EXPECT_TRUE(JS_CanPut(object, "pair"));
}

TEST_F(PropertiesTest, SameValueTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RValue a;
    RValue b;
    RValue_InitString(&a, "abc");
    RValue_InitString(&b, "abc");
    RValue c = RValue_MakeUndefined();
    RValue_InitString(&c, "abd");
    struct Case
    {
        RValue x;
        RValue y;
        bool same;
    };
    // Numbers match as with ==: 0 equals -0.0 and NaN does not equal itself. The kinds must agree
    // too, so int32 4 and real 4 differ, as do undefined and null. Strings match by text, and two
    // true bools are expected to answer false.
    const Case cases[] = {
        {Real(1), Real(1), true},
        {Real(0), Real(-0.0), true},
        {Real(nan), Real(nan), false},
        {RValue_MakeInt32(4), RValue_MakeInt32(4), true},
        {RValue_MakeInt64(4), RValue_MakeInt64(5), false},
        {RValue_MakeInt32(4), Real(4), false},
        {a, b, true},
        {a, c, false},
        {RValue_MakeUndefined(), RValue_MakeUndefined(), true},
        {RValue_MakeKind(kRValueNull), RValue_MakeKind(kRValueNull), true},
        {RValue_MakeUndefined(), RValue_MakeKind(kRValueNull), false},
        {RValue_MakeBool(true), RValue_MakeBool(true), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(JS_SameValue(&cases[i].x, &cases[i].y), cases[i].same) << "case " << i;
    // Released only after the loop, because the table rows refer to the same strings.
    RValue_DropRef(&a);
    RValue_DropRef(&b);
    RValue_DropRef(&c);
}

TEST_F(PropertiesTest, DescriptorRoundTripOfADataProperty)
{
    // The descriptor leaves out "configurable" on purpose: a missing attribute counts as false, so
    // the property ends up with just the writable and enumerable bits.
    ZkObjectBase* descriptor = NewObject();
    RValue value = Real(12, kPropertyAllBits);
    RValue yes = RValue_MakeBool(true);
    yes.flags = kPropertyAllBits;
    JS_DefineOwnProperty(descriptor, "value", &value, false);
    JS_DefineOwnProperty(descriptor, "writable", &yes, false);
    JS_DefineOwnProperty(descriptor, "enumerable", &yes, false);

    RValue property;
    ASSERT_EQ(JS_ToPropertyDescriptor(&property, Ref(objtest::ObjectValue(descriptor))), kDescriptorDone);
    EXPECT_EQ(property.val, 12.0);
    EXPECT_EQ(property.flags, kMemberWritable | kMemberEnumerable);

    RValue back;
    JS_FromPropertyDescriptor(&back, &property);
    auto* object = static_cast<ZkObjectBase*>(back.ptr);
    // This object was made by the conversion and not by NewObject, so it needs a root of its own
    // before the reads below.
    GCGeneration_AddRoot(GC_Generation(0), object);
    RValue read;
    JS_GetProperty(object, &read, "value");
    EXPECT_EQ(read.val, 12.0);
    JS_GetProperty(object, &read, "writable");
    EXPECT_EQ(read.val, 1.0);
    JS_GetProperty(object, &read, "configurable");
    // Converting back writes the missing attribute out as an explicit false, where the original
    // descriptor had no such member. A data property gets no "get" member at all.
    EXPECT_EQ(RValue_Kind(&read), kRValueBool);
    EXPECT_EQ(read.val, 0.0);
    EXPECT_FALSE(JS_HasProperty(object, "get"));
}

TEST_F(PropertiesTest, DescriptorWithGetterMakesAnAccessor)
{
    ZkObjectBase* descriptor = NewObject();
    ZkObjectBase* getter = JS_NewNativeFunction(&Getter, 0, false);
    RValue getterValue = objtest::ObjectValue(getter);
    getterValue.flags = kPropertyAllBits;
    JS_DefineOwnProperty(descriptor, "get", &getterValue, false);

    RValue property;
    ASSERT_EQ(JS_ToPropertyDescriptor(&property, Ref(objtest::ObjectValue(descriptor))), kDescriptorDone);
    ASSERT_TRUE(JS_IsAccessorProperty(&property));
    ZkObjectBase* accessor = Accessor_Of(&property);
    // Inside the accessor the function is stored under the kind kRValueAccessor, while the pointer
    // still leads to the same function object that the descriptor supplied.
    EXPECT_EQ(RValue_Kind(&accessor->slots[kAccessorGetterIndex]), kRValueAccessor);
    EXPECT_EQ(accessor->slots[kAccessorGetterIndex].ptr, getter);

    RValue back;
    JS_FromPropertyDescriptor(&back, &property);
    auto* object = static_cast<ZkObjectBase*>(back.ptr);
    GCGeneration_AddRoot(GC_Generation(0), object);
    RValue read;
    JS_GetProperty(object, &read, "get");
    EXPECT_EQ(read.ptr, getter);
    JS_GetProperty(object, &read, "set");
    // No setter was given, so the returned descriptor reads undefined for it.
    EXPECT_EQ(RValue_Kind(&read), kRValueUndefined);
}

TEST_F(PropertiesTest, InvalidDescriptors)
{
    RValue property;
    RValue number = Real(1);
    // A descriptor must be an object, so a bare number is rejected before any member could matter.
    EXPECT_EQ(JS_ToPropertyDescriptor(&property, &number), kDescriptorInvalid);

    ZkObjectBase* notFunction = NewObject();
    RValue five = Real(5, kPropertyAllBits);
    JS_DefineOwnProperty(notFunction, "get", &five, false);
    EXPECT_EQ(JS_ToPropertyDescriptor(&property, Ref(objtest::ObjectValue(notFunction))), kDescriptorInvalid);

    // Having both "get" and "value" would describe an accessor and a data property at once. Each
    // member is acceptable alone, and the combination is what makes the descriptor invalid.
    ZkObjectBase* mixed = NewObject();
    RValue getter = objtest::ObjectValue(JS_NewNativeFunction(&Getter, 0, false));
    getter.flags = kPropertyAllBits;
    JS_DefineOwnProperty(mixed, "get", &getter, false);
    JS_DefineOwnProperty(mixed, "value", &five, false);
    EXPECT_EQ(JS_ToPropertyDescriptor(&property, Ref(objtest::ObjectValue(mixed))), kDescriptorInvalid);

    // An unset value stands for a property that does not exist, and converting it gives undefined
    // instead of a descriptor object.
    RValue absent = RValue_MakeKind(kRValueUnset);
    JS_FromPropertyDescriptor(&property, &absent);
    EXPECT_EQ(RValue_Kind(&property), kRValueUndefined);
}

TEST_F(PropertiesTest, CallbacksAreFoundUpTheChainAndCalledWithTheStartObject)
{
    // Static because the callback must be a lambda without captures to convert to a plain function
    // pointer, so it can only report through storage that outlives the call.
    static ZkObjectBase* s_seen = nullptr;
    ZkObjectBase* parent = NewObject();
    ZkObjectBase* child = NewObject();
    child->prototype = parent;
    // An empty callback field sends the search on to the prototype. The child's define callback
    // stays in place, so the last check finds it without leaving the child.
    child->getMember = nullptr;
    parent->getMember = [](ZkObjectBase* object, RValue* out, const char*)
    {
        s_seen = object;
        *out = RValue_MakeReal(3);
    };
    RValue out;
    JS_GetOwnProperty(child, &out, "anything");
    EXPECT_EQ(s_seen, child);
    EXPECT_EQ(out.val, 3.0);
    EXPECT_EQ(Object_FindDefineCallback(child), &JS_DefineOwnProperty);
}

TEST_F(PropertiesTest, ModelServicesAreInstalled)
{
    Wire_ObjectModelServices();
    const ObjectModelServices* services = ObjectMembers_ModelServices();
    EXPECT_EQ(services->defaultGet, &JS_DefaultGet);
    EXPECT_EQ(services->defaultDefine, &JS_DefineOwnProperty);
    ASSERT_NE(services->newNativeFunction, nullptr);
    ASSERT_NE(services->getChainMember, nullptr);
    // A (result, self) handler becomes a callable native function object.
    static ZkObjectBase* s_self = nullptr;
    // The service takes a handler with fewer parameters than Getter has, yet the object it returns
    // can be called through JS_CallFunction like other functions. The call below passes self and
    // expects the handler to receive exactly that object.
    ZkObjectBase* function = services->newNativeFunction(
        [](RValue* result, ZkObjectBase* self)
        {
            s_self = self;
            *result = RValue_MakeReal(11);
        },
        0);
    ASSERT_NE(function, nullptr);
    ZkObjectBase* self = NewObject();
    RValue result = RValue_MakeUndefined();
    EXPECT_EQ(JS_CallFunction(self, self, &result, function, 0, nullptr), kCallDone);
    EXPECT_EQ(result.val, 11.0);
    EXPECT_EQ(s_self, self);

    RValue found;
    RValue value = Real(4, kPropertyAllBits);
    JS_DefineOwnProperty(self, "m", &value, false);
    // Returns whether the member exists and delivers its value through the output argument.
    EXPECT_TRUE(services->getChainMember(self, "m", &found));
    EXPECT_EQ(found.val, 4.0);
}

} // namespace
