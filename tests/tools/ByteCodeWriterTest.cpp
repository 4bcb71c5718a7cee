// Assembled byte code through the writer and back through the runner's own
// loaders: the use chains patch every use with its id, string operands index
// STRG, the entries keep their locals and argument word, and the debug
// companion gives each unit's source text and line table.
#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataCode.h"
#include "Files/Runner/GameDataFile.h"
#include "Files/Runner/GameHeader.h"
#include "support/FileAreaSandbox.h"
#include "tools/WriterTestUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// Drives assembled byte code through the writer and then through the runner's loaders, and
// compares single words of the loaded image with expected values. Assemble() turns text into
// units, WriteAndLoad() builds the image, sorts its chunks by tag and loads them in order, and
// EntryAt(), CodeAt() and Word() find a word for the tests. The loaders patch the image buffer in
// place, so patched ids are read straight from m_image after loading. The runner keeps its tables
// in globals, so the fixture resets them around each test.
bool CollectChunk(const GameDataChunk& chunk, void* context)
{
    static_cast<std::vector<GameDataChunk>*>(context)->push_back(chunk);
    return true;
}

GameDataByteCodeUnit Assemble(const std::string& name, const std::string& text,
                              std::optional<std::string> source = std::nullopt)
{
    GameDataByteCodeUnit unit;
    unit.name = name;
    unit.source = std::move(source);
    std::string error;
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion needs a function that returns
    // void. On an assembly error the test is marked failed and the unit is still returned.
    EXPECT_TRUE(Bytecode_Assemble(text, &unit.unit, &error)) << name << ": " << error;
    return unit;
}

// Two scripts that share a variable, a function and strings, so that every
// chain crosses from one entry into the next.
const char* const kFirstUnit = ".locals 2\n.args 1\n.flags 4\n"
                               ".line 1\n"
                               "push.v self.hp          ; 0\n"
                               "push.s \"hello\"          ; 8\n"
                               "call.i scr_b 1          ; 16\n"
                               ".line 3\n"
                               "pop.v.v global.hp       ; 24\n"
                               "push.s \"world\"          ; 32\n"
                               "popz.v\n";
// The trailing numbers are byte offsets of the instructions. An operand word lies 4 bytes further,
// so the uses here are at 4, 12, 20 and 28, which the tests name as fixed positions; an
// instruction put in front moves them all. There is no .args line, and the loaded entry is
// expected to have 0 arguments.
const char* const kSecondUnit = ".line 2\n"
                                "push.v self.hp[]        ; 0\n"
                                "call.i scr_b 0          ; 8\n"
                                "push.s \"hello\"          ; 16\n"
                                "push.v other.speed      ; 24\n"
                                "popz.v\n";
const char* const kFirstSource = "hp;\nshow(\"hello\");\nglobal.hp = hp;\n";

