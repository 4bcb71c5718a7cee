// The verifier: malformed units are refused with the position of their first
// bad instruction, sound units pass, and a code record that fails never runs.
#include "VMProgramSupport.h"

#include "Files/Code/CodeRecord.h"
#include "Files/Code/RuntimeError.h"
#include "support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace vmtest;

// The push of a double takes two operand words, so it spans 12 bytes. Every table row that starts
// with it and two zeros therefore puts its next instruction at 12, and positions 4 and 8 are
// operand, not places a branch may land.
const uint32_t kPushD = Word(kVMOpPush, kVMTypeDouble) | kVMOperandBit;
const uint32_t kPushS = Word(kVMOpPush, kVMTypeString);
// The pushed 7 sits in the instruction word itself, so this is a complete one-word instruction,
// unlike kPushS and kCallI, which need an operand word after them.
const uint32_t kPushIWord = Word(kVMOpPushI, kVMTypeInt, 0, 7);
const uint32_t kCallI = Word(kVMOpCall, kVMTypeInt, 0, 1);
const uint32_t kPushB = Word(kVMOpPushB, kVMTypeVariable, 0, -6);
const uint32_t kPopz = Word(kVMOpPopz, kVMTypeInt);
const uint32_t kExitWord = Word(kVMOpExit, kVMTypeInt);

// One refused unit and where the refusal must point. Branch distances in the words count in words
// from the branch itself: a distance of -2 at position 12 lands on 4, inside the double pushed at
// 0.
struct MalformedCase
{
    const char* what;
    std::vector<uint32_t> words;
    // Counted in bytes, so a unit can end in the middle of a word: two words with length 6 leave
    // two stray bytes at 4, which is the position reported.
    int32_t length; // -1: all the words
    // Byte offset of the instruction's first word, even when the fault is in its operand or its
    // branch target. A bad call id at 4 is reported as 0, where the call starts.
    int32_t badPosition;
};

// The doubles' operand words are plain bit patterns here: only the shape
// matters to the verifier.
const MalformedCase kMalformed[] = {
    {"jump into an operand", {kPushD, 0, 0, BranchWord(kVMOpB, -2)}, -1, 12},
    {"jump back past the start", {kPopz, BranchWord(kVMOpBt, -2)}, -1, 4},
    {"jump beyond the end", {kPopz, BranchWord(kVMOpBf, 2)}, -1, 4},
    {"with-block end inside an operand", {BranchWord(kVMOpPushEnv, 2), kPushD, 0, 0}, -1, 0},
    {"with-block loop back into an operand", {kPushD, 0, 0, BranchWord(kVMOpPopEnv, -2)}, -1, 12},
    {"string index past the string table", {kPushIWord, kPushS, 2}, -1, 4},
    {"negative string index", {kPushS, Bits(-1)}, -1, 0},
    {"truncated last operand", {kPushIWord, kCallI}, -1, 4},
    {"truncated double operand", {kPopz, kPushD, 0}, -1, 4},
    {"trailing bytes that are no word", {kPopz, kPopz}, 6, 4},
    {"built-in id past the registry", {kCallI, 6}, -1, 0},
    {"script id past the script table", {kCallI, 100003}, -1, 0},
    {"negative call id", {kCallI, Bits(-1)}, -1, 0},
    {"call id operand of a real type", {Word(kVMOpCall, kVMTypeDouble, 0, 1), 0, 0}, -1, 0},
    {"break word in the data", {kPopz, kVMBreakWord}, -1, 4},
    {"0xFF sub-code below -10", {Word(kVMOpSpecial, 15, 15, -11)}, -1, 0},
    {"push.b id past the rows", {kPushB, VarRef(kProgramBuiltinRowCount)}, -1, 0},
    {"operator on a type with no slot", {Word(kVMOpAdd, kVMTypeDynString, kVMTypeDouble)}, -1, 0},
    {"conversion to undefined", {Word(kVMOpConv, kVMTypeInt, kVMTypeUndefined)}, -1, 0},
    {"push of a type with nothing to push", {Word(kVMOpPush, kVMTypeNone)}, -1, 0},
    {"pop of a float value", {Word(kVMOpPop, kVMTypeVariable, kVMTypeFloat), VarRef(100000)}, -1, 0},
    {"pop into a real", {Word(kVMOpPop, kVMTypeDouble, kVMTypeVariable), 0, 0}, -1, 0},
    {"comparison of kind 0", {Word(kVMOpSet, kVMTypeInt, kVMTypeInt)}, -1, 0},
    {"push.l of a constant type", {Word(kVMOpPushL, kVMTypeInt), 100000}, -1, 0},
    {"opcode byte outside the table", {kPopz, Word(0x01, kVMTypeInt, kVMTypeInt)}, -1, 4},
    {"empty words past a sound start", {kExitWord, 0}, -1, 4},
};

