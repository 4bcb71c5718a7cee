// Kind tests, conversions, naming, methods and weak references through the
// registry. Scripts for the method cases come from a small script table over
// compiled functions.
#include "Files/Function/Function_Math.h"
#include "Files/Function/Function_Type.h"

#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/GC.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Code/ScriptRef.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/WeakRef.h"

#include "GameBuiltinCall.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using gamebuiltins::GameCall;
using gamebuiltins::RealOf;

namespace
{

// A value the test holds and releases.
struct Held
{
    // Starts as undefined, a kind without a reference, so that destroying an empty holder releases
    // nothing.
    RValue value = RValue_MakeUndefined();
    Held() = default;
    // Takes over the reference that comes with the value; the caller must not drop it as well.
    explicit Held(RValue v) : value(v) {}
    ~Held()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    // Copying is ruled out because two holders of one value would drop the same reference twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    uint32_t Kind() const { return RValue_Kind(&value); }
    // Meant for string results only; the kind is not checked here.
    std::string Text() const { return RValue_StringText(&value); }
    // A plain cast with no check of the kind, so tests assert kRValueObject before they look
    // inside the object.
    ZkObjectBase* Object() const { return static_cast<ZkObjectBase*>(value.ptr); }
};

RValue ObjectValue(ZkObjectBase* object)
{
    // Wraps a raw object pointer so that a test can pass it as an argument. No reference count is
    // changed here.
    RValue v = RValue_MakeKind(kRValueObject);
    v.ptr = object;
    return v;
}

RValue NewStructValue()
{
    RValue v = RValue_MakeUndefined();
    RValue_NewStruct(&v);
    return v;
}

// A new array value holding copies of the values.
RValue ArrayOf(const std::vector<RValue>& values)
{
    // The caller keeps its own references to the values it passes: MatrixIsSixteenNumbers still
    // drops its string after the array has been built from it.
    RefDynamicArrayOfRValue* array = Array_New();
    for (const RValue& v : values)
        Array_PushValue(array, &v);
    RValue out = RValue_MakeKind(kRValueArray);
    out.ptr = array;
    return out;
}

// ---- Script table over compiled functions -------------------------------------------------------

RValue* CompiledScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    // The body does nothing because the tests look at the function's address and never at a
    // result.
    return result;
}
// A second address, so that a test can tell that script 3 was bound to its own entry and not to a
// neighbour's.
RValue* OtherCompiledScript(CInstance*, CInstance*, RValue* result, int32_t, RValue**)
{
    return result;
}

// Builds the bytes of a script table in memory. Each append returns the offset at which it landed,
// and later words store such offsets, so an item must be written before anything that points to
// it.
struct ScriptImage
{
    // The eight leading bytes mean that nothing appended gets offset 0.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    uint32_t Here() const { return uint32_t(bytes.size()); }
    // Writes the word with its lowest byte first, whatever the byte order of the host: 0x01020304
    // becomes 04 03 02 01.
    uint32_t Word(uint32_t word)
    {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
        return at;
    }
    // Adds the ending zero but no padding, so a word written after a text may start at an odd
    // offset.
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
};

