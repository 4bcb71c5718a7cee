// The script table and code records, fed with hand-built game data: a file
// image holding a script chunk, code entries and byte code. Byte-code buffers
// and the interpreter are stood in for by recording hooks.
#include "Files/Code/Script.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/Runner.h"
#include "Files/Run/Wiring.h"
#include "support/TestRootContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// ---- Game-data image --------------------------------------------------------------

struct FileImage
{
    // Offset 0 means "none" everywhere, so the image never places data there.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);

    // The offset the next append will land on. The append helpers save it before writing, so what
    // they return is the start of the item and not its end.
    uint32_t Here() const { return uint32_t(bytes.size()); }
    uint32_t Text(const std::string& text)
    {
        const uint32_t at = Here();
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return at;
    }
    uint32_t Word(uint32_t word)
    {
        const uint32_t at = Here();
        // Lowest byte first, so the image is little-endian whatever the host is: 0x01020304 is
        // stored as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
        return at;
    }
    uint32_t Half(uint16_t half)
    {
        const uint32_t at = Here();
        bytes.push_back(uint8_t(half));
        bytes.push_back(uint8_t(half >> 8));
        return at;
    }
    void Patch(uint32_t at, uint32_t word)
    {
        // Overwrites four bytes already in the image and does not grow it, so at + 4 must not
        // exceed the size. It serves forward offsets, whose target is known only after later data
        // is appended, and deliberate damage to finished data.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(word >> (8 * i));
    }
    // Points into the vector's own storage, so an append that reallocates leaves earlier results
    // dangling. Take the base again after adding data, and keep offsets rather than pointers while
    // building.
    const uint8_t* Base() const { return bytes.data(); }
    int64_t Size() const { return int64_t(bytes.size()); }
};

// A script chunk over (name, code id) records; an empty name leaves a null
// entry. Returns the chunk's offset; *size its length.
uint32_t AddScriptChunk(FileImage& file, const std::vector<std::pair<std::string, uint32_t>>& scripts, int32_t* size)
{
    // Names and records are written first and their offsets gathered here, because the chunk
    // itself must be one unbroken run: the count, then one offset per script.
    std::vector<uint32_t> records;
    for (const auto& [name, id] : scripts)
    {
        if (name.empty())
        {
            // Offset 0 still takes a slot in the table, so the scripts after it keep their
            // indices.
            records.push_back(0);
            continue;
        }
        const uint32_t nameAt = file.Text(name);
        const uint32_t recordAt = file.Word(nameAt);
        // The id must directly follow the name offset: the two words together form the eight-byte
        // record that recordAt points to.
        file.Word(id);
        records.push_back(recordAt);
    }
    // The chunk starts at its count word, so its length is 4 + 4 * count bytes; two scripts give
    // 12. Names and records lie before it and are not part of *size.
    const uint32_t chunk = file.Word(uint32_t(records.size()));
    for (uint32_t record : records)
        file.Word(record);
    *size = int32_t(file.Here() - chunk);
    return chunk;
}

// ---- Stand-ins for the interpreter's buffers and run --------------------------------

struct FakeBuffer
{
    int32_t length;
    int32_t locals;
    int32_t argumentWord;
    const uint8_t* code;
};

// One call of FakeExecute. The argument texts are copied during the run because the caller may
// consume the values afterwards, while code is a plain pointer that can be followed only as long
// as the record lives.
struct RunRecord
{
    CCode* code;
    int32_t argc;
    std::vector<std::string> argumentTexts;
};

// The log shared by FakeExecute, which appends to it, and the tests, which read it. It outlives a
// single test, so SetUp clears it.
std::vector<RunRecord>& Runs()
{
    static std::vector<RunRecord> runs;
    return runs;
}

// State behind the service hooks. The hooks are plain function pointers with no context argument,
// so they reach it through globals, and SetUp resets each one so that no test sees another's
// values.
RValue* g_Args = nullptr;
int32_t g_Argc = 0;
int g_ProfilerDepth = 0;
int32_t g_PendingRoomChange = 0;
bool g_ThrowInRun = false;

VMBuffer* FakeNewBuffer(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code)
{
    // Keeps the code pointer without copying the bytes, which lets tests compare addresses as well
    // as contents. The cast only disguises the type: a buffer made here may be read only through
    // the fake hooks or AsFake, not as a real VMBuffer.
    auto* buffer = new FakeBuffer{length, locals, argumentWord, code};
    return reinterpret_cast<VMBuffer*>(buffer);
}

void FakeDeleteBuffer(VMBuffer* buffer)
{
    // Frees the fake header alone; the byte code belongs to the image or to a static table.
    delete reinterpret_cast<FakeBuffer*>(buffer);
}