class VerifyTest : public ProgramTest
{
};

TEST_F(VerifyTest, MalformedUnitsAreRefusedAtTheirFirstBadInstruction)
{
    for (const MalformedCase& c : kMalformed)
    {
        // No row expects -99, so a refusal that leaves the position unwritten fails the comparison
        // below.
        int32_t bad = -99;
        EXPECT_FALSE(VM_VerifyBuffer(Unit(c.words, c.length), &bad)) << c.what;
        EXPECT_EQ(bad, c.badPosition) << c.what;
    }
}

TEST_F(VerifyTest, TheFirstBadInstructionWinsWhetherABranchOrNot)
{
    // A branch into an operand at 0, an unknown opcode at 16.
    int32_t bad = -1;
    // The branch at 0 lands on 8, within the double push that covers 4 to 16. That can only be
    // known from the layout of later instructions, yet the answer must be 0, the branch's own
    // position, and not 16.
    EXPECT_FALSE(VM_VerifyBuffer(Unit({BranchWord(kVMOpB, 2), kPushD, 0, 0, 0x01000000}), &bad));
    EXPECT_EQ(bad, 0);
    // The unknown opcode comes first; the branch after it is never reached.
    EXPECT_FALSE(VM_VerifyBuffer(Unit({0x01000000, BranchWord(kVMOpB, 0x100)}), &bad));
    EXPECT_EQ(bad, 0);
}

TEST_F(VerifyTest, NoBufferAndNoBytesAreMalformedAnEmptyUnitIsSound)
{
    int32_t bad = -1;
    // A missing buffer still gets a position, 0, replacing the -1 set above.
    EXPECT_FALSE(VM_VerifyBuffer(nullptr, &bad));
    EXPECT_EQ(bad, 0);
    // The buffer claims 8 bytes but has no code pointer, so it must be refused without its bytes
    // being read.
    BorrowedBuffer noCode(8, 0, 0, nullptr);
    EXPECT_FALSE(VM_VerifyBuffer(&noCode, &bad));
    // A length of 0 with a real buffer has no instruction that could be bad, which sets it apart
    // from the two refusals above.
    EXPECT_TRUE(VM_VerifyBuffer(Unit({}, 0), &bad));
}

