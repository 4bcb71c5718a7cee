// JSON conversion: the text of reals, maps and lists to JSON and back,
// script values to JSON and back, and the two map services.
#include "Files/Function/Function_Json.h"

#include "Files/Base/Console.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionObjects.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/ObjectMembers.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/StructText.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Wiring.h"
#include "Files/Support/DsList.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsValue.h"
#include "Platform/MemoryManager.h"

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/CapturingConsole.h"

#include <gtest/gtest.h>

#include "support/TestLocale.h"
#include "support/TestRootContainer.h"

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale.h>
#include <string>

using gamebuiltins::GameCall;

namespace
{

// Owns one script value for a scope and releases its reference at the end, also when an ASSERT
// returns early. Copying is deleted because two holders of the same value would each drop the
// reference.
struct Held
{
    RValue value = RValue_MakeUndefined();
    Held() = default;
    explicit Held(RValue v) : value(v) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        // Reals, undefined and other plain kinds carry no reference, so they are passed over.
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
};

// Wraps the pointer without any reference call, so the result is a plain view of the object and is
// not put in a Held.
RValue ObjectValue(ZkObjectBase* object)
{
    RValue v = RValue_MakeKind(kRValueObject);
    v.ptr = object;
    return v;
}

// A wrong kind gives a marker text, so the comparison fails readably instead of reading a number
// as a string pointer.
std::string Text(const RValue& value)
{
    return RValue_Kind(&value) == kRValueString ? RValue_StringText(&value) : "<not a string>";
}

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

// The real variable registry and object model, an empty set of structures
// and the four JSON rows in the registry.
class JsonTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The console pointer is global. It is saved first and swapped, so tests can check that a
        // call printed nothing.
        m_saved = g_pConsole;
        g_pConsole = &m_console;
        Variable_InitTables(0, 0);
        Variable_SetByteCodeVersionFlag(true);
        Wire_VariableNameServices();
        CompiledCode_InstallServices();
        Properties_InstallServices();
        Wire_ObjectModelServices();
        // Structures and function rows are global as well. Clearing them makes indexes start at 0,
        // which the decode test relies on, and the rows must be registered after Builtin_FreeAll
        // or they would be lost.
        Ds_FreeAll();
        Builtin_FreeAll();
        Builtin_Register("json_encode", F_JsonEncode, 1, 0);
        Builtin_Register("json_decode", F_JsonDecode, 1, 0);
        Builtin_Register("json_stringify", F_JsonStringify, 1, 0);
        Builtin_Register("json_parse", F_JsonParse, 1, 0);
    }
    void TearDown() override
    {
        // Structures are freed while the services and variable tables still exist, since freeing
        // values may need them. The services are then unhooked and the tables freed, and the
        // console comes back last.
        Builtin_FreeAll();
        Ds_FreeAll();
        ObjectMembers_SetModelServices(nullptr);
        ObjectMembers_SetVariableNameServices(nullptr);
        Variable_FreeTables();
        Variable_SetByteCodeVersionFlag(false);
        g_pConsole = m_saved;
    }

    static ZkObjectBase* NewStruct()
    {
        ZkObjectBase* object = ZkObjectBase_Alloc(0, kRValueUnset, kObjectKindStruct, false);
        Object_InitPlainStruct(object);
        return object;
    }
    static std::string Stringify(RValue value)
    {
        // Text copies the characters into a std::string before the holder releases the result at
        // return.
        Held result(GameCall("json_stringify", Args{value}));
        return Text(result.value);
    }
    static std::string Encode(int32_t map)
    {
        Held result(GameCall("json_encode", Args{R(map)}));
        return Text(result.value);
    }
    // The result is a real on failure too (-1), so the kind check holds for both outcomes. Callers
    // must compare the index before using the map.
    static int32_t Decode(RValue argument)
    {
        Held result(GameCall("json_decode", Args{argument}));
        EXPECT_EQ(RValue_Kind(&result.value), kRValueReal);
        return int32_t(result.value.val);
    }
    // The value stored under a string key, or null.
    static RValue* MapValue(int32_t map, const char* key)
    {
        // The key string lives just for the lookup. The returned pointer points into the map's own
        // pair, so it must not be used after that entry or the map is gone. The map itself must
        // exist.
        Held k;
        RValue_InitString(&k.value, key);
        DsMapPair* pair = DsMap_Find(map)->Find(&k.value);
        return pair != nullptr ? &pair->value : nullptr;
    }
    static void MapSet(int32_t map, const char* key, const RValue& value)
    {
        Held k;
        RValue_InitString(&k.value, key);
        DsMap_Find(map)->Set(&k.value, &value, nullptr);
    }

    CapturingConsole m_console;
    tagIConsole* m_saved = nullptr;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- Number text -------------------------------------------------------------

