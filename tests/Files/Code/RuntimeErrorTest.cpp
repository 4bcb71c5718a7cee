#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"

#include <gtest/gtest.h>

#include <string>

TEST(RuntimeError, FormatsAndThrowsTheScriptException)
{
    try
    {
        RaiseRuntimeError("Illegal Buffer Index %d (%s)", 7, "x");
        FAIL() << "no exception";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_STREQ(e.Message(), "Illegal Buffer Index 7 (x)");
        EXPECT_EQ(RValue_Kind(&e.message), uint32_t(kRValueString));
        EXPECT_STREQ(RValue_StringText(&e.longMessage), "Illegal Buffer Index 7 (x)");
        EXPECT_STREQ(RValue_StringText(&e.script), "unknown");
        EXPECT_EQ(RValue_Kind(&e.line), uint32_t(kRValueReal));
        EXPECT_EQ(e.line.val, 0.0);
        EXPECT_EQ(RValue_Kind(&e.stacktrace), uint32_t(kRValueReal));
        EXPECT_EQ(e.stacktrace.val, 0.0);
    }
}

TEST(RuntimeError, CutsTheMessageAt1023Characters)
{
    std::string longText(3000, 'a');
    try
    {
        RaiseRuntimeError("%s", longText.c_str());
        FAIL() << "no exception";
    }
    catch (const ZkVLSException& e)
    {
        EXPECT_EQ(std::string(e.Message()), std::string(kRuntimeErrorMessageSize - 1, 'a'));
    }
}

TEST(RuntimeError, CopiesShareTheTexts)
{
    ZkVLSException* copy = nullptr;
    {
        ZkVLSException original("first");
        copy = new ZkVLSException(original);
        EXPECT_EQ(copy->message.pString, original.message.pString);
        ZkVLSException other("second");
        other = original;
        EXPECT_STREQ(other.Message(), "first");
    }
    EXPECT_STREQ(copy->Message(), "first");
    delete copy;
}
