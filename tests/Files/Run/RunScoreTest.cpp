// The high-score table: insertion order, names cut to what the file keeps,
// the file's bytes, reading back what was written, damaged files, and a
// write that fails part-way keeping the old file.
#include "Files/Run/Run_Score.h"

#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"
#include "support/CapturingConsole.h"
#include "support/FileAreaSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace
{

struct Row
{
    std::string name;
    int32_t value;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << "{\"" << row.name << "\", " << row.value << "}";
}

std::vector<Row> Table()
{
    std::vector<Row> rows;
    for (int32_t position = 1; position <= kHighScoreCount; ++position)
        rows.push_back({HighScore_Name(position), HighScore_Value(position)});
    return rows;
}

// The reset table with `first` in front.
std::vector<Row> ResetTableAfter(std::vector<Row> first)
{
    while (first.size() < size_t(kHighScoreCount))
        first.push_back({kHighScoreNobody, 0});
    return first;
}

std::string Word(uint32_t word)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char(word >> (8 * i));
    return bytes;
}

// An entry as the file holds it.
std::string Entry(const std::string& name, int32_t value)
{
    std::string bytes = Word(uint32_t(name.size())) + name;
    while (bytes.size() % 4 != 0)
        bytes += char(kHighScorePadding);
    return bytes + Word(uint32_t(value));
}

// A file of `entries` (the rest "<nobody>", 0) with its true length.
std::string FileOf(std::vector<Row> rows)
{
    std::string body;
    for (const Row& row : ResetTableAfter(std::move(rows)))
        body += Entry(row.name, row.value);
    return "HISC" + Word(uint32_t(8 + body.size())) + body;
}

class HighScoreTable : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_areas.Enter("scoregame"));
        // Made (and announced on the console) on first use.
        GetSavePrefix();
        m_oldConsole = g_pConsole;
        g_pConsole = &m_console;
        HighScore_Reset();
        HighScore_Load();
    }

    void TearDown() override
    {
        HighScore_Shutdown();
        g_pConsole = m_oldConsole;
        m_areas.Leave();
    }

    std::filesystem::path FilePath() const { return m_areas.SaveDir() / kHighScoreFileName; }
    std::string FileBytes() const { return TestFileAreas::ReadFile(FilePath()); }

    // Reads `bytes` into a reset table from a block of exactly their size, so
    // the sanitizer sees any read past them.
    static void LoadExactly(const std::string& bytes)
    {
        HighScore_Reset();
        std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), block.get());
        HighScore_LoadBytes(block.get(), bytes.size());
    }

    TestFileAreas m_areas;
    CapturingConsole m_console;
    tagIConsole* m_oldConsole = nullptr;
};

TEST_F(HighScoreTable, AFreshTableHoldsNobodyWithZeroAndNothingOutsideItsPlaces)
{
    EXPECT_EQ(Table(), ResetTableAfter({}));
    for (const int32_t outside : {0, -1, kHighScoreCount + 1, INT32_MIN, INT32_MAX})
    {
        EXPECT_EQ(HighScore_Value(outside), 0) << outside;
        EXPECT_STREQ(HighScore_Name(outside), "") << outside;
    }
    EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTable, ScoresRankBestFirstAndEqualScoresKeepTheOlderEntryFirst)
{
    HighScore_Add("fifty", 50);
    HighScore_Add("seventy", 70);
    HighScore_Add("sixty", 60);
    HighScore_Add("sixty again", 60);
    EXPECT_EQ(Table(), ResetTableAfter({{"seventy", 70}, {"sixty", 60}, {"sixty again", 60}, {"fifty", 50}}));
    EXPECT_TRUE(HighScore_Changed());
}

TEST_F(HighScoreTable, AScoreNotAboveTheTenthChangesNothing)
{
    HighScore_Add("zero", 0);
    HighScore_Add("below", -5);
    EXPECT_EQ(Table(), ResetTableAfter({}));
    EXPECT_FALSE(HighScore_Changed());
}