TEST_F(JsonTest, RealsHaveThirtyTwoDigitsAndAPoint)
{
    struct Case
    {
        double value;
        const char* text;
    };
    // Up to 32 significant digits are written. 1e20 needs 21 and stays plain, while 1e40 would
    // need 41 and takes an exponent. A text with neither point nor exponent gets ".0", so 1
    // becomes "1.0". JSON has no literal for infinity or NaN, so these are quoted strings.
    const Case cases[] = {
        {0.1, "0.10000000000000000555111512312578"},
        {1.0, "1.0"},
        {1e20, "100000000000000000000.0"},
        {-0.0, "-0.0"},
        {1e40, "1.0000000000000000303786028427004e+40"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::infinity(), "\"infinity\""},
        {-std::numeric_limits<double>::infinity(), "\"-infinity\""},
        {std::nan(""), "\"nan\""},
    };
    for (const Case& c : cases)
    {
        char text[kJsonRealTextSize];
        Json_FormatReal(c.value, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.value;
        // json_stringify must give the same text as the formatter called directly.
        EXPECT_EQ(Stringify(R(c.value)), c.text) << c.value;
    }
}

// The number text must not follow the thread's or the process's locale.
TEST_F(JsonTest, NumberTextIgnoresACommaLocale)
{
    // TestLocale covers the process and uselocale below covers this thread. With a decimal comma,
    // 1.5 would print as "1,5" and reading "2.25" would stop at 2.
    TestLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << german.Error();
    locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    ASSERT_NE(comma, nullptr);
    locale_t previous = uselocale(comma);
    const std::string text = Stringify(R(1.5));
    Held parsed(GameCall("json_parse", Args{S("[2.25]")}));
    // The old locale is restored before anything is checked, so a failed ASSERT cannot leave the
    // thread in the comma locale. It must also happen before freelocale, as a locale in use may
    // not be freed.
    uselocale(previous);
    freelocale(comma);
    EXPECT_EQ(text, "1.5");
    RefDynamicArrayOfRValue* array = RValue_GetArray(&parsed.value);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Array_ElementAt(array, 0)->val, 2.25);
}

// ---- json_encode ------------------------------------------------------------------

TEST_F(JsonTest, EncodeWritesRealsAndIntegersApart)
{
    const int32_t map = DsMap_Create();
    MapSet(map, "a", R(1));
    EXPECT_EQ(Encode(map), "{ \"a\": 1.0 }");
    // The second set replaces the value under the same key. The number is equal but the kind is
    // now an integer, so the ".0" disappears.
    MapSet(map, "a", RValue_MakeInt32(1));
    EXPECT_EQ(Encode(map), "{ \"a\": 1 }");
}