class ByteCodeWriter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        GameHeader_Reset();
        Variable_InitTables(0, 0);
    }

    void TearDown() override
    {
        Script_Free();
        GameDataCode_Free();
        GameData_FreeDebugCompanion();
        GameHeader_Reset();
        Builtin_FreeAll();
        Variable_FreeTables();
        // The global borrows m_image's memory, which goes away with the fixture, so it must not
        // keep the pointer.
        g_GameDataImage = {nullptr, 0};
    }

    // Writes the two units with one explicit string before them, then loads
    // STRG, VARI, CODE, SCPT and FUNC as the first and main passes do.
    void WriteAndLoad()
    {
        // Takes index 0, so the strings of the byte code are found at later indices and an operand
        // left at 0 would show up as "first".
        m_writer.AddString("first");
        m_writer.SetByteCode({Assemble("scr_a", kFirstUnit, kFirstSource), Assemble("scr_b", kSecondUnit)});
        m_writer.SetScripts({GameDataScript{"scr_a", GameDataCodeRef::Unit("scr_a"), false},
                             GameDataScript{"scr_b", GameDataCodeRef::Unit("scr_b"), false}});
        m_image = m_writer.Build();
        // From here on m_image must not be reassigned or resized, since the global and the loaders
        // work on this buffer.
        g_GameDataImage = {m_image.data(), static_cast<uint32_t>(m_image.size())};
        std::vector<GameDataChunk> chunks;
        ASSERT_TRUE(GameData_WalkChunks(m_image.data(), static_cast<uint32_t>(m_image.size()), CollectChunk, &chunks));
        for (const GameDataChunk& chunk : chunks)
            m_chunks[chunk.tag] = chunk;
        ASSERT_TRUE(Strings_FirstPass(m_chunks["STRG"]));
        ASSERT_TRUE(VARI_LoadLayout(m_chunks["VARI"], true));
        // No header is set, so the image has no GEN8 chunk to take the format from and 17 is
        // passed by hand.
        ASSERT_TRUE(Code_FirstPassVersion(m_chunks["CODE"], 17));
        ASSERT_TRUE(Code_LoadLayout(m_chunks["CODE"], true));
        const GameDataChunk& scripts = m_chunks["SCPT"];
        ASSERT_TRUE(Script_Load(m_image.data() + scripts.dataOffset, static_cast<int32_t>(scripts.length),
                                m_image.data(), static_cast<int64_t>(m_image.size())));
        // Comes after the scripts are loaded and before the FUNC references are, because the calls
        // name scr_b and must end up with the id of that loaded script.
        Wire_FunctionLookupHooks();
        ASSERT_TRUE(Function_LoadReferencesLayout(m_chunks["FUNC"], true));
    }

    // File offset of entry `index`'s byte code, and of the entry itself.
    uint32_t EntryAt(uint32_t index) const { return ImageU32(m_image, m_chunks.at("CODE").dataOffset + 4 + index * 4); }
    uint32_t CodeAt(uint32_t index) const
    {
        const uint32_t entry = EntryAt(index);
        // The word at 12 holds a distance from its own position, not a file offset. For code that
        // starts 40 bytes after the entry it holds 28, and entry + 12 + 28 leads back to it.
        return entry + 12 + ImageU32(m_image, entry + 12);
    }
    uint32_t Word(uint32_t entry, uint32_t position) const { return ImageU32(m_image, CodeAt(entry) + position); }

    CGameDataWriter m_writer;
    std::vector<uint8_t> m_image;
    std::map<std::string, GameDataChunk> m_chunks;
};

TEST_F(ByteCodeWriter, TheLoaderPatchesEveryVariableUseWithItsId)
{
    WriteAndLoad();
    const int32_t hp = Variable_FindUserId("hp");
    const int32_t speed = Variable_FindUserId("speed");
    ASSERT_GE(hp, kUserVariableIdBase);
    ASSERT_GE(speed, kUserVariableIdBase);
    // hp is used twice in entry 0 and once in entry 1, so its chain has to be followed across the
    // entry boundary. The bits column is what must remain of the word outside the id mask; the two
    // patterns differ in the top bit alone, which is clear for the indexed use.
    const struct
    {
        uint32_t entry, position;
        uint32_t bits;
        int32_t id;
    } uses[] = {
        {0, 4, 0xA0000000u, hp},  // self.hp: no index, scope in the word
        {0, 28, 0xA0000000u, hp}, // global.hp
        {1, 4, 0x20000000u, hp},  // self.hp[]: the index from the stack
        {1, 28, 0xA0000000u, speed},
    };
    for (const auto& use : uses)
    {
        const uint32_t word = Word(use.entry, use.position);
        EXPECT_EQ(word & kVMVarIdMask, static_cast<uint32_t>(use.id)) << use.entry << "@" << use.position;
        EXPECT_EQ(word & ~kVMVarIdMask, use.bits) << use.entry << "@" << use.position;
    }
    EXPECT_EQ(Word(0, 0), 0xC005FFFFu) << "the instruction word is not touched";
}

TEST_F(ByteCodeWriter, TheLoaderPatchesEveryCallWithTheFunctionsId)
{
    WriteAndLoad();
    const int32_t scriptB = Script_FindByName("scr_b");
    // A failed lookup would otherwise be compared with the patched words as if it were an id; the
    // range check stops the test first.
    ASSERT_GE(scriptB, kVMScriptIdBase);
    EXPECT_EQ(Word(0, 20), static_cast<uint32_t>(scriptB));
    EXPECT_EQ(Word(1, 12), static_cast<uint32_t>(scriptB));
    EXPECT_EQ(Word(0, 16), 0xD9020001u);
}

TEST_F(ByteCodeWriter, StringOperandsIndexTheStringTable)
{
    WriteAndLoad();
    const struct
    {
        uint32_t entry, position;
        const char* text;
    } operands[] = {{0, 12, "hello"}, {0, 36, "world"}, {1, 20, "hello"}};
    for (const auto& operand : operands)
    {
        // The operand is a position in the string table, not an offset into the file. Both "hello"
        // operands lead to the same text although they come from different units.
        const auto index = static_cast<int32_t>(Word(operand.entry, operand.position));
        uint32_t length = 0;
        const char* text = Strings_Get(index, &length);
        ASSERT_NE(text, nullptr) << operand.text;
        EXPECT_STREQ(text, operand.text);
    }
    uint32_t length = 0;
    EXPECT_STREQ(Strings_Get(0, &length), "first") << "explicit strings keep their places";
}

