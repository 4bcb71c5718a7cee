#include "Files/Function/Function_Hash.h"

#include "Files/Code/SharedString.h"
#include "Files/IO/LoadSave.h"

#include "tests/Files/Function/GameBuiltinCall.h"
#include "tests/support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using gamebuiltins::GameCall;

namespace
{

// Digests of well-known inputs.
constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kSha1Empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";
constexpr const char* kSha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";

// The registry holds the hash rows alone while a test runs.
class HashBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Builtin_FreeAll();
        Hash_RegisterBuiltins();
    }
    void TearDown() override { Builtin_FreeAll(); }

    static std::string Str(const char* name, Args&& args)
    {
        RValue result = GameCall(name, std::move(args));
        std::string text = RValue_Kind(&result) == kRValueString ? RValue_StringText(&result) : "<not a string>";
        if (RValue_IsRefKind(RValue_Kind(&result)))
            RValue_DropRef(&result);
        return text;
    }
};

// The same calls with private file areas.
class HashFileBuiltins : public HashBuiltins
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("hashbuiltins"));
        HashBuiltins::SetUp();
    }
    void TearDown() override
    {
        HashBuiltins::TearDown();
        m_areas.Leave();
    }

    TestFileAreas m_areas;
};

} // namespace

TEST_F(HashBuiltins, RowsAreRegisteredInTheirFixedOrder)
{
    const char* names[] = {"base64_encode", "base64_decode",       "md5_string_unicode", "md5_string_utf8",
                           "md5_file",      "sha1_string_unicode", "sha1_string_utf8",   "sha1_file"};
    ASSERT_EQ(Builtin_Count(), 8);
    for (int32_t id = 0; id < 8; ++id)
    {
        BuiltinRecord* entry = nullptr;
        ASSERT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr));
        EXPECT_STREQ(entry->name, names[id]);
        EXPECT_EQ(entry->argumentCount, 1) << names[id];
    }
}

TEST_F(HashBuiltins, TextDigests)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"md5_string_utf8", "", kMd5Empty},
        {"sha1_string_utf8", "", kSha1Empty},
        {"md5_string_unicode", "", kMd5Empty},
        {"sha1_string_unicode", "", kSha1Empty},
        {"md5_string_utf8", "abc", kMd5Abc},
        {"sha1_string_utf8", "abc", kSha1Abc},
        {"md5_string_utf8", "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"sha1_string_utf8", "The quick brown fox jumps over the lazy dog", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        // The 16-bit form of "abc" is the six bytes 61 00 62 00 63 00.
        {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},
        {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        // U+1F600 hashes as the units F600 0001: bytes 00 F6 01 00.
        {"md5_string_unicode", "\xF0\x9F\x98\x80", "3a027bf5e5541e10f98dc576cc42b991"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.name, {S(c.text)}), c.digest) << c.name << " of '" << c.text << "'";
    // A number is hashed as its text.
    EXPECT_EQ(Str("md5_string_utf8", {R(12)}), Str("md5_string_utf8", {S("12")}));
}

TEST_F(HashBuiltins, Base64RoundTrips)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"", ""},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"hello world", "aGVsbG8gd29ybGQ="},
        {"\xC3\xA9\xE2\x82\xAC", "w6nigqw="},
    };
    for (const auto& [text, encoded] : pairs)
    {
        EXPECT_EQ(Str("base64_encode", {S(text)}), encoded) << text;
        EXPECT_EQ(Str("base64_decode", {S(encoded)}), text) << encoded;
    }
}

TEST_F(HashBuiltins, Base64DecodeStopsEarly)
{
    const std::pair<const char*, const char*> cases[] = {
        // Stops at the first character outside the alphabet; two characters
        // of a group give one byte, three give two.
        {"YWJj!YWJj", "abc"},
        {"YWJjYQ", "abca"},
        {"YWJjYWI", "abcab"},
        {"YWJj*Q==", "abc"},
        {"YQ==YWJj", "a"},
        {"Y", ""},
        // The result ends at the first zero byte: "a", 0, "b".
        {"YQBi", "a"},
    };
    for (const auto& [encoded, text] : cases)
        EXPECT_EQ(Str("base64_decode", {S(encoded)}), text) << encoded;
}

TEST_F(HashFileBuiltins, FileDigestsPreferTheSaveArea)
{
    TestFileAreas::WriteFile(m_areas.BundleDir() / "both.txt", "bundle copy");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "both.txt", "abc");
    TestFileAreas::WriteFile(m_areas.BundleDir() / "only.txt", "abc");
    TestFileAreas::WriteFile(m_areas.SaveDir() / "empty.txt", "");

    EXPECT_EQ(Str("md5_file", {S("both.txt")}), kMd5Abc);
    EXPECT_EQ(Str("sha1_file", {S("both.txt")}), kSha1Abc);
    EXPECT_EQ(Str("md5_file", {S("only.txt")}), kMd5Abc);
    EXPECT_EQ(Str("sha1_file", {S("only.txt")}), kSha1Abc);
    EXPECT_EQ(Str("md5_file", {S("empty.txt")}), kMd5Empty);
    EXPECT_EQ(Str("md5_file", {S("missing.txt")}), "");
    EXPECT_EQ(Str("sha1_file", {S("missing.txt")}), "");
    // A name that climbs out of the save area is refused like a missing file.
    TestFileAreas::WriteFile(m_areas.Root() / "outside.txt", "abc");
    EXPECT_EQ(Str("md5_file", {S("../../../outside.txt")}), "");
    // A directory is found but holds no file to hash.
    std::filesystem::create_directories(m_areas.SaveDir() / "folder");
    EXPECT_EQ(Str("md5_file", {S("folder")}), "");
}

TEST_F(HashFileBuiltins, LargeFileIsHashedWhole)
{
    // Several read pieces and a partial last one.
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    TestFileAreas::WriteFile(m_areas.SaveDir() / "big.bin", bytes);
    TestFileAreas::WriteFile(m_areas.BundleDir() / "big2.bin", bytes);
    const std::string expected = Str("md5_string_utf8", {S(bytes.c_str())});
    EXPECT_EQ(Str("md5_file", {S("big.bin")}), expected);
    EXPECT_EQ(Str("md5_file", {S("big2.bin")}), expected);
    EXPECT_EQ(Str("sha1_file", {S("big.bin")}), Str("sha1_string_utf8", {S(bytes.c_str())}));
}