TEST_F(JsonTest, EncodeFollowsMarksAndEndsAtStaleOnes)
{
    const int32_t map = DsMap_Create();
    const int32_t list = DsList_Create();
    DsList_AddDouble(list, 1);
    DsList_AddDouble(list, 2);
    RValue marked = R(list);
    // A list index is just a real. The mark bits in its kind tell the encoder to follow it and
    // write the list's contents; without them the index would be written as a number.
    marked.kind = kRValueReal | kDsMarkList;
    MapSet(map, "b", marked);
    EXPECT_EQ(Encode(map), "{ \"b\": [ 1.0, 2.0 ] }");

    // A marked map index that no longer exists, and negative indexes.
    const int32_t gone = DsMap_Create();
    // The index stays in the marked value after the map is destroyed, and the encoder must find
    // nothing there and write null.
    DsMap_Destroy(gone);
    const int32_t other = DsMap_Create();
    RValue stale = R(gone);
    stale.kind = kRValueReal | kDsMarkMap;
    MapSet(other, "m", stale);
    EXPECT_EQ(Encode(other), "{ \"m\": null }");
    // A negative index can name no list, so it ends as null in the same way.
    RValue negative = R(-1);
    negative.kind = kRValueReal | kDsMarkList;
    MapSet(other, "m", negative);
    EXPECT_EQ(Encode(other), "{ \"m\": null }");
}

TEST_F(JsonTest, EncodeOfAMapHoldingItselfEndsWithNull)
{
    // The map is its own value under "me". The encoder must notice that this map is already being
    // written and put null there, or it would recurse without end.
    const int32_t map = DsMap_Create();
    RValue self = R(map);
    self.kind = kRValueReal | kDsMarkMap;
    MapSet(map, "me", self);
    EXPECT_EQ(Encode(map), "{ \"me\": null }");
    // The holder would destroy itself through the mark: take it out first.
    Held key;
    RValue_InitString(&key.value, "me");
    DsMap_Find(map)->Delete(&key.value);
}

TEST_F(JsonTest, EncodeOfNoMapGivesTheEmptyText)
{
    // No structure exists in this test, so 7 is as unknown as -1. Both give an empty text, and the
    // console stays empty.
    EXPECT_EQ(Encode(7), "");
    EXPECT_EQ(Encode(-1), "");
    EXPECT_EQ(m_console.text, "");
}

TEST_F(JsonTest, EncodeNamesNumberKeysByTheirText)
{
    const int32_t map = DsMap_Create();
    Held value;
    RValue_InitString(&value.value, "x");
    // JSON keys must be strings. The real key 3 is written as "3", without the ".0" a real value
    // would get.
    const RValue key = R(3);
    DsMap_Find(map)->Set(&key, &value.value, nullptr);
    EXPECT_EQ(Encode(map), "{ \"3\": \"x\" }");
}

// ---- json_stringify ----------------------------------------------------------------

TEST_F(JsonTest, StringifyOfEmptyStructAndArray)
{
    EXPECT_EQ(Stringify(ObjectValue(NewStruct())), "{ }");
    RValue array = RValue_MakeKind(kRValueArray);
    array.ptr = Array_New();
    EXPECT_EQ(Stringify(array), "[ ]");
}