// Gives each test freshly registered built-ins and, on request, a small script table. The table's
// bytes and entries are members, so they live as long as the global pointers to them, which
// TearDown removes.
class TypeBuiltinsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        Math_RegisterBuiltins();
        // Call_Services returns a reference to shared state, so a copy must be taken before the
        // next line changes it.
        m_savedCalls = Call_Services();
        // The rest of the service table stays as it was; only the hook that makes methods is set.
        Call_Services().makeMethod = &Method_MakeFromIndex;
    }
    void TearDown() override
    {
        // Tests that never called LoadScripts have nothing to take down.
        if (m_scriptsLoaded)
        {
            // The scripts go first and the compiled code link after them. The link must be gone
            // before the fixture dies, because it points at m_link and m_entries.
            Script_Free();
            CompiledCode_Install(nullptr);
        }
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        Builtin_FreeAll();
        // Assigns through the returned reference, which puts the whole saved table back, including
        // makeMethod.
        Call_Services() = m_savedCalls;
    }

    // Scripts 0..3 named after `names`, each bound to compiled entry i.
    void LoadScripts(const std::vector<std::string>& names)
    {
        std::vector<uint32_t> records;
        // For each script the name is written first, then a record of two words: the name's offset
        // and the entry index. With "vls_Script_a" first, the name takes 13 bytes from offset 8,
        // its record sits at 21 and 25, and the next name starts at 29.
        for (size_t i = 0; i < names.size(); ++i)
        {
            const uint32_t nameAt = m_image.Text(names[i]);
            const uint32_t record = m_image.Word(nameAt);
            m_image.Word(uint32_t(i));
            records.push_back(record);
        }
        // The chunk is a count followed by one record offset per script, so four scripts make 4 +
        // 4 * 4 = 20 bytes. It is written last because it needs the offsets of the records.
        const uint32_t chunk = m_image.Word(uint32_t(records.size()));
        for (uint32_t record : records)
            m_image.Word(record);
        m_entries.clear();
        for (size_t i = 0; i < names.size(); ++i)
        {
            // Entry 3 alone gets the other function, which
            // ScriptMethodsBindTheirSelfAndKnowTheirScript relies on.
            ScriptRefCompiledFunction fn = i == 3 ? &OtherCompiledScript : &CompiledScript;
            m_entries.push_back(CompiledCodeEntry{"unit", CompiledFunction_FromScript(fn), nullptr});
        }
        m_link = CompiledCodeLink{};
        m_link.codeCount = int32_t(m_entries.size());
        // Taken only after the vector is complete; another push_back could move the entries and
        // leave this pointer dangling.
        m_link.codeTable = m_entries.data();
        CompiledCode_Install(&m_link);
        // Set before the checks below, so that TearDown still removes the installed link when
        // loading fails.
        m_scriptsLoaded = true;
        // The chunk is passed with its own length, and the whole image with its size as the base
        // for the offsets stored inside. A failed ASSERT leaves only this function, not the
        // calling test.
        ASSERT_TRUE(Script_Load(m_image.bytes.data() + chunk, int32_t(m_image.Here() - chunk), m_image.bytes.data(),
                                int64_t(m_image.bytes.size())));
        ASSERT_TRUE(Script_Prepare());
    }

    // Looks ids up by name, so the tests do not depend on the order of the rows. An unknown name
    // is reported as a failure and gives -1.
    static int32_t IdOf(const char* name)
    {
        int32_t id = -1;
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        return id;
    }

    // An empty string means that the call returned without an error.
    static std::string ErrorOf(const char* name, Args&& args)
    {
        try
        {
            // The holder releases the result when the call does not throw.
            Held result(GameCall(name, static_cast<Args&&>(args)));
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "";
    }

    // The loader is given pointers into these bytes, so nothing may be appended once LoadScripts
    // has run.
    ScriptImage m_image;
    // m_link.codeTable points into this vector.
    std::vector<CompiledCodeEntry> m_entries;
    CompiledCodeLink m_link{};
    bool m_scriptsLoaded = false;
    CallServices m_savedCalls = {};
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- Kind tests --------------------------------------------------------------------------------

TEST_F(TypeBuiltinsTest, KindTestsAnswerOneOrZeroByKind)
{
    // Holds its value without releasing it, which works because the kinds in the table carry no
    // reference.
    struct Case
    {
        const char* name;
        RValue value;
        double expected;
    };
    // The tests look at the exact kind and not at the value: the real 1 is not a bool, and an
    // int32 is numeric but not "real". A vec44 value passes is_matrix by its kind; arrays have a
    // test of their own below.
    const Case cases[] = {
        {"is_numeric", RValue_MakeBool(true), 1},
        {"is_numeric", RValue_MakeInt64(4), 1},
        {"is_numeric", RValue_MakeInt32(4), 1},
        {"is_numeric", RValue_MakeUndefined(), 0},
        {"is_real", RValue_MakeInt32(1), 0},
        {"is_real", R(1), 1},
        {"is_bool", RValue_MakeBool(false), 1},
        {"is_bool", R(1), 0},
        {"is_int32", RValue_MakeInt32(1), 1},
        {"is_int64", RValue_MakeInt64(1), 1},
        {"is_ptr", RValue_MakePtr(nullptr), 1},
        {"is_undefined", RValue_MakeUndefined(), 1},
        {"is_vec3", RValue_MakeKind(kRValueVec3), 1},
        {"is_vec4", RValue_MakeKind(kRValueVec4), 1},
        {"is_matrix", RValue_MakeKind(kRValueVec44), 1},
        {"is_string", R(1), 0},
        {"is_array", R(1), 0},
        {"is_struct", R(1), 0},
        {"is_method", R(1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RealOf(GameCall(c.name, Args{c.value})), c.expected) << c.name << " of kind " << c.value.kind;
    Held text(GameCall("is_string", Args{S("x")}));
    EXPECT_EQ(RealOf(text.value), 1.0);
    // Without an argument the test sees undefined rather than reading past the call.
    EXPECT_EQ(RealOf(GameCall("is_undefined", Args{})), 1.0);
}

TEST_F(TypeBuiltinsTest, MatrixIsSixteenNumbers)
{
    std::vector<RValue> sixteen(16, R(1));
    // An int32 and an int64 among the reals must not spoil the matrix: each numeric kind counts as
    // a number.
    sixteen[3] = RValue_MakeInt32(2);
    sixteen[7] = RValue_MakeInt64(3);
    EXPECT_EQ(RealOf(GameCall("is_matrix", Args{ArrayOf(sixteen)})), 1.0);
    // One element short of 16 is already no matrix.
    std::vector<RValue> fifteen(15, R(1));
    EXPECT_EQ(RealOf(GameCall("is_matrix", Args{ArrayOf(fifteen)})), 0.0);
    std::vector<RValue> withText(16, R(1));
    // The text "1" could be converted to a number, but the elements are judged by kind, so it
    // disqualifies the array.
    withText[5] = S("1");
    EXPECT_EQ(RealOf(GameCall("is_matrix", Args{ArrayOf(withText)})), 0.0);
    // The array was given its own share of the string, so the reference held by the vector is
    // released here.
    RValue_DropRef(&withText[5]);
    EXPECT_EQ(RealOf(GameCall("is_array", Args{ArrayOf(fifteen)})), 1.0);
}

TEST_F(TypeBuiltinsTest, StructsAndMethodsAreStructsInstancesAreNot)
{
    RValue plain = NewStructValue();
    EXPECT_EQ(RealOf(GameCall("is_struct", Args{plain})), 1.0);
    // A method is an object too, so is_struct accepts it; is_method is what separates it from the
    // plain struct.
    Held native(GameCall("method", Args{RValue_MakeUndefined(), R(IdOf("abs"))}));
    ASSERT_EQ(native.Kind(), kRValueObject);
    EXPECT_EQ(RealOf(GameCall("is_struct", Args{native.value})), 1.0);
    EXPECT_EQ(RealOf(GameCall("is_method", Args{native.value})), 1.0);
    EXPECT_EQ(RealOf(GameCall("is_method", Args{plain})), 0.0);
    // A struct relabelled as an instance shows that is_struct looks at the object's kind field and
    // not just at the value's kind.
    ZkObjectBase* instanceLike = static_cast<ZkObjectBase*>(NewStructValue().ptr);
    instanceLike->kind = kObjectKindInstance;
    EXPECT_EQ(RealOf(GameCall("is_struct", Args{ObjectValue(instanceLike)})), 0.0);
    // The object was created as a struct, so its real kind is put back before cleanup can meet it.
    instanceLike->kind = kObjectKindStruct;
}

TEST_F(TypeBuiltinsTest, NanAndInfinityTestsNeverRaise)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RealOf(GameCall("is_nan", Args{R(nan)})), 1.0);
    EXPECT_EQ(RealOf(GameCall("is_nan", Args{R(1)})), 0.0);
    EXPECT_EQ(RealOf(GameCall("is_infinity", Args{R(-inf)})), 1.0);
    // The largest finite double must not count as infinite.
    EXPECT_EQ(RealOf(GameCall("is_infinity", Args{R(DBL_MAX)})), 0.0);
    Held text(S("abc"));
    // A string that is no number, undefined and an array cannot be read as a number. The answer is
    // 0 and no exception leaves the call.
    EXPECT_EQ(RealOf(GameCall("is_nan", Args{S("abc")})), 0.0);
    EXPECT_EQ(RealOf(GameCall("is_infinity", Args{RValue_MakeUndefined()})), 0.0);
    EXPECT_EQ(RealOf(GameCall("is_nan", Args{ArrayOf({})})), 0.0);
    // The calls above had values that cannot be converted, so this is where a suppression or
    // raised flag left behind would show.
    EXPECT_FALSE(Error_IsSuppressed());
    EXPECT_FALSE(Error_IsRaised());
    // An error raised before the test stays raised.
    Error_SetRaised(true);
    GameCall("is_nan", Args{S("abc")});
    // The test must put back the earlier raised state, not simply clear it.
    EXPECT_TRUE(Error_IsRaised());
}

// ---- Conversions -------------------------------------------------------------------------------

TEST_F(TypeBuiltinsTest, ConversionsMakeTheirTargetKinds)
{
    EXPECT_EQ(RealOf(GameCall("real", Args{S("12.5")})), 12.5);
    EXPECT_EQ(RealOf(GameCall("real", Args{RValue_MakeInt32(-7)})), -7.0);
    // A real becomes true or false by a threshold and not by being nonzero: 0.6 gives true, while
    // 0.4 gives false.
    RValue b = GameCall("bool", Args{R(0.6)});
    EXPECT_EQ(RValue_Kind(&b), kRValueBool);
    EXPECT_EQ(b.val, 1.0);
    b = GameCall("bool", Args{R(0.4)});
    EXPECT_EQ(b.val, 0.0);
    // The fraction is cut off and not rounded: 3.9 becomes 3.
    RValue i = GameCall("int64", Args{R(3.9)});
    EXPECT_EQ(RValue_Kind(&i), kRValueInt64);
    EXPECT_EQ(i.v64, 3);
    // Text is read as hexadecimal without a prefix, so "ff" is 255.
    RValue p = GameCall("ptr", Args{S("ff")});
    EXPECT_EQ(RValue_Kind(&p), kRValuePtr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(p.ptr), 0xff);
    // A number is used as the address value itself, again with its fraction cut off.
    p = GameCall("ptr", Args{R(12.7)});
    EXPECT_EQ(reinterpret_cast<intptr_t>(p.ptr), 12);
    // Kinds without a pointer form raise, and the message names the kind.
    EXPECT_EQ(ErrorOf("ptr", Args{ArrayOf({})}), "PTR argument is array");
    EXPECT_EQ(ErrorOf("ptr", Args{RValue_MakeUndefined()}), "PTR argument is undefined");
}

// ---- Naming ------------------------------------------------------------------------------------

TEST_F(TypeBuiltinsTest, TypeofNamesKinds)
{
    EXPECT_EQ(Held(GameCall("typeof", Args{R(1)})).Text(), "number");
    EXPECT_EQ(Held(GameCall("typeof", Args{RValue_MakeInt64(1)})).Text(), "int64");
    EXPECT_EQ(Held(GameCall("typeof", Args{RValue_MakeBool(true)})).Text(), "bool");
    EXPECT_EQ(Held(GameCall("typeof", Args{NewStructValue()})).Text(), "struct");
    // Structs and methods share the object kind, so typeof has to look inside the object to tell
    // them apart.
    Held native(GameCall("method", Args{RValue_MakeUndefined(), R(IdOf("sqrt"))}));
    EXPECT_EQ(Held(GameCall("typeof", Args{native.value})).Text(), "method");
    // Unset is not the same as undefined: it has no type name here and raises.
    EXPECT_EQ(ErrorOf("typeof", Args{RValue_MakeKind(kRValueUnset)}), "typeof : argument is unset");
}

TEST_F(TypeBuiltinsTest, InstanceofNamesObjectsByKindAndClass)
{
    ZkObjectBase* point = static_cast<ZkObjectBase*>(NewStructValue().ptr);
    // The script prefix is removed, so the class shows under its plain name.
    point->className = "vls_Script_Point";
    EXPECT_EQ(Held(GameCall("instanceof", Args{ObjectValue(point)})).Text(), "Point");
    // A name that starts with the anonymous struct mark collapses to "struct", and the number
    // behind it is lost.
    point->className = "___struct___42";
    EXPECT_EQ(Held(GameCall("instanceof", Args{ObjectValue(point)})).Text(), "struct");
    point->className = "Vector";
    EXPECT_EQ(Held(GameCall("instanceof", Args{ObjectValue(point)})).Text(), "Vector");
    // An object without a class name still gets a text, so callers need no null check.
    point->className = nullptr;
    EXPECT_EQ(Held(GameCall("instanceof", Args{ObjectValue(point)})).Text(), "<unknown>");
    // The same kind of method object is called "method" by typeof but "function" by instanceof.
    Held native(GameCall("method", Args{RValue_MakeUndefined(), R(IdOf("sqrt"))}));
    EXPECT_EQ(Held(GameCall("instanceof", Args{native.value})).Text(), "function");
    Held weak(GameCall("weak_ref_create", Args{NewStructValue()}));
    EXPECT_EQ(Held(GameCall("instanceof", Args{weak.value})).Text(), "weakref");
    // Values that are not objects, arrays included, give undefined rather than an error.
    EXPECT_EQ(Held(GameCall("instanceof", Args{R(3)})).Kind(), kRValueUndefined);
    EXPECT_EQ(Held(GameCall("instanceof", Args{ArrayOf({})})).Kind(), kRValueUndefined);
    // Exactly one argument is accepted. A call with none gets the same "too many" message, so the
    // wording does not tell the two cases apart.
    EXPECT_EQ(ErrorOf("instanceof", Args{R(1), R(2)}), "too many arguments to instanceof");
    EXPECT_EQ(ErrorOf("instanceof", Args{}), "too many arguments to instanceof");
}

TEST_F(TypeBuiltinsTest, ZkAsmReadsItsTextAndDoesNothing)
{
    EXPECT_EQ(Held(GameCall("zkAsm", Args{S("mov a, b\nret\n")})).Kind(), kRValueUndefined);
}

// ---- Methods -----------------------------------------------------------------------------------

TEST_F(TypeBuiltinsTest, BuiltinIdGivesANativeFunctionThatIgnoresTheTarget)
{
    RValue self = NewStructValue();
    Held native(GameCall("method", Args{self, R(IdOf("abs"))}));
    ASSERT_EQ(native.Kind(), kRValueObject);
    auto* ref = static_cast<CScriptRef*>(native.Object());
    // The kind is asserted after the cast but before other CScriptRef fields are read, since they
    // exist only on a script reference.
    ASSERT_EQ(ref->kind, kObjectKindScriptRef);
    // A struct was passed as the target, but a built-in id makes an unbound function, so the field
    // stays unset and method_get_self answers undefined.
    EXPECT_EQ(RValue_Kind(&ref->boundSelf), kRValueUnset) << "not bound to the target";
    EXPECT_EQ(Held(GameCall("method_get_self", Args{native.value})).Kind(), kRValueUndefined);
    EXPECT_EQ(RealOf(GameCall("method_get_index", Args{native.value})), double(IdOf("abs")));
    // Two rows sharing a handler: the search runs from the last row.
    Held length(GameCall("method", Args{RValue_MakeUndefined(), R(IdOf("array_length"))}));
    EXPECT_EQ(RealOf(GameCall("method_get_index", Args{length.value})), double(IdOf("array_length_1d")));
}

TEST_F(TypeBuiltinsTest, MethodOfNothingGivesUndefined)
{
    // No scripts are loaded in this test, so 100077 names no script, and the other numbers match
    // nothing either. A struct that is not a method also gives undefined, without an error.
    EXPECT_EQ(Held(GameCall("method", Args{RValue_MakeUndefined(), R(-1)})).Kind(), kRValueUndefined);
    EXPECT_EQ(Held(GameCall("method", Args{RValue_MakeUndefined(), R(0x1000000 + 5000)})).Kind(), kRValueUndefined);
    EXPECT_EQ(Held(GameCall("method", Args{RValue_MakeUndefined(), R(100000 + 77)})).Kind(), kRValueUndefined);
    EXPECT_EQ(Held(GameCall("method", Args{RValue_MakeUndefined(), NewStructValue()})).Kind(), kRValueUndefined);
    // The target -16 is accepted without a search for an instance that would fail.
    EXPECT_EQ(Held(GameCall("method", Args{R(-16), R(IdOf("abs"))})).Kind(), kRValueObject);
    // The target is resolved even though a built-in ignores it, so an unknown instance id raises.
    EXPECT_EQ(ErrorOf("method", Args{R(123456), R(IdOf("abs"))}), "Unable to find instance for id 123456");
    EXPECT_EQ(Held(GameCall("method_get_self", Args{R(4)})).Kind(), kRValueUndefined);
    EXPECT_EQ(Held(GameCall("method_get_index", Args{NewStructValue()})).Kind(), kRValueUndefined);
}

TEST_F(TypeBuiltinsTest, ScriptMethodsBindTheirSelfAndKnowTheirScript)
{
    LoadScripts({"vls_Script_a", "vls_Script_b", "vls_Script_c", "vls_Script_Point"});
    // Script numbers start at 100000, so 100003 is script 3, the one bound to OtherCompiledScript.
    Held unbound(GameCall("method", Args{RValue_MakeUndefined(), R(100003)}));
    ASSERT_EQ(unbound.Kind(), kRValueObject);
    auto* ref = static_cast<CScriptRef*>(unbound.Object());
    EXPECT_EQ(ref->compiledFunction, &OtherCompiledScript);
    // Method objects share one prototype, compared here by address, while constructPrototype
    // belongs to the script.
    EXPECT_EQ(ref->prototype, Method_SharedPrototype());
    EXPECT_STREQ(ref->prototype->className, "[[Method]]");
    ASSERT_NE(ref->constructPrototype, nullptr);
    // The very same object as the script's static struct, not a copy, so both see the same
    // changes.
    EXPECT_EQ(ref->constructPrototype, Script_Get(3)->staticStruct);
    EXPECT_STREQ(ref->constructPrototype->className, "vls_Script_Point");
    EXPECT_EQ(Held(GameCall("method_get_self", Args{unbound.value})).Kind(), kRValueUndefined);
    // The number comes back with its 100000 offset, so it can be passed to "method" again.
    EXPECT_EQ(RealOf(GameCall("method_get_index", Args{unbound.value})), 100003.0);
    EXPECT_EQ(Held(GameCall("typeof", Args{unbound.value})).Text(), "method");

    RValue self = NewStructValue();
    // Here the function is given as an existing method instead of a number; the result is bound to
    // the struct, while the first method stays unbound.
    Held bound(GameCall("method", Args{self, unbound.value}));
    ASSERT_EQ(bound.Kind(), kRValueObject);
    Held gotSelf(GameCall("method_get_self", Args{bound.value}));
    ASSERT_EQ(gotSelf.Kind(), kRValueObject);
    // Compares addresses: the method holds the struct itself and not a copy of it.
    EXPECT_EQ(gotSelf.value.ptr, self.ptr);
    EXPECT_EQ(static_cast<CScriptRef*>(bound.Object())->constructPrototype, ref->constructPrototype)
        << "one prototype per script";
}

TEST_F(TypeBuiltinsTest, FunctionIndicesCallableFromCompiledCodeMakeMethods)
{
    RValue made = RValue_MakeUndefined();
    const RValue noSelf = RValue_MakeUndefined();
    // The direct form writes into the caller's value and takes a plain index, without boxed
    // arguments or a registry call.
    Method_FromFunctionIndex(&made, &noSelf, IdOf("sqrt"));
    ASSERT_EQ(RValue_Kind(&made), kRValueObject);
    // Works on the object pointer and returns a plain integer, so the kind has to be checked
    // first, as above.
    EXPECT_EQ(Method_GetIndex(static_cast<ZkObjectBase*>(made.ptr)), IdOf("sqrt"));
}

// ---- Weak references ---------------------------------------------------------------------------

TEST_F(TypeBuiltinsTest, WeakReferencesFollowTheirTargetsLife)
{
    RValue target = NewStructValue();
    Held weak(GameCall("weak_ref_create", Args{target}));
    ASSERT_EQ(weak.Kind(), kRValueObject);
    EXPECT_EQ(weak.Object()->kind, kObjectKindWeakRef);
    // The target counts the weak references that point to it.
    EXPECT_EQ(static_cast<ZkObjectBase*>(target.ptr)->weakRefCount, 1);
    RValue alive = GameCall("weak_ref_alive", Args{weak.value});
    EXPECT_EQ(RValue_Kind(&alive), kRValueBool);
    EXPECT_EQ(alive.val, 1.0);
    // Frees the target while the weak reference still exists. From here on target.ptr is dangling
    // and must not be used; only the weak reference is asked.
    GC_FreeObject(static_cast<ZkObjectBase*>(target.ptr), false);
    alive = GameCall("weak_ref_alive", Args{weak.value});
    // A dead reference still answers with a bool. Undefined is kept for arguments that are no weak
    // reference at all, such as the number below.
    EXPECT_EQ(RValue_Kind(&alive), kRValueBool);
    EXPECT_EQ(alive.val, 0.0);
    EXPECT_EQ(Held(GameCall("weak_ref_alive", Args{R(3)})).Kind(), kRValueUndefined);
}

TEST_F(TypeBuiltinsTest, WeakRefArgumentErrors)
{
    EXPECT_EQ(ErrorOf("weak_ref_create", Args{}), "incorrect number of arguments to weak_ref_create");
    EXPECT_EQ(ErrorOf("weak_ref_create", Args{R(5)}), "invalid argument passed to weak_ref_create");
    EXPECT_EQ(ErrorOf("weak_ref_alive", Args{R(1), R(2)}), "incorrect number of arguments to weak_ref_alive");
    EXPECT_EQ(ErrorOf("weak_ref_any_alive", Args{}), "incorrect number of arguments to weak_ref_any_alive");
    // One to three arguments are accepted: the array, a start and a count. Four are too many.
    EXPECT_EQ(ErrorOf("weak_ref_any_alive", Args{ArrayOf({}), R(0), R(1), R(2)}),
              "incorrect number of arguments to weak_ref_any_alive");
    EXPECT_EQ(ErrorOf("weak_ref_any_alive", Args{R(1)}), "first argument to weak_ref_any_alive is not an array");
    // An array value with no array attached, unlike ArrayOf({}), which has an empty one. The two
    // are told apart: this one raises, while the empty array gives undefined.
    RValue noStorage = RValue_MakeKind(kRValueArray);
    EXPECT_EQ(ErrorOf("weak_ref_any_alive", Args{noStorage}), "array passed to weak_ref_any_alive is invalid");
}

// Adds one dead and one live weak reference to the setup, so that each case is just an order of
// elements and a range.
class WeakRefAnyAliveTest : public TypeBuiltinsTest
{
  protected:
    void SetUp() override
    {
        // The base must run first, because weak_ref_create is called through the rows that it
        // registers.
        TypeBuiltinsTest::SetUp();
        RValue dying = NewStructValue();
        m_live = NewStructValue();
        m_deadRef = GameCall("weak_ref_create", Args{dying});
        m_liveRef = GameCall("weak_ref_create", Args{m_live});
        // The target dies only after its reference was made, which leaves m_deadRef a proper weak
        // reference without a live target.
        GC_FreeObject(static_cast<ZkObjectBase*>(dying.ptr), false);
    }

    // Result kind and truth of weak_ref_any_alive over `elements` with the
    // extra arguments.
    std::pair<uint32_t, double> AnyAlive(const std::vector<RValue>& elements, std::vector<RValue> extra = {})
    {
        // The array comes first, and start and count follow only when a case gives them, so the
        // defaults for missing arguments are tested as well.
        std::vector<RValue> args{ArrayOf(elements)};
        args.insert(args.end(), extra.begin(), extra.end());
        RValue r = GameCall("weak_ref_any_alive", Args(args));
        // The number has a meaning only for a bool result, so cases that expect undefined compare
        // the kind alone.
        return {RValue_Kind(&r), r.val};
    }

    RValue m_live = RValue_MakeUndefined();
    RValue m_deadRef = RValue_MakeUndefined();
    RValue m_liveRef = RValue_MakeUndefined();
};

TEST_F(WeakRefAnyAliveTest, AnyLiveReferenceInTheRange)
{
    using Result = std::pair<uint32_t, double>;
    const Result undefined{kRValueUndefined, 0.0};
    EXPECT_EQ(AnyAlive({}).first, kRValueUndefined);
    EXPECT_EQ(AnyAlive({m_deadRef, m_liveRef}), (Result{kRValueBool, 1.0}));
    EXPECT_EQ(AnyAlive({m_deadRef}), (Result{kRValueBool, 0.0}));
    // The live reference comes first and the answer is still undefined, so finding one cannot end
    // the scan early.
    EXPECT_EQ(AnyAlive({m_liveRef, R(1)}).first, kRValueUndefined) << "one non-reference spoils the answer";
    EXPECT_EQ(AnyAlive({R(1), m_liveRef}).first, kRValueUndefined);
    // Ranges: start 1 skips the live one; a negative start eats into the count.
    EXPECT_EQ(AnyAlive({m_liveRef, m_deadRef}, {R(1)}), (Result{kRValueBool, 0.0}));
    // Start -1 with count 2 covers positions -1 and 0, so only element 0 is looked at, and it is
    // live.
    EXPECT_EQ(AnyAlive({m_liveRef, m_deadRef}, {R(-1), R(2)}), (Result{kRValueBool, 1.0}));
    // The same range with the order swapped: element 0 is dead, and the live one at position 1 is
    // no longer reached.
    EXPECT_EQ(AnyAlive({m_deadRef, m_liveRef}, {R(-1), R(2)}), (Result{kRValueBool, 0.0}));
    EXPECT_EQ(AnyAlive({m_deadRef, R(1)}, {R(0), R(1)}), (Result{kRValueBool, 0.0})) << "the number lies outside";
    EXPECT_EQ(AnyAlive({m_liveRef}, {R(1)}).first, kRValueUndefined) << "start past the end";
    EXPECT_EQ(AnyAlive({m_liveRef}, {R(0), R(0)}).first, kRValueUndefined) << "empty count";
    // The count of 100 is cut to the two elements that exist instead of being refused.
    EXPECT_EQ(AnyAlive({m_liveRef, m_deadRef}, {R(0), R(100)}), (Result{kRValueBool, 1.0})) << "count cut";
    (void)undefined;
}

} // namespace