TEST_F(VerifyTest, EveryFormOfASoundUnitPasses)
{
    // The numbers beside the words are byte positions, and the branch distances depend on them:
    // the branch at 116 goes back 29 words to 0, and the one at 120 goes 2 words on to 128, the
    // unit's length. Landing exactly on the end is allowed; anything beyond is not. Adding or
    // removing a word means working out the distances that cross it again.
    const std::vector<uint32_t> words = {
        kPushD,
        DoubleWords(2.5)[0],
        DoubleWords(2.5)[1], // 0
        kPushS,
        1,                                   // 12
        Word(kVMOpPushI, kVMTypeInt, 0, -1), // 20
        kCallI,
        5, // 24: the last built-in
        kCallI,
        100002, // 32: the last script
        kCallI,
        499999, // 40: script from the argument
        kCallI,
        500007, // 48: extension
        kPushB,
        VarRef(kProgramBuiltinRowCount - 1),             // 56
        Word(kVMOpSpecial, 15, 15, kVMSpecialChkIndex),  // 64
        Word(kVMOpSpecial, 15, 15, kVMSpecialIsNullish), // 68
        Word(kVMOpPushI, kVMTypeInt, 0, -3),             // 72
        BranchWord(kVMOpPushEnv, 4),                     // 76: past the popenv at 88
        Word(kVMOpConv, kVMTypeInt, kVMTypeVariable),    // 80
        kPopz,                                           // 84
        BranchWord(kVMOpPopEnv, -2),                     // 88: back to 80
        0xBBF00000u,                                     // 92: with-block exit form
        Word(kVMOpPop, kVMTypeVariable, kVMTypeVariable, -7),
        VarRef(100001),                                            // 96
        Word(kVMOpSet, kVMTypeInt, kVMTypeDouble, 3 << 8),         // 104
        Word(kVMOpDup, kVMTypeVariable, 0, 0),                     // 108
        Word(kVMOpPop, kVMTypeImmediate, kVMTypeVariable, 0x0100), // 112
        BranchWord(kVMOpBt, -29),                                  // 116: back to 0
        BranchWord(kVMOpB, 2),                                     // 120: to the end
        kExitWord,                                                 // 124
    };
    // Stays -1 on success, since the verifier writes the position only when it refuses a unit.
    int32_t bad = -1;
    EXPECT_TRUE(VM_VerifyBuffer(Unit(words), &bad)) << "bad at " << bad;
    EXPECT_EQ(bad, -1) << "a sound unit leaves the position alone";
}

// ---- The code check of a record ----------------------------------------------------------

class CodeCheckTest : public ProgramTest
{
  protected:
    // The suppressed and raised flags outlive a test, and the tests here set them, so both are
    // cleared before the next one starts.
    void TearDown() override
    {
        Error_SetSuppressed(false);
        Error_SetRaised(false);
        ProgramTest::TearDown();
    }

    // A record over a copy of `words`, its byte code starting at `start`.
    CCode& Record(const std::vector<uint32_t>& words, int32_t start = 0)
    {
        // The buffer made next points straight into this copy, so a test can change the code later
        // through m_words. When m_words grows, the inner vectors are moved and keep their storage,
        // so buffers of earlier records stay valid.
        m_words.push_back(words);
        m_units.push_back(std::make_unique<BorrowedBuffer>(int32_t(words.size() * 4), 0, 0,
                                                           reinterpret_cast<uint8_t*>(m_words.back().data())));
        // Held by pointer so that the reference returned stays good when a test asks for more
        // records.
        m_records.push_back(std::make_unique<CCode>(kCodeIdNone));
        CCode& code = *m_records.back();
        code.name = "vls_Script_unit";
        code.byteCode = m_units.back().get();
        code.scriptFlagOrStart = start;
        return code;
    }

    // Members are destroyed in reverse order: records first, then the buffers they point to, then
    // the words those buffers point to. Keep this order when adding fields.
    std::vector<std::vector<uint32_t>> m_words;
    std::vector<std::unique_ptr<BorrowedBuffer>> m_units;
    std::vector<std::unique_ptr<CCode>> m_records;
};

TEST_F(CodeCheckTest, AMalformedUnitRaisesWithItsNameAndPosition)
{
    CCode& code = Record({kPushD, 0, 0, BranchWord(kVMOpB, -2)});
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&code); }), "Malformed byte code in vls_Script_unit at 12");
    // The record stores its verdict in its interpreter state: 2 for refused, 1 for sound, with the
    // bad position in a word of its own.
    EXPECT_EQ(code.interpreterState[kCodeStateVerifyWord], 2u);
    EXPECT_EQ(code.interpreterState[kCodeStateBadPositionWord], 12u);
}

TEST_F(CodeCheckTest, ASoundUnitPassesAndRecordsIt)
{
    CCode& code = Record({kPushIWord, kPopz, kExitWord});
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&code); }), "<no error>");
    EXPECT_EQ(code.interpreterState[kCodeStateVerifyWord], 1u);
}

