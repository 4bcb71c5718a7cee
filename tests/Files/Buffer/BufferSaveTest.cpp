#include "BufferTestSupport.h"

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

// Points HOME at a fresh temporary directory for the save area.
class BufferSaveTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zk_buffer_save_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Home = pattern;
        const char* home = getenv("HOME");
        m_HadHome = home != nullptr;
        if (m_HadHome)
            m_OldHome = home;
        setenv("HOME", m_Home.c_str(), 1);
        LoadSave_SetGameName("buffersave");
        LoadSave_ResetSavePrefix();
    }

    void TearDown() override
    {
        if (m_HadHome)
            setenv("HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("HOME");
        LoadSave_SetGameName(nullptr);
        LoadSave_ResetSavePrefix();
        std::filesystem::remove_all(m_Home);
    }

    std::string ReadBack(const char* name)
    {
        int length = 0;
        char* data = LoadSave_ReadSaveFile(name, &length);
        if (data == nullptr)
            return "<missing>";
        std::string text(data, size_t(length));
        ZK_FREE(data);
        return text;
    }

    std::string m_Home;
    std::string m_OldHome;
    bool m_HadHome = false;
};

} // namespace

TEST_F(BufferSaveTest, WritesTheContentRange)
{
    Buffer_Standard b(16, kBufferFixed, 1);
    memcpy(b.m_pData, "abcdefgh", 8);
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
