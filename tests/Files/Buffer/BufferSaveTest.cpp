/*
 * Saves buffers to files and reads them back as text to see which bytes were written. The range is
 * bounded by the used size, not by the size of the block.
 */
#include "BufferTestSupport.h"

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// Runs each test in a private pair of file areas (see TestFileAreas); the
// saves land in its save area.
class BufferSaveTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(m_areas.Enter("buffersave")); }
    void TearDown() override { m_areas.Leave(); }

    std::string ReadBack(const char* name)
    {
        int length = 0;
        char* data = LoadSave_ReadSaveFile(name, &length);
        // Keeps a missing file apart from an empty one, which reads back as "".
        if (data == nullptr)
            return "<missing>";
        std::string text(data, size_t(length));
        ZK_FREE(data);
        return text;
    }

    TestFileAreas m_areas;
};

} // namespace

TEST_F(BufferSaveTest, WritesTheContentRange)
{
    Buffer_Standard b(16, kBufferFixed, 1);
    memcpy(b.m_pData, "abcdefgh", 8);
    // Eight bytes are in the block but "gh" lies past the used size, so neither length -1 nor 100
    // may bring it into a file.
    b.m_UsedSize = 6;
    EXPECT_EQ(b.Save("dir/all.bin", 0, -1), 1);
    EXPECT_EQ(ReadBack("dir/all.bin"), "abcdef");
    EXPECT_EQ(b.Save("part.bin", 2, 3), 1);
    EXPECT_EQ(ReadBack("part.bin"), "cde");
    EXPECT_EQ(b.Save("clamped.bin", 4, 100), 1);
    EXPECT_EQ(ReadBack("clamped.bin"), "ef");
}

TEST_F(BufferSaveTest, EmptyContentWritesAnEmptyFile)
{
    Buffer_Standard b(8, kBufferGrow, 1);
    EXPECT_EQ(b.Save("empty.bin", 0, -1), 1);
    EXPECT_EQ(ReadBack("empty.bin"), "");
}
