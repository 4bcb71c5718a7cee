// The kit's whole-file reader: the bytes with a zero after them, through
// the allocation hooks; a missing file is an error, not a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/Files/Animation/SkeletonKitFixture.h"

namespace
{

using skelkit_test::KitTest;

class SkeletonKitFile : public KitTest
{
};

TEST_F(SkeletonKitFile, ReadsAWholeFileWithAZeroAfterIt)
{
    const std::string path = ::testing::TempDir() + "skeleton_kit_read_file.atlas";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const char bytes[] = {'a', '\0', 'b', '\n'};
    ASSERT_EQ(fwrite(bytes, 1, sizeof bytes, file), sizeof bytes);
    ASSERT_EQ(fclose(file), 0);

    int32_t length = -1;
    char* read = SkelKit_ReadFile(path.c_str(), &length);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(read, 4), std::string(bytes, 4));
    EXPECT_EQ(read[4], '\0');
    SkelKit_Free(read);
    remove(path.c_str());

    length = -1;
    EXPECT_EQ(SkelKit_ReadFile(path.c_str(), &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(SkelKit_ErrorCount(), 1);
    EXPECT_NE(std::string(SkelKit_LastError()).find(path), std::string::npos);
    EXPECT_EQ(SkelKit_ReadFile(::testing::TempDir().c_str(), &length), nullptr); // a directory
    EXPECT_EQ(SkelKit_ReadFile(nullptr, nullptr), nullptr);
}

} // namespace