TEST_F(CodeCheckTest, TheVerdictIsTakenOnceAndKept)
{
    // A debugger may plant a break word into checked code: it still runs.
    CCode& sound = Record({kPushIWord, kPopz});
    VM_CheckCode(&sound);
    // Overwrites the second instruction in place, in the very bytes the record's buffer refers to.
    // A second verification would refuse the unit at 4, so passing again shows that the stored
    // verdict was used.
    m_words[0][1] = kVMBreakWord;
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&sound); }), "<no error>");
    // A malformed unit stays refused.
    CCode& bad = Record({kPushIWord, kVMBreakWord});
    EXPECT_NE(RuntimeErrorOf([&] { VM_CheckCode(&bad); }), "<no error>");
    // The unit would now verify as sound, but the message still names position 4, which comes from
    // the verdict kept at the first check.
    m_words[1][1] = kPopz;
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&bad); }), "Malformed byte code in vls_Script_unit at 4");
}

TEST_F(CodeCheckTest, AMalformedUnitDoesNotRunEvenWhileErrorsAreSuppressed)
{
    CCode& code = Record({kVMBreakWord});
    // Suppression does not turn the refusal into a silent pass: the error is still thrown to the
    // caller and the raised flag is set.
    Error_SetSuppressed(true);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&code); }), "Malformed byte code in vls_Script_unit at 0");
    EXPECT_TRUE(Error_IsRaised());
}

TEST_F(CodeCheckTest, TheEntryPositionMustStartAnInstruction)
{
    // Instructions start at 0 and 12 and the unit is 16 bytes long. The words are sound in
    // themselves, so the refusals at 4 and 20 come from the entry position alone, which is also
    // the position reported.
    const std::vector<uint32_t> words = {kPushD, 0, 0, kPopz};
    CCode& inOperand = Record(words, 4);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&inOperand); }), "Malformed byte code in vls_Script_unit at 4");
    CCode& pastEnd = Record(words, 20);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&pastEnd); }), "Malformed byte code in vls_Script_unit at 20");
    CCode& atSecond = Record(words, 12);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&atSecond); }), "<no error>");
}

TEST_F(CodeCheckTest, ARecordWithoutByteCodeHasNothingToCheck)
{
    // This record never gets a byteCode pointer. Both it and a null record return quietly instead
    // of raising.
    CCode code(kCodeIdNone);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&code); }), "<no error>");
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(nullptr); }), "<no error>");
}

} // namespace

// ---- The load-time pass ------------------------------------------------------------------

#include "support/CapturingConsole.h"

namespace
{

using namespace vmtest;

// A game-data image holding version-15 code entries, each with its own
// byte code.
struct CodeImage
{
    // Offset 0 means "none", so nothing is placed there.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    // Offsets of the entry headers in the order they were added; an entry's index here is the id
    // its code record is made with.
    std::vector<uint32_t> entries;
    // Offset of each entry's first code word, kept so that Plant can find it.
    std::vector<uint32_t> codeAt;

    uint32_t Here() const { return uint32_t(bytes.size()); }
    // Appends the value low byte first and returns the offset it was written at. Inside this
    // struct it hides the vmtest helper of the same name that builds instruction words.
    uint32_t Word(uint32_t word)
    {
        const uint32_t at = Here();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(word >> (8 * i)));
        return at;
    }
    // Writes the name, then five header words (name offset, code length in bytes, locals and
    // argument word, distance to the code, start position), then the code. The first entry,
    // "sound_unit", has its name at 8, its header at 20 and its code at 40.
    void Entry(const std::string& name, const std::vector<uint32_t>& code)
    {
        const uint32_t nameAt = Here();
        bytes.insert(bytes.end(), name.begin(), name.end());
        // Adds one to four zeros, never none, so the name is always terminated and the header
        // starts on a word boundary. A size of 18 becomes 20, and a size of 56 becomes 60.
        bytes.resize(bytes.size() + 4 - bytes.size() % 4, 0);
        entries.push_back(Word(nameAt));
        Word(uint32_t(code.size() * 4));
        Word(0); // locals and argument word
        // The distance counts from this field itself: 4 bytes for the field and 4 for the start
        // position after it, which is why the code begins at field + 8.
        const uint32_t field = Word(8);
        Word(0); // start position
        codeAt.push_back(field + 8);
        for (uint32_t word : code)
            Word(word);
    }
    // Call this after the last Entry. It appends the table of entry offsets and hands out pointers
    // into bytes, which a later append could move.
    void Install()
    {
        offsets = Here();
        for (uint32_t entry : entries)
            Word(entry);
        const CodeChunkView view = {bytes.data(), int64_t(bytes.size()), bytes.data() + offsets,
                                    int32_t(entries.size()), kCodeEntryVersionWithOffsets};
        CodeData_SetChunk(&view);
    }
    // Overwrites one code word in place. The size of bytes does not change, so the pointers given
    // out by Install stay valid. The position is a byte offset within the entry's code.
    void Plant(int entry, int32_t position, uint32_t word)
    {
        std::memcpy(bytes.data() + codeAt[size_t(entry)] + position, &word, sizeof(word));
    }
    uint32_t offsets = 0;
};