int32_t FakeBufferLength(const VMBuffer* buffer)
{
    return reinterpret_cast<const FakeBuffer*>(buffer)->length;
}

const uint8_t* FakeBufferData(const VMBuffer* buffer)
{
    return reinterpret_cast<const FakeBuffer*>(buffer)->code;
}

const FakeBuffer* AsFake(const VMBuffer* buffer)
{
    return reinterpret_cast<const FakeBuffer*>(buffer);
}

// Stands in for the interpreter: it logs the run, returns the number of runs so far as the result
// (1.0 for the first), and signals the end of the game. The log entry is made before the optional
// throw, so a failing run is recorded too.
void FakeExecute(CInstance*, CInstance*, CCode* code, RValue* result, RValue* args, int32_t argc)
{
    RunRecord run{code, argc, {}};
    for (int32_t i = 0; i < argc; ++i)
        run.argumentTexts.push_back(RValue_StringText(&args[i]));
    Runs().push_back(run);
    *result = RValue_MakeReal(double(Runs().size()));
    // The game asks to end after its first global initialisation code (as
    // game_end does: the runner's pending room change).
    g_PendingRoomChange = kRoomChangeGameEnding;
    // The same request is raised in two places: the global above is read by FakePendingRoomChange,
    // while this one is for tests that use the runner's real wiring.
    g_run.RoomChangeCode = kRoomChangeEndGame;
    if (g_ThrowInRun)
        RaiseRuntimeError("%s", "inside byte code");
}

void FakeGetArguments(RValue** args, int32_t* argc)
{
    *args = g_Args;
    *argc = g_Argc;
}

void FakeSetArguments(RValue* args, int32_t argc)
{
    g_Args = args;
    g_Argc = argc;
}

bool FakeProfilerOn()
{
    return true;
}
void FakeProfilerPush(int32_t)
{
    // Push and pop move one counter, so a depth of 0 after a run means that every entry opened was
    // closed again.
    ++g_ProfilerDepth;
}
void FakeProfilerPop()
{
    --g_ProfilerDepth;
}

int32_t FakePendingRoomChange()
{
    return g_PendingRoomChange;
}

// Captures console output for the fixture's lifetime.
struct ConsoleCapture
{
    // The console is swapped in the constructor body, when the console member is already built,
    // and put back in the destructor body, before that member is destroyed. g_pConsole therefore
    // does not point at a dead object.
    ConsoleCapture() : saved(g_pConsole) { g_pConsole = &console; }
    ~ConsoleCapture() { g_pConsole = saved; }
    tagIConsole* saved;
    TErrStreamConsole console;
};

