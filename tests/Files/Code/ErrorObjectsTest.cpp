/*
 * Checks the script error objects: the makers that build one for each kind, the link object in
 * member cell 0 that points back at its error, and the throw functions whose error ends as a
 * ZkVLSException when no handler is set. Errors are made through the JS_New functions, rooted in
 * generation 0 and read back property by property. The fixture installs the property services
 * before each test and resets the exception state afterwards, so what one throw leaves behind does
 * not reach the next test.
 */
#include "Files/Code/ErrorObjects.h"

#include "Files/Code/FunctionObjects.h"
#include "Files/Code/Properties.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/SpecialBuiltins.h"
#include "ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

class ErrorObjectsTest : public objtest::ObjectTest
{
  protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        Properties_InstallServices();
        objtest::UsePropertyModel();
    }

    void TearDown() override
    {
        Exception_ResetState();
        ObjectTest::TearDown();
    }

    // Roots a freshly made object in generation 0 so that a collection during the test keeps it.
    // The value must hold an object, as its pointer is cast without a look at the kind.
    static ZkObjectBase* Rooted(const RValue& value)
    {
        auto* object = static_cast<ZkObjectBase*>(value.ptr);
        GCGeneration_AddRoot(GC_Generation(0), object);
        return object;
    }

    // A property of another kind gives a marker text, so a wrong kind fails a comparison readably
    // and no text is read from a value that holds none.
    static std::string Text(ZkObjectBase* object, const char* name)
    {
        RValue out;
        JS_GetOwnProperty(object, &out, name);
        return RValue_Kind(&out) == kRValueString ? RValue_StringText(&out) : "<not a string>";
    }
};

TEST_F(ErrorObjectsTest, ErrorWithoutArgumentsHasAnEmptyMessage)
{
    RValue result = RValue_MakeUndefined();
    JS_NewRangeError(result, nullptr, nullptr, 0, nullptr);
    ZkObjectBase* error = Rooted(result);
    EXPECT_STREQ(error->className, "Error");
    EXPECT_EQ(error->prototype, nullptr);
    EXPECT_NE(error->flags & kObjectFlagExtensible, 0u);
    EXPECT_EQ(Text(error, "message"), "");
    EXPECT_EQ(Text(error, "name"), "RangeError");
    EXPECT_EQ(Text(error, "callstack"), "");
    RValue message;
    JS_GetOwnProperty(error, &message, "message");
    // With no flag bits set the message is neither writable nor configurable.
    EXPECT_EQ(message.flags, 0u);
}

TEST_F(ErrorObjectsTest, EveryKindNamesItself)
{
    using Maker = void (*)(RValue&, CInstance*, CInstance*, int32_t, RValue*);
    const struct
    {
        Maker make;
        const char* name;
    } kinds[] = {
        {&JS_NewRangeError, "RangeError"},   {&JS_NewReferenceError, "ReferenceError"},
        {&JS_NewSyntaxError, "SyntaxError"}, {&JS_NewTypeError, "TypeError"},
        {&JS_NewURIError, "URIError"},
    };
    // A number as message is turned into text without decimals: 12.0 reads back as "12".
    RValue argument = RValue_MakeReal(12);
    for (const auto& kind : kinds)
    {
        RValue result = RValue_MakeUndefined();
        kind.make(result, nullptr, nullptr, 1, &argument);
        ZkObjectBase* error = Rooted(result);
        EXPECT_EQ(Text(error, "name"), kind.name);
        EXPECT_EQ(Text(error, "message"), "12");
    }
}

TEST_F(ErrorObjectsTest, ConstructorLinkPointsBackAtTheError)
{
    RValue message = RValue_MakeUndefined();
    RValue_SetString(&message, "bad");
    RValue result = RValue_MakeUndefined();
    JS_NewError("SyntaxError", nullptr, &result, 1, &message);
    // The test gives up its own reference before the message is read, so the error must hold one
    // itself.
    RValue_DropRef(&message);
    ZkObjectBase* error = Rooted(result);
    EXPECT_EQ(Text(error, "message"), "bad");
    const RValue* link = Object_MemberAt(error, 0, false);
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(RValue_Kind(link), kRValueObject);
    EXPECT_EQ(link->flags, kMemberConfigurable | kMemberWritable);
    auto* linkObject = static_cast<ZkObjectBase*>(link->ptr);
    EXPECT_EQ(linkObject->prototype, g_pObjectPrototype);
    RValue* constructor = linkObject->FindMemberByName("constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->ptr, error);
    EXPECT_EQ(constructor->flags, kMemberConfigurable | kMemberWritable);
}

TEST_F(ErrorObjectsTest, ErrorSurvivesACollectionThroughItsRoot)
{
    RValue result = RValue_MakeUndefined();
    JS_NewReferenceError(result, nullptr, nullptr, 0, nullptr);
    ZkObjectBase* error = Rooted(result);
    const int32_t index = error->slotIndex;
    auto* link = static_cast<ZkObjectBase*>(Object_MemberAt(error, 0, false)->ptr);
    const int32_t linkIndex = link->slotIndex;
    // Only the error is rooted; the link has to survive through member cell 0. Both slot indices
    // were taken beforehand, so the check need not read them from objects that might be gone.
    Collect(0);
    EXPECT_TRUE(IsLive(error, index));
    EXPECT_TRUE(IsLive(link, linkIndex));
}

// Without any handler a thrown error is never dropped: it leaves as a script
// exception naming the error's kind and message.
TEST_F(ErrorObjectsTest, ThrownErrorWithoutHandlerReachesTheUnhandledPath)
{
    const struct
    {
        std::function<void()> thrower;
        const char* kind;
        const char* message;
    } cases[] = {
        {[] { JS_ThrowReferenceError("no such variable"); }, "ReferenceError", "no such variable"},
        {[] { JS_ThrowRangeError("too far"); }, "RangeError", "too far"},
        {[] { JS_ThrowSyntaxError("odd"); }, "SyntaxError", "odd"},
        {[] { JS_ThrowUnimplemented(); }, "ReferenceError", "unimplemented function"},
    };
    for (const auto& c : cases)
    {
        const std::string message = ErrorOf(c.thrower);
        // A find position of 0 means the message starts with this text; the kind and the message
        // may stand anywhere after it.
        EXPECT_EQ(message.rfind("Unable to find a handler for exception", 0), 0u) << message;
        EXPECT_NE(message.find(c.kind), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(ErrorObjectsTest, KindRowsHaveNoPrototypes)
{
    for (int32_t kind = 0; kind < kErrorKindCount; ++kind)
        EXPECT_EQ(ErrorKind_Row(ErrorKind(kind))->prototype, nullptr);
    EXPECT_STREQ(ErrorKind_Row(kErrorKindURI)->name, "URIError");
}

} // namespace