TEST_F(ByteCodeWriter, EntriesCarryTheirCodeLocalsAndArgumentWord)
{
    WriteAndLoad();
    // Assembles the same text again, so the expected length comes from the assembler and not from
    // the written file.
    const BytecodeUnit first = Assemble("a", kFirstUnit).unit;
    EXPECT_EQ(ImageU32(m_image, EntryAt(0) + 4), first.bytes.size());
    // The low half is the local count. In the high half the argument count sits at the bottom and
    // .flags 4 moves up to bit 15, which gives 0x8001 and a whole word of 0x80010002.
    EXPECT_EQ(ImageU32(m_image, EntryAt(0) + 8), 2u | (0x8001u << 16)) << "locals 2, 1 argument, flag bit 2";
    EXPECT_EQ(Word(0, 8), 0xC0060000u);
    EXPECT_EQ(ImageText(m_image, ImageU32(m_image, EntryAt(1))), "scr_b");
    EXPECT_EQ(VARI_LocalCount(), 2);
    // The argument is the entry's position in CODE and the result is the place in the code table.
    // Entry 1 is added to an empty table, so scr_b is found at index 0 there.
    EXPECT_EQ(Code_Add(1), 0) << "code ids are entry positions";
    ASSERT_NE(Code_GetByIndex(0), nullptr);
    EXPECT_STREQ(Code_GetByIndex(0)->name, "scr_b");
    EXPECT_EQ(Code_GetByIndex(0)->arguments, 0);
    // Frees the table that Code_Add filled; TearDown() has no call for it.
    Code_FreeTable();
}

TEST_F(ByteCodeWriter, TheDebugCompanionGivesSourceTextAndLineTables)
{
    WriteAndLoad();
    TestFileAreas areas;
    ASSERT_TRUE(areas.Enter("bytecode_writer"));
    // The path of the game file gives the directory and the base name, and the extension is
    // replaced by .zkdebug. The game file itself need not exist.
    const std::string path = m_writer.WriteDebugCompanion((areas.BundleDir() / "game.unx").string());
    EXPECT_EQ(path, (areas.BundleDir() / "game.zkdebug").string());
    ASSERT_TRUE(GameData_LoadDebugCompanion("game.zkdebug"));
    const DebugCompanion& companion = GameData_DebugCompanion();
    const std::vector<uint8_t> bytes(companion.bytes, companion.bytes + companion.size);
    // Table entries are file offsets, so the pointer into the companion is turned back into an
    // offset in the copied bytes before reading.
    auto entry = [&](const DebugCompanionTable& table, uint32_t index)
    { return ImageU32(bytes, static_cast<uint32_t>(table.entries - companion.bytes) + index * 4); };

    ASSERT_EQ(companion.scripts.count, 2u);
    EXPECT_EQ(ImageText(bytes, entry(companion.scripts, 0)), kFirstSource);
    EXPECT_EQ(entry(companion.scripts, 1), 0u) << "a unit without source has none";

    ASSERT_EQ(companion.debugInfo.count, 2u);
    const uint32_t first = entry(companion.debugInfo, 0);
    // Line 1 starts at 0, line 3 at the character after the second newline.
    EXPECT_EQ(ImageU32(bytes, first), 4u);
    EXPECT_EQ(ImageI32(bytes, first + 4), 0);
    EXPECT_EQ(ImageI32(bytes, first + 8), 0);
    EXPECT_EQ(ImageI32(bytes, first + 12), 24);
    EXPECT_EQ(ImageI32(bytes, first + 16), static_cast<int32_t>(std::string(kFirstSource).find("global")));
    const uint32_t second = entry(companion.debugInfo, 1);
    EXPECT_EQ(ImageU32(bytes, second), 2u);
    EXPECT_EQ(ImageI32(bytes, second + 8), 0) << "no source: offset 0";
}

TEST_F(ByteCodeWriter, ByteCodeNeedsTheNewerEntryLayout)
{
    GameDataHeader header;
    header.formatVersion = 14;
    m_writer.SetHeader(header);
    m_writer.SetByteCode({Assemble("a", "push.v self.hp\n")});
    // The setters accept the combination of format 14 and byte code; the refusal comes from
    // Build().
    EXPECT_THROW(m_writer.Build(), GameDataWriterError);
}

} // namespace