// Shared ground for the tests. SetUp installs the fake hooks, the helpers append data to one image
// and load it, and TearDown empties the global tables again. The script table, code list, services
// and run state are process-wide, so whatever a test changes there has to be undone here.
class ScriptTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Starting from default services drops hooks set by an earlier test. The profiler, debug
        // data and pending room change hooks are left at their defaults, and a test that needs
        // them sets them itself.
        Code_Services() = CodeServices{};
        Code_Services().newBuffer = &FakeNewBuffer;
        Code_Services().deleteBuffer = &FakeDeleteBuffer;
        Code_Services().bufferLength = &FakeBufferLength;
        Code_Services().bufferData = &FakeBufferData;
        Code_Services().execute = &FakeExecute;
        Code_Services().getArguments = &FakeGetArguments;
        Code_Services().setArguments = &FakeSetArguments;
        Script_Services() = ScriptServices{};
        Runs().clear();
        g_Args = nullptr;
        g_Argc = 0;
        g_ProfilerDepth = 0;
        g_PendingRoomChange = 0;
        g_run.RoomChangeCode = kRoomChangeNone;
        g_ThrowInRun = false;
    }

    void TearDown() override
    {
        {
            // Script_Free reports to the console, so its line is swallowed here. The inner scope
            // restores the real console before the remaining steps.
            ConsoleCapture quiet;
            Script_Free();
        }
        Script_SetGlobalInitCodes(nullptr, 0);
        Code_FreeTable();
        CodeData_SetChunk(nullptr);
        CompiledCode_Install(nullptr);
        // The switch is global; left off, it would keep byte code from running in the tests that
        // follow.
        Code_SetExecutionEnabled(true);
        // Reset only after the scripts and the code table are freed, so that the fake deleteBuffer
        // is still installed while records are being released.
        Code_Services() = CodeServices{};
        Script_Services() = ScriptServices{};
        g_run.RoomChangeCode = kRoomChangeNone;
        // Checked last, when the tables are empty. A record a test creates itself must be gone
        // before TearDown: locals are, since the test body has ended, but one made with new must
        // be deleted by the test.
        EXPECT_EQ(Code_ListCount(), 0) << "a test left code records behind";
    }

    // Loads a script table over the image.
    void LoadScripts(const std::vector<std::pair<std::string, uint32_t>>& scripts)
    {
        int32_t size = 0;
        const uint32_t chunk = AddScriptChunk(file, scripts, &size);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // carry on with whatever table is then loaded.
        ASSERT_TRUE(Script_Load(file.Base() + chunk, size, file.Base(), file.Size()));
    }

    // Adds version-15 code entries and installs the chunk view. Each entry
    // has `codeLength` bytes of byte code.
    void AddCodeEntries(const std::vector<std::string>& names, uint16_t locals, uint16_t argumentWord,
                        uint32_t codeLength, int32_t version = kCodeEntryVersionWithOffsets)
    {
        std::vector<uint32_t> entries;
        for (size_t i = 0; i < names.size(); ++i)
        {
            const uint32_t nameAt = file.Text(names[i]);
            const uint32_t entry = file.Word(nameAt);
            file.Word(codeLength);
            // Older versions stop after the name offset and the length, and their byte code
            // follows at once. Locals and argumentWord are then not written at all.
            if (version >= kCodeEntryVersionWithOffsets)
            {
                file.Half(locals);
                file.Half(argumentWord);
                // The byte-code offset is relative to this field itself. It is written as 0 and
                // patched once the start position is in place; the code begins 8 bytes after the
                // field, so the stored value is 8.
                const uint32_t field = file.Word(0);
                file.Word(uint32_t(i * 2)); // start position
                file.Patch(field, file.Here() - field);
            }
            // Each entry is filled with its own byte, 0xC0 for the first and 0xC1 for the second,
            // so a test can tell whose byte code a record picked up.
            for (uint32_t b = 0; b < codeLength; ++b)
                file.bytes.push_back(uint8_t(0xC0 + i));
            entries.push_back(entry);
        }
        // The offset table comes after all the entries, so it is unbroken and ends the image.
        // Tests rely on that when they count back from Here().
        offsetsAt = file.Here();
        for (uint32_t entry : entries)
            file.Word(entry);
        entryCount = int32_t(names.size());
        // The parameter hides the member of the same name, so this-> is needed for InstallChunk to
        // see the value.
        this->version = version;
        InstallChunk();
    }

    void InstallChunk()
    {
        // Built afresh from the fixture's fields and the current base, so a test can patch the
        // image or change a field and call this again.
        CodeChunkView view{file.Base(), file.Size(), file.Base() + offsetsAt, entryCount, version};
        CodeData_SetChunk(&view);
    }

    FileImage file;
    uint32_t offsetsAt = 0;
    int32_t entryCount = 0;
    int32_t version = 0;
    // Where the code under test roots its objects.
    TestRootContainer m_roots;
};

// ---- The script table ------------------------------------------------------------------

TEST_F(ScriptTest, IdsFromTheScriptBaseAndPlainIndicesNameTheSameScript)
{
    // The empty name gives index 2 a null entry. It still counts, so the count is 4 and the last
    // script stays at index 3, or id 100003.
    LoadScripts({{"vls_Script_a", 0}, {"vls_Script_b", 1}, {"", 2}, {"vls_Script_scr_windowSetup", 3}});
    ASSERT_EQ(Script_Count(), 4);
    EXPECT_TRUE(Script_Exists(100003));
    EXPECT_TRUE(Script_Exists(3));
    EXPECT_EQ(Script_Get(3), Script_Get(100003 - 100000));
    EXPECT_FALSE(Script_Exists(2)) << "a null offset leaves a null entry";
    EXPECT_FALSE(Script_Exists(-1));
    EXPECT_FALSE(Script_Exists(4));
    EXPECT_FALSE(Script_Exists(100004));
}

TEST_F(ScriptTest, NamesDropThePrefixAndUnknownIdsAreUndefined)
{
    LoadScripts({{"vls_Script_scr_windowSetup", 0}, {"plain_name", 1}, {"", 2}});
    EXPECT_STREQ(Script_GetName(100000), "scr_windowSetup");
    EXPECT_STREQ(Script_GetName(0), "scr_windowSetup");
    EXPECT_STREQ(Script_GetName(100001), "plain_name");
    EXPECT_STREQ(Script_GetNameRaw(0), "vls_Script_scr_windowSetup");
    // A null entry, an index just past the table, an id from the script base that is out of range,
    // and a negative id: all give the same text and not a null pointer.
    for (int32_t id : {2, 3, 100099, -5})
    {
        EXPECT_STREQ(Script_GetName(id), "<undefined>") << id;
        EXPECT_STREQ(Script_GetNameRaw(id), "<undefined>") << id;
    }
}

