// The package records on their own: the temporary name, resizing the file and
// function arrays, and the name check.
#include <gtest/gtest.h>

#include <regex>

#include "Files/Extension/Extension.h"

namespace
{

// Twenty packages are built because the digits may differ from one package to the next, and a
// single one could meet the bound by luck. The whole name must match, so extra text around the
// digits fails too, and 998 itself is allowed.
TEST(ExtensionPackage, ANewPackageHasATemporaryNameBelow999)
{
    for (int i = 0; i < 20; ++i)
    {
        CExtensionPackage package;
        ASSERT_NE(package.name, nullptr);
        std::smatch match;
        const std::string name = package.name;
        ASSERT_TRUE(std::regex_match(name, match, std::regex("temp([0-9]+)"))) << name;
        EXPECT_LE(std::stoi(match[1]), 998);
    }
}

TEST(ExtensionPackage, ResizingKeepsTheFirstRecordsAndMakesEmptyNewOnes)
{
    CExtensionPackage package;
    package.SetFileCount(3);
    ASSERT_EQ(package.fileCount, 3);
    // The array holds pointers, so a resize may move the array but must keep the surviving records
    // themselves. Holding this pointer across the shrink to 2 and the growth to 4 proves it.
    CExtensionFile* kept = package.files[1];
    kept->SetFunctionCount(2);
    ASSERT_EQ(kept->functionCount, 2);
    EXPECT_EQ(kept->functions[0]->id, -1);
    EXPECT_EQ(kept->functions[0]->argCount, -1);
    EXPECT_EQ(kept->functions[0]->argTypes[15], kExtensionTypeNumber);
    package.SetFileCount(2);
    EXPECT_EQ(package.fileCount, 2);
    EXPECT_EQ(package.files[1], kept);
    package.SetFileCount(4);
    EXPECT_EQ(package.files[1], kept);
    EXPECT_EQ(package.files[3]->fileName, nullptr);
    EXPECT_EQ(package.files[3]->functionCount, 0);
    package.SetFileCount(-5);
    // A negative count acts as zero: the records go and the array pointer becomes null.
    EXPECT_EQ(package.fileCount, 0);
    EXPECT_EQ(package.files, nullptr);
}

TEST(ExtensionPackage, ValidNamesStartWithALetterOrUnderscore)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // The accented sample is UTF-8, so letters outside ASCII are refused, as are empty and null
    // names.
    for (const Case& c : {Case{"abc", true}, Case{"_a1", true}, Case{"Z", true}, Case{"a_b_9", true},
                          Case{"1abc", false}, Case{"", false}, Case{"a-b", false}, Case{"a b", false},
                          Case{"\xC3\xA9t\xC3\xA9", false}, Case{nullptr, false}})
        EXPECT_EQ(Extension_IsValidName(c.text), c.valid) << (c.text != nullptr ? c.text : "(null)");
}

} // namespace