// Each insert into a full table pushes one entry off; its name goes back to
// the allocator.
TEST_F(HighScoreTable, TheEntryThatFallsOffTheTableIsFreed)
{
    const std::string name(200, 'n');
    for (int32_t i = 0; i < kHighScoreCount; ++i)
        HighScore_Add(name.c_str(), i + 1);
    const uint64_t before = MemoryManager_GetAllocatorBytesInUse();
    constexpr int32_t kInserts = 200;
    for (int32_t i = 0; i < kInserts; ++i)
        HighScore_Add(name.c_str(), kHighScoreCount + 1 + i);
    const uint64_t after = MemoryManager_GetAllocatorBytesInUse();
    EXPECT_LT(after, before + uint64_t(kInserts) * name.size() / 4) << "the names pushed off are kept";
    EXPECT_EQ(HighScore_Value(kHighScoreCount), kInserts + 1);
}

// The file keeps names of at most 256 bytes; longer ones are cut when added,
// between two UTF-8 characters.
TEST_F(HighScoreTable, LongNamesAreCutAtACharacterBoundary)
{
    const std::string accent = "\xC3\xA9"; // two bytes
    const struct
    {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(256, 'a'), std::string(256, 'a')},
        {std::string(300, 'b'), std::string(256, 'b')},
        {std::string(255, 'c') + accent, std::string(255, 'c')},
        {std::string(254, 'd') + accent + "x", std::string(254, 'd') + accent},
    };
    for (const auto& c : cases)
    {
        HighScore_Reset();
        HighScore_Add(c.name.c_str(), 1);
        EXPECT_EQ(std::string(HighScore_Name(1)), c.kept) << c.name.size() << " bytes";
    }
}

TEST_F(HighScoreTable, TheWriterKeepsTheFileFormatByteForByte)
{
    HighScore_Add("abcde", 42);
    HighScore_Add("exactly8", 7);
    HighScore_Save();
    const std::string bytes = FileBytes();
    const std::string expected = "HISC" + Word(168) + Word(5) + "abcde\xF0\xF0\xF0" + Word(42) + Word(8) + "exactly8" +
                                 Word(7) + Word(8) + "<nobody>" + Word(0);
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(m_console.text, "");
}

// highscore_clear does not mark the table changed, an insert does, and the
// cleared contents go out with a later save.
TEST_F(HighScoreTable, OnlyAnInsertMakesTheTableReachTheFile)
{
    HighScore_Reset();
    HighScore_Save();
    EXPECT_FALSE(std::filesystem::exists(FilePath())) << "clearing alone wrote the file";

    HighScore_Add("someone", 5);
    HighScore_Reset();
    HighScore_Save();
    EXPECT_EQ(FileBytes(), FileOf({}));
    EXPECT_EQ(FileBytes().size(), 168u);
}

TEST_F(HighScoreTable, ASavedTableIsReadBackWholeEmptyAndLongestNamesToo)
{
    // Added in rank order; the 300-byte name is cut to 256 bytes.
    const std::vector<Row> rows = {
        {std::string(256, 'L'), 900}, {"ann", 800},      {"", 700},
        {std::string(300, 'x'), 600}, {"bob", 500},      {"exactly8", 400},
        {"\xC3\xA9t\xC3\xA9", 300},   {"three", 3},
    };
    for (const Row& row : rows)
        HighScore_Add(row.name.c_str(), row.value);
    HighScore_Save();
    const std::vector<Row> saved = Table();

    HighScore_Reset();
    HighScore_Load();
    EXPECT_EQ(Table(), saved);
    EXPECT_EQ(HighScore_Value(4), 600);
    EXPECT_EQ(std::string(HighScore_Name(4)), std::string(256, 'x'));
    EXPECT_EQ(HighScore_Value(8), 3) << "the entries after the long name are read";
    EXPECT_STREQ(HighScore_Name(3), "");
    EXPECT_FALSE(HighScore_Changed());
}