TEST_F(ScriptTest, FindByNameTakesThePrefixedOrBareNameAndTheLastOfEqualNames)
{
    // Ids returned by name are the index plus 100000. Of the two equal names at 1 and 2 the later
    // wins, giving 100002, while Script_FindIndex returns the bare index 2.
    LoadScripts({{"vls_Script_scr_windowSetup", 0}, {"vls_Script_twice", 1}, {"vls_Script_twice", 2}, {"bare", 3}});
    EXPECT_EQ(Script_FindByName("scr_windowSetup"), 100000);
    EXPECT_EQ(Script_FindByName("twice"), 100002);
    EXPECT_EQ(Script_FindByName("bare"), 100003);
    EXPECT_EQ(Script_FindByName("vls_Script_twice"), 100002);
    EXPECT_EQ(Script_FindByName("missing"), -1);
    EXPECT_EQ(Script_FindByName(nullptr), -1);
    EXPECT_EQ(Script_FindIndex("vls_Script_twice"), 2);
    EXPECT_EQ(Script_FindIndex("twice"), -1) << "the index lookup compares the stored name";
}

TEST_F(ScriptTest, FindByNameRefusesANameThatDoesNotFitItsBuffer)
{
    // Cut to the buffer, the prefixed query would equal this stored name.
    const size_t room = kScriptFindNameSize - 1 - std::strlen(kScriptNamePrefix);
    // With the terminating null taken off, prefix and name fill the buffer exactly. This is the
    // longest query that can still match; adding "tail" must give -1 rather than a cut-off match.
    const std::string stored = std::string(kScriptNamePrefix) + std::string(room, 'a');
    LoadScripts({{stored, 0}});
    EXPECT_EQ(Script_FindByName(std::string(room, 'a').c_str()), 100000);
    EXPECT_EQ(Script_FindByName((std::string(room, 'a') + "tail").c_str()), -1);
    EXPECT_EQ(Script_FindByName(std::string(5000, 'z').c_str()), -1);
}

TEST_F(ScriptTest, DamagedOffsetsLeaveEntriesEmptyInsteadOfReadingOutsideTheFile)
{
    int32_t size = 0;
    // The offsets start after the count word, so chunk + 4 holds the first record's offset and
    // chunk + 8 the second's.
    const uint32_t chunk = AddScriptChunk(file, {{"vls_Script_ok", 0}, {"vls_Script_gone", 1}}, &size);
    // Second record beyond the file, first record's name beyond the file.
    file.Patch(chunk + 8, uint32_t(file.Size() + 100));
    ASSERT_TRUE(Script_Load(file.Base() + chunk, size, file.Base(), file.Size()));
    EXPECT_NE(Script_Get(0), nullptr);
    EXPECT_EQ(Script_Get(1), nullptr);

    // The bad offset is computed before this record and chunk add 16 bytes, and the margin of 1000
    // keeps it past the end of the finished image. Here the record itself is readable, so the
    // entry exists and only its name is null.
    const uint32_t record = file.Word(uint32_t(file.Size() + 1000));
    file.Word(0);
    const uint32_t chunk2 = file.Word(1);
    file.Word(record);
    ASSERT_TRUE(Script_Load(file.Base() + chunk2, 8, file.Base(), file.Size()));
    ASSERT_NE(Script_Get(0), nullptr);
    EXPECT_EQ(Script_Get(0)->name, nullptr);
    EXPECT_STREQ(Script_GetNameRaw(0), "<undefined>");
}

TEST_F(ScriptTest, AChunkTooShortForItsOffsetTableIsRefused)
{
    // A count of 1000 needs 4 + 4000 bytes, but the chunk is given as 8. The load must fail as a
    // whole and leave no scripts.
    const uint32_t chunk = file.Word(1000);
    file.Word(0);
    EXPECT_FALSE(Script_Load(file.Base() + chunk, 8, file.Base(), file.Size()));
    EXPECT_EQ(Script_Count(), 0);
    EXPECT_FALSE(Script_Load(nullptr, 0, file.Base(), file.Size()));
}

TEST_F(ScriptTest, WithoutCodeTheRecordKeepsACopyOfTheTextAndCannotBePrepared)
{
    // No code chunk is installed in this test, so the record's second word is taken as the offset
    // of source text and not as a code id.
    const uint32_t textAt = file.Text("return 1;");
    LoadScripts({{"vls_Script_text", textAt}});
    ASSERT_NE(Script_Get(0), nullptr);
    EXPECT_STREQ(Script_Get(0)->codeText, "return 1;");
    EXPECT_FALSE(Script_Get(0)->Prepare());
}