VMBuffer* RealNewBuffer(int32_t length, int32_t locals, int32_t argumentWord, const uint8_t* code)
{
    // The constructor takes a writable pointer, hence the cast; the code itself stays in the
    // image.
    return new VMBuffer(length, locals, argumentWord, const_cast<uint8_t*>(code));
}

void RealDeleteBuffer(VMBuffer* buffer)
{
    delete buffer;
}

// The image the code records' buffers lie in, which they never free.
const CodeImage* s_Image = nullptr;

bool InTestImage(const void* pointer)
{
    const auto* at = static_cast<const uint8_t*>(pointer);
    // The range is half open: the address just past the last byte is outside. With no image set,
    // nothing counts as inside.
    return s_Image != nullptr && at >= s_Image->bytes.data() && at < s_Image->bytes.data() + s_Image->bytes.size();
}

// Runs the whole-data check against a built image. The image, console and buffer functions are
// reached through globals, so SetUp points them at this fixture and TearDown undoes it before the
// members are destroyed.
class LoadPassTest : public ProgramTest
{
  protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        s_Image = &m_image;
        VM_Services().inImage = InTestImage;
        // Starts from default services so that only the two buffer functions set below differ.
        Code_Services() = CodeServices{};
        Code_Services().newBuffer = RealNewBuffer;
        Code_Services().deleteBuffer = RealDeleteBuffer;
        m_saved = g_pConsole;
        g_pConsole = &m_log;
    }
    void TearDown() override
    {
        g_pConsole = m_saved;
        s_Image = nullptr;
        // Verdicts are remembered outside the records, by the load pass, and would otherwise be
        // applied to the next test's entries.
        VM_ForgetVerifiedCode();
        // The chunk points into m_image, which goes away with the fixture.
        CodeData_SetChunk(nullptr);
        Code_Services() = CodeServices{};
        ProgramTest::TearDown();
    }

    CodeImage m_image;
    CapturingConsole m_log;
    tagIConsole* m_saved = nullptr;
};

TEST_F(LoadPassTest, EveryEntryIsCheckedAtLoadAndLaterRecordsKeepTheVerdict)
{
    m_image.Entry("sound_unit", {kPushIWord, kPopz});
    m_image.Entry("bad_unit", {kPushIWord, kVMBreakWord});
    m_image.Install();
    // The result is the number of refused entries, here one of two; each is logged rather than
    // raised, so one bad entry does not stop the pass.
    EXPECT_EQ(VM_VerifyLoadedCode(), 1);
    EXPECT_EQ(m_log.text, "Malformed byte code in bad_unit at 4\n");
    EXPECT_EQ(Code_ListCount(), 0) << "the pass leaves no records behind";

    // A debugger plants a break word once loading is over: the unit it
    // stops in was sound when loaded, and stays runnable.
    m_image.Plant(0, 4, kVMBreakWord);
    // A new record, with no verdict of its own, for entry 0, whose second instruction is now the
    // break word. It passes only because the load pass already judged that entry.
    CCode sound(0);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&sound); }), "<no error>");
    CCode bad(1);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&bad); }), "Malformed byte code in bad_unit at 4");

    // Without the load-time verdicts a record judges what the data holds.
    VM_ForgetVerifiedCode();
    // With the remembered verdicts gone, a new record verifies the current bytes and finds the
    // planted word at 4. The earlier record could not show this, since it holds its own verdict.
    CCode fresh(0);
    EXPECT_EQ(RuntimeErrorOf([&] { VM_CheckCode(&fresh); }), "Malformed byte code in sound_unit at 4");
}