// A damaged file keeps the reset contents of every entry from the first one
// that does not fit; the entries before it are read.
TEST_F(HighScoreTable, DamagedFilesKeepTheResetContents)
{
    const std::string good = FileOf({{"ann", 30}, {"bob", 20}});
    const std::string secondEntry = good.substr(0, 8 + 12);
    std::string wrongMagic = good;
    wrongMagic[3] = 'X';
    std::string tooLong = good;
    tooLong.replace(8 + 12, 4, Word(300));
    std::string cut = good.substr(0, 8 + 12 + 4 + 4 + 2); // the second entry's score cut short
    cut.replace(4, 4, Word(uint32_t(cut.size())));
    std::string lengthOnly = secondEntry + Word(3);
    lengthOnly.replace(4, 4, Word(uint32_t(lengthOnly.size())));
    std::string hugeLength = good;
    hugeLength.replace(8 + 12, 4, Word(0xFFFFFFFFu));

    const struct
    {
        const char* what;
        std::string bytes;
        std::vector<Row> read;
    } cases[] = {
        {"the whole file", good, {{"ann", 30}, {"bob", 20}}},
        {"wrong magic", wrongMagic, {}},
        {"shorter than its stored length", good.substr(0, good.size() - 1), {}},
        {"no header", "HIS", {}},
        {"empty", "", {}},
        {"a name length of 300", tooLong, {{"ann", 30}}},
        {"a name length near 2^32", hugeLength, {{"ann", 30}}},
        {"an entry cut short", cut, {{"ann", 30}}},
        {"a length with nothing after it", lengthOnly, {{"ann", 30}}},
    };
    for (const auto& c : cases)
    {
        LoadExactly(c.bytes);
        EXPECT_EQ(Table(), ResetTableAfter(c.read)) << c.what;
    }

    // The same through the file: the reader clears the changed flag.
    TestFileAreas::WriteFile(FilePath(), tooLong);
    HighScore_Add("pending", 1);
    HighScore_Reset();
    HighScore_Load();
    EXPECT_EQ(Table(), ResetTableAfter({{"ann", 30}}));
    EXPECT_FALSE(HighScore_Changed());
}

// Files may grow only to a few bytes while the write runs: the new table is
// lost, the old file stays whole and the console says so once.
class FileSizeLimit
{
  public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    bool Set() const { return m_set; }

  private:
    rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST_F(HighScoreTable, AFailedWriteKeepsTheOldFile)
{
    HighScore_Add("kept", 10);
    HighScore_Save();
    const std::string old = FileBytes();
    ASSERT_EQ(old, FileOf({{"kept", 10}}));

    HighScore_Add("lost", 20);
    {
        constexpr rlim_t kFewBytes = 40;
        FileSizeLimit limit(kFewBytes);
        ASSERT_TRUE(limit.Set());
        HighScore_Save();
    }
    EXPECT_EQ(FileBytes(), old);
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(std::count(m_console.text.begin(), m_console.text.end(), '\n'), 1) << m_console.text;
    EXPECT_NE(m_console.text.find(kHighScoreFileName), std::string::npos) << m_console.text;
    for (const auto& file : std::filesystem::directory_iterator(m_areas.SaveDir()))
        EXPECT_EQ(file.path().filename(), kHighScoreFileName) << "left behind";

    HighScore_Reset();
    HighScore_Load();
    EXPECT_EQ(Table(), ResetTableAfter({{"kept", 10}}));
}

// A save area the file cannot be made in loses the run's changes with one
// console line.
TEST_F(HighScoreTable, AnUnwritableSaveAreaLosesTheChangesWithOneLine)
{
    std::filesystem::create_directories(FilePath().string() + ".tmp");
    HighScore_Add("someone", 5);
    HighScore_Save();
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    EXPECT_EQ(std::count(m_console.text.begin(), m_console.text.end(), '\n'), 1) << m_console.text;
    EXPECT_FALSE(HighScore_Changed());
}

} // namespace