TEST_F(ScriptTest, InitReportsTheCountAndEmptiesTheTable)
{
    LoadScripts({{"vls_Script_a", 0}, {"vls_Script_b", 1}});
    ConsoleCapture capture;
    Script_Init();
    EXPECT_STREQ(capture.console.Text(), "Script_Init called with Script_Main_number 2\n");
    EXPECT_EQ(Script_Count(), 0);
    // The captured text accumulates, so finding it unchanged below shows that the second call
    // printed nothing.
    Script_Init();
    EXPECT_STREQ(capture.console.Text(), "Script_Init called with Script_Main_number 2\n") << "no table: no line";
}

// ---- Code records ------------------------------------------------------------------------

TEST_F(ScriptTest, CodeRecordReadsItsEntryFromTheCodeChunk)
{
    // Argument word: 3 arguments, flag bits 0b101 on top.
    AddCodeEntries({"vls_Script_one", "vls_Object_o_Create_0"}, 4, uint16_t((5u << 13) | 3u), 6);
    // The top bit is not part of the index: 0x80000001 selects entry 1, and the bit turns up again
    // in flags.
    CCode code(int32_t(0x80000001u));
    EXPECT_EQ(code.index, 1);
    EXPECT_STREQ(code.name, "vls_Object_o_Create_0");
    EXPECT_EQ(code.kind, 1);
    EXPECT_EQ(code.reserved, 1);
    EXPECT_EQ(code.locals, 4);
    EXPECT_EQ(code.arguments, 3);
    // The top three bits of the argument word are shifted down and joined with the id's top bit,
    // giving 0x80000005. The low bits give the argument count, 3.
    EXPECT_EQ(code.flags, 0x80000000u | 5u);
    // AddCodeEntries stores twice the entry's index as its start position, hence 2 for entry 1.
    EXPECT_EQ(code.scriptFlagOrStart, 2);
    EXPECT_EQ(RValue_Kind(&code.spare), uint32_t(kRValueUnset));
    ASSERT_NE(code.byteCode, nullptr);
    EXPECT_EQ(AsFake(code.byteCode)->length, 6);
    EXPECT_EQ(AsFake(code.byteCode)->code[0], 0xC1);
    // The buffer receives the whole argument word, 40963, and not just the count of 3.
    EXPECT_EQ(AsFake(code.byteCode)->argumentWord, (5 << 13) | 3);
    EXPECT_EQ(code.compiledEntry, nullptr);
    EXPECT_STREQ(code.GetText(), "");
}

TEST_F(ScriptTest, OldCodeEntriesCarryOnlyNameAndLength)
{
    // Version 14 lies below the one with offsets, so the two nines are not written to the image
    // and the record must show zeros.
    AddCodeEntries({"vls_Script_old"}, 9, 9, 5, 14);
    CCode code(int32_t(0x80000000u));
    EXPECT_STREQ(code.name, "vls_Script_old");
    EXPECT_EQ(code.locals, 0);
    EXPECT_EQ(code.arguments, 0);
    EXPECT_EQ(code.scriptFlagOrStart, 0);
    EXPECT_EQ(code.flags, 0x80000000u);
    ASSERT_NE(code.byteCode, nullptr);
    // The image ends with a table of one 4-byte offset, preceded by the 5 bytes of byte code, so
    // stepping back over both gives the code's start.
    EXPECT_EQ(AsFake(code.byteCode)->code, file.Base() + file.Here() - 4 - 5) << "byte code follows the entry";
}

TEST_F(ScriptTest, ADamagedCodeEntryGivesARecordWithoutByteCode)
{
    AddCodeEntries({"vls_Script_a"}, 0, 0, 4);
    // The entry now starts too close to the file's end to hold its fields.
    file.Patch(offsetsAt, uint32_t(file.Size()) - 2);
    InstallChunk();
    CCode code(0);
    EXPECT_EQ(code.byteCode, nullptr);
    EXPECT_EQ(code.name, nullptr);
}

TEST_F(ScriptTest, ACodeChunkWhoseOffsetTableLeavesTheFileIsNotInstalled)
{
    AddCodeEntries({"a"}, 0, 0, 1);
    // One real offset with a claimed count of 1000 makes the table run past the image. The refused
    // view also displaces the good one AddCodeEntries had installed, so no chunk is left.
    entryCount = 1000;
    InstallChunk();
    EXPECT_FALSE(CodeData_HasChunk());
    EXPECT_EQ(CodeData_EntryCount(), 0);
}