TEST_F(LoadPassTest, NothingToCheckWithoutACodeChunk)
{
    // No Install was called, so there is no chunk to walk: the count is 0 and nothing is logged.
    EXPECT_EQ(VM_VerifyLoadedCode(), 0);
    EXPECT_EQ(m_log.text, "");
}

} // namespace

// ---- What the assembler writes -------------------------------------------------------------

#include "tools/bytecode/BytecodeAssembler.h"

namespace
{

using namespace vmtest;

class AssembledTest : public ProgramTest
{
  protected:
    // Assembles the text and wraps the result as a unit. The resolver's ids are chosen to fit the
    // program the verifier checks against, so a refusal comes from the instructions and not from a
    // name.
    const VMBuffer* Assemble(const std::string& text)
    {
        BytecodeResolver names;
        names.variable = [](const std::string& name) { return name == "depth" ? 2 : 100000; };
        names.function = [](const std::string& name) {
            // 5 is the last built-in and 100002 the last script, the highest ids accepted in each
            // table.
            return name == "show_debug_message" ? 5 : name == "scr_last" ? 100002 : -1;
        };
        names.string = [](const std::string& text) { return text == "hello" ? 0 : 1; };
        BytecodeUnit unit;
        std::string error;
        EXPECT_TRUE(Bytecode_Assemble(text, &unit, &error, &names)) << error;
        std::vector<uint32_t> words(unit.bytes.size() / 4);
        // Copied rather than cast, because a byte vector's contents may not be read as 32-bit
        // words directly.
        std::memcpy(words.data(), unit.bytes.data(), words.size() * 4);
        return Unit(words);
    }
};

TEST_F(AssembledTest, UnitsOfEveryFormTheAssemblerWritesPass)
{
    // Backward and forward labels are both used. @done stands after the last instruction, so the
    // branches to it target the unit's length, which the verifier accepts.
    const VMBuffer* unit = Assemble("@top:\n"
                                    "push.i 5\n push.i.i -1\n push.d 1.5\n push.l 7\n push.f 2\n"
                                    "push.b true\n push.s \"hello\"\n push.ds 3\n push.v self.x\n"
                                    "pop.v.v self.x\n pop.v.i global.n\n push.l.v local.i\n push.g.v global.score\n"
                                    "push.b.v builtin.depth\n pushv.v self\n popv.v.v other\n dup.v 0\n popz.v\n"
                                    "add.i.d\n add.s.i 1\n set.d.d lt\n conv.i.v\n"
                                    "push.i 1\n pushenv @end\n @body:\n popenv @body\n @end:\n"
                                    "chkindex\n pushaf\n popaf\n pushac\n setowner\n isstaticok\n setstatic\n"
                                    "savearef\n restorearef\n isnullish\n"
                                    "call.i show_debug_message 1\n call.i scr_last 1\n call.v 2\n"
                                    "bt @top\n bf @done\n b @done\n ret.v\n exit.i\n @done:\n");
    int32_t bad = -1;
    EXPECT_TRUE(VM_VerifyBuffer(unit, &bad)) << "bad at " << bad;
}

TEST_F(AssembledTest, TheBreakWordAndUnknownIdsDoNot)
{
    int32_t bad = -1;
    EXPECT_FALSE(VM_VerifyBuffer(Assemble("popz.v\n break 0\n"), &bad));
    EXPECT_EQ(bad, 4);
    // One past the last script, 100002, which the unit above calls without complaint.
    EXPECT_FALSE(VM_VerifyBuffer(Assemble("call.i 100003 0\n"), &bad));
    EXPECT_EQ(bad, 0);
    // The row id is given as a number here. Row 2, which "depth" resolves to, passes in the test
    // above; 3 is refused.
    EXPECT_FALSE(VM_VerifyBuffer(Assemble("push.b.v builtin.#3\n"), &bad));
    EXPECT_EQ(bad, 0);
}

} // namespace