TEST_F(JsonTest, StringifyOfInt64ByRange)
{
    struct Case
    {
        int64_t value;
        const char* text;
    };
    // Values strictly inside the 32-bit limits are written as integers, and from the limits
    // outwards as reals. The cases past 2^60 become a tagged string with 16 hex digits in two's
    // complement: -1 - 2^60 is efffffffffffffff. A double has 53 bits of precision and would lose
    // their low digits.
    const Case cases[] = {
        {5, "5"},
        {-2147483647, "-2147483647"},
        {2147483646, "2147483646"},
        {2147483647, "2147483647.0"},
        {-2147483648LL, "-2147483648.0"},
        {(int64_t(1) << 60) + 1, "\"@i64@1000000000000001$i64$\""},
        {-1 - (int64_t(1) << 60), "\"@i64@efffffffffffffff$i64$\""},
        {INT64_MAX, "\"@i64@7fffffffffffffff$i64$\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stringify(RValue_MakeInt64(c.value)), c.text) << c.value;
}

TEST_F(JsonTest, StringifyOfScalars)
{
    EXPECT_EQ(Stringify(RValue_MakeBool(true)), "true");
    EXPECT_EQ(Stringify(RValue_MakeBool(false)), "false");
    EXPECT_EQ(Stringify(RValue_MakeUndefined()), "null");
    EXPECT_EQ(Stringify(RValue_MakePtr(nullptr)), "null");
    EXPECT_EQ(Stringify(RValue_MakeInt32(-4)), "-4");
    EXPECT_EQ(Stringify(S("a/b\"\\\t\n\r\b\x01 \xC3\xA9")), "\"a\\/b\\\"\\\\\\t\\n\\r\\b\\u0001 \xC3\xA9\"");
}

TEST_F(JsonTest, StringifyOfAStructSkipsMethodsAndBreaksCycles)
{
    ZkObjectBase* outer = NewStruct();
    outer->SetMemberReal("n", 2, kPropertyAllBits);
    // A method member is left out completely, name included, whereas the member that points back
    // to the struct keeps its name and gets null.
    outer->SetMemberObject("f", JS_NewNativeFunction(&Struct_ToString, 0, false), kPropertyAllBits);
    outer->SetMemberObject("self", outer, kPropertyAllBits);
    const std::string text = Stringify(ObjectValue(outer));
    // Member order is the member table's; check each member alone.
    EXPECT_NE(text.find("\"n\": 2.0"), std::string::npos) << text;
    EXPECT_NE(text.find("\"self\": null"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"f\""), std::string::npos) << text;
}

TEST_F(JsonTest, StringifyWithoutAnArgumentRaises)
{
    EXPECT_EQ(ErrorOf([] { Held r(GameCall("json_stringify", Args{})); }), kJsonStringifyNoArgument);
}

// ---- json_parse -------------------------------------------------------------------

TEST_F(JsonTest, ParseOfScalars)
{
    // JSON true arrives as the real 1, not as a boolean, so a parse followed by a stringify gives
    // 1.0 instead of true.
    Held t(GameCall("json_parse", Args{S("true")}));
    EXPECT_EQ(RValue_Kind(&t.value), kRValueReal);
    EXPECT_EQ(t.value.val, 1.0);
    // JSON null becomes a null pointer value, which is a different kind from undefined.
    Held n(GameCall("json_parse", Args{S("null")}));
    EXPECT_EQ(RValue_Kind(&n.value), kRValuePtr);
    EXPECT_EQ(n.value.ptr, nullptr);
    Held i(GameCall("json_parse", Args{S("12")}));
    EXPECT_EQ(RValue_Kind(&i.value), kRValueReal);
    EXPECT_EQ(i.value.val, 12.0);
    Held s(GameCall("json_parse", Args{S("\"@i64@ab\"")}));
    EXPECT_EQ(Text(s.value), "@i64@ab"); // too short for the 64-bit form
}

TEST_F(JsonTest, ParseGivesBackAStringifiedInt64)
{
    // 2^60 + 1 has no exact double; the nearest one is 2^60. Equality at the end therefore shows
    // that the value travelled through the hex string and not through a real.
    const int64_t big = (int64_t(1) << 60) + 1;
    const std::string text = Stringify(RValue_MakeInt64(big));
    Held parsed(GameCall("json_parse", Args{S(text.c_str())}));
    ASSERT_EQ(RValue_Kind(&parsed.value), kRValueInt64);
    EXPECT_EQ(parsed.value.v64, big);
}

TEST_F(JsonTest, ParseOfAnArrayKeepsNullsAsNullPointers)
{
    Held parsed(GameCall("json_parse", Args{S("[1,null,\"x\"]")}));
    RefDynamicArrayOfRValue* array = RValue_GetArray(&parsed.value);
    ASSERT_NE(array, nullptr);
    // The null counts as an element, so "x" stays at index 2.
    ASSERT_EQ(Array_Length(array), 3);
    EXPECT_EQ(Array_ElementAt(array, 0)->val, 1.0);
    EXPECT_EQ(RValue_Kind(Array_ElementAt(array, 1)), kRValuePtr);
    EXPECT_EQ(Array_ElementAt(array, 1)->ptr, nullptr);
    EXPECT_EQ(Text(*Array_ElementAt(array, 2)), "x");
}

// Nested objects become nested structs, and true inside the array is again the real 1. In the
// closing check, position 2 is the length of the opening "{ ", so "a" has to be the first member
// written.
TEST_F(JsonTest, ParseOfAnObjectMakesAStruct)
{
    Held parsed(GameCall("json_parse", Args{S("{\"a\": 1.5, \"b\": {\"c\": [true]}}")}));
    ASSERT_EQ(RValue_Kind(&parsed.value), kRValueObject);
    auto* object = static_cast<ZkObjectBase*>(parsed.value.ptr);
    EXPECT_STREQ(object->className, kJsonStructClassName);
    RValue* a = object->FindMemberByName("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->val, 1.5);
    RValue* b = object->FindMemberByName("b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(RValue_Kind(b), kRValueObject);
    RValue* c = static_cast<ZkObjectBase*>(b->ptr)->FindMemberByName("c");
    ASSERT_NE(c, nullptr);
    RefDynamicArrayOfRValue* array = RValue_GetArray(c);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Array_ElementAt(array, 0)->val, 1.0);
    // And back to the same text.
    EXPECT_EQ(Stringify(parsed.value).find("\"a\": 1.5"), 2u);
}

TEST_F(JsonTest, ParseFailuresRaiseAndEmptyTextGivesUndefined)
{
    // A number and a missing argument raise the same error. Text that is cut off or is no JSON
    // raises a different one.
    EXPECT_EQ(ErrorOf([] { Held r(GameCall("json_parse", Args{R(1)})); }), kJsonParseNotString);
    EXPECT_EQ(ErrorOf([] { Held r(GameCall("json_parse", Args{})); }), kJsonParseNotString);
    EXPECT_EQ(ErrorOf([] { Held r(GameCall("json_parse", Args{S("{\"a\":")})); }), kJsonParseError);
    EXPECT_EQ(ErrorOf([] { Held r(GameCall("json_parse", Args{S("nonsense")})); }), kJsonParseError);
    // Empty text is not a parse error: nothing is raised and the result is undefined.
    Held empty(GameCall("json_parse", Args{S("")}));
    EXPECT_EQ(RValue_Kind(&empty.value), kRValueUndefined);
}

// ---- json_decode ----------------------------------------------------------------

TEST_F(JsonTest, DecodeOfAnObjectMakesNestedMarkedStructures)
{
    // The inner map "a" gets map index 0 and its holder index 1. The two lists made on the way do
    // not move that number, as lists are indexed apart from maps.
    const int32_t map = Decode(S("{ \"a\": { \"x\": null }, \"b\": [ 1, null, [ 2 ] ], \"s\": \"t\" }"));
    ASSERT_NE(DsMap_Find(map), nullptr);
    // Nested structures are registered before their holder.
    EXPECT_EQ(map, 1);
    RValue* a = MapValue(map, "a");
    ASSERT_NE(a, nullptr);
    // The raw kind is compared so that the mark bits are checked as well; they let json_encode
    // follow the index later.
    EXPECT_EQ(a->kind, kRValueReal | kDsMarkMap);
    EXPECT_EQ(a->val, 0.0);
    RValue* x = MapValue(int32_t(a->val), "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(RValue_Kind(x), kRValuePtr); // JSON null in a map
    RValue* b = MapValue(map, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, kRValueReal | kDsMarkList);
    CDS_List* list = DsList_Find(int32_t(b->val));
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(RValue_Kind(list->GetValue(1)), kRValueUndefined); // JSON null in a list
    EXPECT_EQ(list->GetValue(2)->kind, kRValueReal | kDsMarkList);
    EXPECT_EQ(Text(*MapValue(map, "s")), "t");
}

TEST_F(JsonTest, DecodeWrapsWhatIsNotAnObject)
{
    // Text that is not an object still yields a map, with the whole text stored as a string under
    // the default member.
    const int32_t text = Decode(S("hello there"));
    EXPECT_EQ(Text(*MapValue(text, kJsonDefaultMember)), "hello there");
    // Surrounding spaces do not hide the array. It becomes a marked list under the default member
    // instead of being kept as text.
    const int32_t array = Decode(S("  [1, 2]  "));
    RValue* list = MapValue(array, kJsonDefaultMember);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind, kRValueReal | kDsMarkList);
    EXPECT_EQ(DsList_Find(int32_t(list->val))->Size(), 2);
    // A number argument is first turned into text with two decimals, so 3.14159 is stored as the
    // string "3.14".
    const int32_t number = Decode(R(3.14159));
    EXPECT_EQ(Text(*MapValue(number, kJsonDefaultMember)), "3.14");
    // A brace text that is not JSON arrives whole as the default text.
    const int32_t broken = Decode(S("{ not json }"));
    EXPECT_EQ(Text(*MapValue(broken, kJsonDefaultMember)), "{ not json }");
}

TEST_F(JsonTest, DecodePassesOverAByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark. If it were not passed over, the text
    // would not start with a brace and "k" would not be found.
    const int32_t map = Decode(S("\xEF\xBB\xBF{\"k\": 2}"));
    RValue* k = MapValue(map, "k");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->val, 2.0);
}

TEST_F(JsonTest, DecodeFailuresGiveMinusOne)
{
    EXPECT_EQ(Decode(S("")), -1);
    // Plain text is normally wrapped, but a quote inside it makes the decode fail with -1, and no
    // message is printed.
    EXPECT_EQ(Decode(S("a\"b")), -1);
    EXPECT_EQ(m_console.text, "");
}

TEST_F(JsonTest, EncodeThenDecodeKeepsTheData)
{
    const int32_t map = Decode(S("{\"n\": 0.5, \"l\": [\"a\", {\"z\": true}]}"));
    // The first encoding is the reference, because it has the encoder's own spacing. Comparing
    // texts also avoids the structure indexes, which differ between the two decoded maps.
    const std::string text = Encode(map);
    const int32_t again = Decode(S(text.c_str()));
    EXPECT_EQ(Encode(again), text);
    EXPECT_EQ(MapValue(again, "n")->val, 0.5);
}

// ---- Map services ------------------------------------------------------------------

TEST_F(JsonTest, EncodeServiceReplacesTheTextOnlyForAMap)
{
    // The text has to be a heap copy, since the service replaces it through the pointer and the
    // final text is released with ZK_FREE. Map 5 does not exist, so the first call leaves "old" in
    // place.
    char* text = String_Duplicate("old");
    Json_EncodeDsMap(5, &text);
    EXPECT_STREQ(text, "old");
    const int32_t map = DsMap_Create();
    Json_EncodeDsMap(map, &text);
    EXPECT_STREQ(text, "{ }");
    ZK_FREE(text);
}

TEST_F(JsonTest, DecodeServiceFillsANewOrAnExistingMap)
{
    // Passing -1 as the map asks for a new one. Unlike json_decode, this service refuses an array
    // or plain text and does not wrap it under the default member.
    EXPECT_EQ(Json_DecodeIntoDsMap("[1]", -1), -1);
    EXPECT_EQ(Json_DecodeIntoDsMap("nope", -1), -1);
    const int32_t made = Json_DecodeIntoDsMap("{\"a\": 1}", -1);
    ASSERT_GE(made, 0);
    EXPECT_EQ(MapValue(made, "a")->val, 1.0);
    // Filling an existing map returns -1 even though it works, so the result cannot be read as
    // failure here; the check of "b" shows that the data arrived.
    EXPECT_EQ(Json_DecodeIntoDsMap("{\"b\": 2}", made), -1);
    EXPECT_EQ(MapValue(made, "b")->val, 2.0);
}

} // namespace