TEST_F(ScriptTest, RecordsJoinTheListHeadAndLeaveItWhenDeleted)
{
    AddCodeEntries({"a", "b"}, 0, 0, 1);
    // The constructor links a record at the head of the list and the destructor unlinks it. Both
    // are made with new so that the test controls the order of deletion.
    auto* first = new CCode(0);
    auto* second = new CCode(1);
    EXPECT_EQ(Code_ListHead(), second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(Code_ListCount(), 2);
    delete second;
    EXPECT_EQ(Code_ListHead(), first);
    delete first;
    EXPECT_EQ(Code_ListHead(), nullptr);
}

TEST_F(ScriptTest, CodeTableGrowsFromTheEntryCountByHalves)
{
    AddCodeEntries({"a", "b", "c"}, 0, 0, 1);
    EXPECT_EQ(Code_Add(0), 0);
    EXPECT_EQ(Code_TableCapacity(), 3);
    // The empty id uses up a slot too: slot 1 exists and holds null, and the next code goes to
    // slot 2.
    EXPECT_EQ(Code_Add(kCodeIdNone), 1);
    EXPECT_EQ(Code_Add(2), 2);
    EXPECT_EQ(Code_Add(1), 3);
    EXPECT_EQ(Code_TableCapacity(), 5); // (3 * 3 + 1) / 2
    EXPECT_NE(Code_GetByIndex(0), nullptr);
    EXPECT_EQ(Code_GetByIndex(1), nullptr);
    EXPECT_STREQ(Code_GetByIndex(2)->name, "c");
    // Slot 4 is within the capacity of 5 but beyond the 4 slots in use, so it reads as null.
    EXPECT_EQ(Code_GetByIndex(4), nullptr);
    EXPECT_EQ(Code_GetByIndex(-1), nullptr);
}

TEST_F(ScriptTest, WithoutAnyCodeEveryTableEntryIsNullAndTheTableCannotGrow)
{
    // The returned 0 does not mean something was stored: with no code chunk the count stays at 0.
    EXPECT_EQ(Code_Add(3), 0);
    EXPECT_EQ(Code_TableCount(), 0) << "no entries to size the first growth from";
}

TEST_F(ScriptTest, DebugDataGivesTheSourceTextAndALineTableBuffer)
{
    // Both tables are static because the hooks below are lambdas turned into plain function
    // pointers, which cannot capture local variables.
    static const char* const kSource = "a = 1;\nb = 2;";
    static const uint32_t kLineTable[] = {2, 10, 20};
    Code_Services().debugSourceText = [](int32_t index) { return index == 0 ? kSource : nullptr; };
    Code_Services().debugLineTable = [](int32_t index)
    { return index == 0 ? reinterpret_cast<const uint8_t*>(kLineTable) : nullptr; };
    AddCodeEntries({"vls_Script_a", "vls_Script_b"}, 0, 0, 4);
    CCode withDebug(0);
    EXPECT_STREQ(withDebug.GetText(), kSource);
    EXPECT_EQ(withDebug.text, withDebug.sourceText);
    ASSERT_NE(withDebug.lineInfo, nullptr);
    // The count word is 2, so the buffer covers two words, or 8 bytes, and the count itself is
    // left out.
    EXPECT_EQ(AsFake(withDebug.lineInfo)->length, 8) << "the first word counts the words of pairs";
    EXPECT_EQ(AsFake(withDebug.lineInfo)->code, reinterpret_cast<const uint8_t*>(kLineTable + 1))
        << "the buffer holds the pairs after the count";
    CCode without(1);
    EXPECT_STREQ(without.GetText(), "");
    EXPECT_EQ(without.lineInfo, nullptr);
}

TEST_F(ScriptTest, FunctionsOfAScriptFindTheScriptThatHoldsTheirByteCode)
{
    // Two entries over one block of byte code: the script at position 0 and
    // a function inside it at position 8.
    std::vector<uint32_t> entries;
    // AddCodeEntries would give each entry its own bytes, but here both must point at the same
    // block, so the entries are laid out by hand.
    const uint32_t block = file.Here();
    for (int i = 0; i < 16; ++i)
        file.bytes.push_back(uint8_t(i));
    for (uint32_t start : {0u, 8u})
    {
        const uint32_t nameAt = file.Text(start == 0 ? "vls_Script_holder" : "vls_Script_holder_fn");
        const uint32_t entry = file.Word(nameAt);
        file.Word(16);
        file.Half(0);
        file.Half(0);
        const uint32_t field = file.Word(0);
        // The block lies before the field, so the relative offset is negative. The unsigned
        // subtraction wraps, and adding the result to the field's position leads back to the
        // block.
        file.Patch(field, block - field);
        file.Word(start);
        entries.push_back(entry);
    }
    offsetsAt = file.Here();
    for (uint32_t entry : entries)
        file.Word(entry);
    entryCount = 2;
    version = kCodeEntryVersionWithOffsets;
    InstallChunk();
    LoadScripts({{"vls_Script_holder", 0}, {"vls_Script_holder_fn", 1}});
    ASSERT_TRUE(Script_Get(0)->Prepare());
    ASSERT_TRUE(Script_Get(1)->Prepare());
    // Both scripts share one block, and the one that starts at position 0 counts as its holder,
    // even when the name asked for is that of the function at position 8.
    EXPECT_EQ(Script_FindDefiningScript("vls_Script_holder_fn"), Script_Get(0));
    EXPECT_EQ(Script_FindDefiningScript("vls_Script_holder"), Script_Get(0));
    EXPECT_EQ(Script_FindDefiningScript("missing"), nullptr);
    EXPECT_EQ(Script_FindByCodeIndex(1), Script_Get(1));
    EXPECT_EQ(Script_FindByCodeIndex(7), nullptr);
}

TEST_F(ScriptTest, ClearDropsTheCodeButKeepsTheName)
{
    AddCodeEntries({"vls_Script_a"}, 0, 0, 4);
    LoadScripts({{"vls_Script_a", 0}});
    CScript* script = Script_Get(0);
    ASSERT_TRUE(script->Prepare());
    ASSERT_NE(script->code, nullptr);
    script->Clear();
    EXPECT_EQ(script->code, nullptr);
    EXPECT_EQ(script->codeId, 0);
    EXPECT_STREQ(script->name, "vls_Script_a");
    // The code record must be off the list as well, not merely detached from the script.
    EXPECT_EQ(Code_ListCount(), 0);
}

// ---- Running code --------------------------------------------------------------------------

TEST_F(ScriptTest, ByteCodeRunsWithTheCurrentArgumentsInsideAProfilerEntry)
{
    AddCodeEntries({"vls_Script_a"}, 0, 0, 4);
    Code_Services().profilerIsOn = &FakeProfilerOn;
    Code_Services().profilerPush = &FakeProfilerPush;
    Code_Services().profilerPop = &FakeProfilerPop;
    CCode code(0);
    RValue result = RValue_MakeUndefined();
    // Raised beforehand to show that a run starts by clearing the old error mark.
    Error_SetRaised(true);
    EXPECT_TRUE(CCode_Execute(nullptr, nullptr, &code, &result));
    EXPECT_FALSE(Error_IsRaised());
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].code, &code);
    EXPECT_EQ(g_ProfilerDepth, 0);

    g_ThrowInRun = true;
    EXPECT_THROW(CCode_Execute(nullptr, nullptr, &code, &result), ZkVLSException);
    // The throw skips the normal path after the interpreter call, so the pop has to happen during
    // unwinding; otherwise the depth would stay at 1.
    EXPECT_EQ(g_ProfilerDepth, 0) << "the profiler entry closes on the way out of an error";
}

TEST_F(ScriptTest, SwitchedOffExecutionRunsNothingAndSaysSoOnEachChange)
{
    AddCodeEntries({"vls_Script_a"}, 0, 0, 4);
    CCode code(0);
    RValue result = RValue_MakeUndefined();
    ConsoleCapture capture;
    Code_SetExecutionEnabled(false);
    // The second call changes nothing and prints nothing, so "VM DISABLED" appears once in the
    // expected text.
    Code_SetExecutionEnabled(false);
    // A skipped run still reports success, so the return value does not tell whether byte code
    // ran; the empty log does.
    EXPECT_TRUE(CCode_Execute(nullptr, nullptr, &code, &result));
    EXPECT_TRUE(Runs().empty());
    Code_SetExecutionEnabled(true);
    EXPECT_STREQ(capture.console.Text(), "VM DISABLED\nVM ENABLED\n");
}

TEST_F(ScriptTest, ByteCodeWithoutAnInterpreterIsReportedNotRun)
{
    AddCodeEntries({"vls_Script_a"}, 0, 0, 4);
    Code_Services().execute = nullptr;
    CCode code(0);
    RValue result = RValue_MakeUndefined();
    ConsoleCapture capture;
    EXPECT_TRUE(CCode_Execute(nullptr, nullptr, &code, &result));
    EXPECT_STREQ(capture.console.Text(), "Byte code of 'vls_Script_a' not run: no interpreter\n");
}

TEST_F(ScriptTest, AScriptRunThroughByteCodeConsumesItsArgumentsAndRestoresTheCallersOnes)
{
    AddCodeEntries({"vls_Script_a", "vls_Script_empty"}, 0, 0, 4);
    LoadScripts({{"vls_Script_a", 0}});
    ASSERT_TRUE(Script_Get(0)->Prepare());
    // Stands for the caller's own argument. During the run the script's two values replace it, and
    // afterwards both pointer and count must be back.
    RValue outer[1] = {RValue_MakeReal(9.0)};
    g_Args = outer;
    g_Argc = 1;
    RValue values[2];
    RValue_InitString(&values[0], "first");
    RValue_InitString(&values[1], "second");
    const ScriptArguments arguments{2, values};
    RValue result = RValue_MakeUndefined();

    EXPECT_TRUE(Script_Run(100000, nullptr, nullptr, 2, &result, &arguments));
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].argc, 2);
    // The texts were taken inside the run; by now the values themselves are undefined, as the next
    // checks show.
    EXPECT_EQ(Runs()[0].argumentTexts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(RValue_Kind(&values[0]), uint32_t(kRValueUndefined));
    EXPECT_EQ(RValue_Kind(&values[1]), uint32_t(kRValueUndefined));
    EXPECT_EQ(g_Args, outer);
    EXPECT_EQ(g_Argc, 1);
    EXPECT_EQ(result.val, 1.0);
}

TEST_F(ScriptTest, UnknownOrEmptyScriptsDoNotRun)
{
    // A code length of 0 gives a script that can be prepared but has nothing to execute. That
    // counts as success, unlike the null entry and the ids outside the table below.
    AddCodeEntries({"vls_Script_a"}, 0, 0, 0);
    LoadScripts({{"vls_Script_a", 0}, {"", 0}});
    ASSERT_TRUE(Script_Get(0)->Prepare());
    RValue result = RValue_MakeUndefined();
    EXPECT_TRUE(Script_Run(0, nullptr, nullptr, 0, &result, nullptr)) << "empty byte code succeeds";
    EXPECT_TRUE(Runs().empty());
    EXPECT_FALSE(Script_Run(1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Run(100002, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Run(-1, nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(ScriptTest, GlobalInitialisationCodesStopOnceTheGameIsEnding)
{
    AddCodeEntries({"vls_GlobalScript_a", "vls_GlobalScript_b"}, 0, 0, 4);
    // Lets the script code see the room change FakeExecute sets. It is looked at between runs, so
    // the second code is not started.
    Script_Services().getPendingRoomChange = &FakePendingRoomChange;
    const int32_t ids[] = {0, 1};
    Script_SetGlobalInitCodes(ids, 2);
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(Script_GlobalInitCount(), 2) << "a record is made for every code id";
    ASSERT_EQ(Runs().size(), 1u) << "the first run set the pending room change to -100";
    // Read before Script_Free, since the log holds only a pointer to the code record.
    EXPECT_STREQ(Runs()[0].code->name, "vls_GlobalScript_a");

    ConsoleCapture capture;
    Script_Free();
    EXPECT_STREQ(capture.console.Text(), "Script_Free called with 0 and global 2\n");
    EXPECT_EQ(Script_GlobalInitCount(), 0);
}

TEST_F(ScriptTest, AsWiredGlobalInitialisationCodesStopOnceTheRunnersGameIsEnding)
{
    AddCodeEntries({"vls_GlobalScript_a", "vls_GlobalScript_b"}, 0, 0, 4);
    // Installs the runner's own services in place of a fake, so the stop now depends on
    // g_run.RoomChangeCode, which FakeExecute also sets.
    Wire_ScriptServices();
    const int32_t ids[] = {0, 1};
    Script_SetGlobalInitCodes(ids, 2);
    ASSERT_TRUE(Script_Prepare());
    ASSERT_EQ(Runs().size(), 1u) << "the first run ended the game";
    EXPECT_STREQ(Runs()[0].code->name, "vls_GlobalScript_a");
}

TEST_F(ScriptTest, AScriptThatCannotBePreparedStopsPreparationWithACompilationError)
{
    const uint32_t textAt = file.Text("x = 1;");
    LoadScripts({{"vls_Script_broken", textAt}});
    try
    {
        Script_Prepare();
        // FAIL returns from the test and does not throw, so it is reached only if Script_Prepare
        // came back without an error.
        FAIL() << "no error";
    }
    catch (const ZkVLSException& e)
    {
        // The message carries the stored name with its prefix, not the short form Script_GetName
        // gives.
        EXPECT_STREQ(e.Message(), "COMPILATION ERROR in Script: vls_Script_broken\n");
    }
}

TEST_F(ScriptTest, ArgumentRelativeIsSetOnlyByOne)
{
    Code_SetArgumentRelative(1.0);
    EXPECT_TRUE(Code_GetArgumentRelative());
    // 2.0 is not zero, yet the flag goes off: the value is compared with 1 and not taken as a
    // truth value.
    Code_SetArgumentRelative(2.0);
    EXPECT_FALSE(Code_GetArgumentRelative());
}

} // namespace
