// The byte-code assembler: one pass that writes every instruction through a
// VMWriteBuffer and remembers the branches, then the branch targets.
#include "tools/bytecode/BytecodeAssembler.h"

#include "Files/Code/VM.h"
#include "tools/bytecode/BytecodeMnemonics.h"
#include "tools/bytecode/BytecodeOperands.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

namespace
{

// Turns assembly text into VM byte code in one pass over the lines, then patches the labels in.
// Bytecode_Assemble splits each line into tokens and hands them to an Assembler, which treats them
// as a label, a directive or an instruction and appends words to one growing buffer. The buffer's
// size is the current byte position, so labels, fixups, name uses and source line rows all depend
// on being recorded at the right moment around each write. Finish must run last, because labels
// may be used before they are set and the unit gets its bytes only there.
constexpr int32_t kInitialCapacity = 64;
// The range spans both readings of a 16-bit field, signed and unsigned, so -1 and 65535 are both
// accepted and both encode as 0xFFFF.
constexpr int64_t kField16Low = -32768;
constexpr int64_t kField16High = 65535;
// Branch offsets count 4-byte words, not bytes, in 23 signed bits: -4194304 to 4194303. That
// leaves bit 23 free for the struct flag of "pushenv".
constexpr int64_t kBranchWordsLow = -(1 << 22);
constexpr int64_t kBranchWordsHigh = (1 << 22) - 1;
// Bit 23 of "pushenv": the block's value is a struct.
constexpr uint32_t kPushEnvStructBit = 1u << 23;
constexpr uint32_t kSpecialTypes = kVMTypeImmediate << kVMSecondTypeShift | kVMTypeImmediate << kVMFirstTypeShift;

// A use of a label, kept until all labels are known. The line number is stored because Finish
// reports an unknown label long after its line was read.
struct BranchFixup
{
    // Byte position of the word to patch: the instruction itself for a branch, the operand after
    // the instruction for a pushed label position.
    int32_t position;
    std::string label;
    int32_t line;
};

class Assembler
{
  public:
    Assembler(BytecodeUnit* unit, const BytecodeResolver* resolver) : m_unit(unit), m_resolver(resolver) {}

    bool Line(const std::vector<std::string>& tokens, int32_t lineNumber);
    bool Finish();
    std::string error;

  private:
    bool Directive(const std::vector<std::string>& tokens);
    bool Instruction(const std::vector<std::string>& tokens);
    bool Operands(const BytecodeMnemonic& entry, uint32_t word, const uint32_t types[2],
                  const std::vector<std::string>& args);
    bool Constant(uint32_t word, uint32_t type, const std::vector<std::string>& args);
    bool VariableOperand(uint32_t word, const std::string& token);
    bool Branch(uint32_t word, const std::vector<std::string>& args);
    bool Call(uint32_t word, const std::vector<std::string>& args);
    bool Field(uint32_t word, const std::vector<std::string>& args, size_t at = 0);
    bool Need(const std::vector<std::string>& args, size_t count);
    void Emit(uint32_t word) { m_buffer.Write4(word); }
    int32_t Position() const { return m_buffer.Size(); }
    int32_t Resolve(const std::function<int32_t(const std::string&)> BytecodeResolver::*which,
                    const std::string& name) const;

    BytecodeUnit* m_unit;
    const BytecodeResolver* m_resolver;
    VMWriteBuffer m_buffer{kInitialCapacity};
    // Label name, without "@" and ":", to the byte position of whatever is emitted next.
    std::map<std::string, int32_t> m_labels;
    std::vector<BranchFixup> m_fixups;
    // Kept apart from m_fixups because these take the label's absolute byte position as a whole
    // word, where a branch takes a relative word offset in its low bits.
    std::vector<BranchFixup> m_positionFixups;
    // Line of the assembly text, for error messages; m_sourceLine below is the line last given by
    // ".line", and 0 means none yet.
    int32_t m_lineNumber = 0;
    int32_t m_sourceLine = 0;
};

uint32_t FieldBits(int64_t value)
{
    return static_cast<uint32_t>(value) & 0xFFFFu;
}

// The member pointer picks which of the resolver's lookups to use. A missing resolver or an unset
// lookup gives -1, and callers treat every negative id as unresolved and record the use in the
// unit instead.
int32_t Assembler::Resolve(const std::function<int32_t(const std::string&)> BytecodeResolver::*which,
                           const std::string& name) const
{
    if (m_resolver == nullptr || !(m_resolver->*which))
        return -1;
    return (m_resolver->*which)(name);
}

bool Assembler::Need(const std::vector<std::string>& args, size_t count)
{
    if (args.size() == count)
        return true;
    error = "expected " + std::to_string(count) + " operand(s), got " + std::to_string(args.size());
    return false;
}

// Emits the word with an optional number in its low 16 bits; without an operand the field is 0.
bool Assembler::Field(uint32_t word, const std::vector<std::string>& args, size_t at)
{
    int64_t value = 0;
    if (args.size() > at && !BytecodeOperand_Int(args[at], kField16Low, kField16High, &value, &error))
        return false;
    Emit(word | FieldBits(value));
    return true;
}

// Writes two words: the instruction with the reference's 16-bit field, then the reference bits
// joined with the variable id. A literal id skips the resolver.
bool Assembler::VariableOperand(uint32_t word, const std::string& token)
{
    BytecodeVarRef ref;
    if (!BytecodeOperand_VarRef(token, &ref, &error))
        return false;
    int32_t id = ref.id;
    if (!ref.literal)
    {
        id = Resolve(&BytecodeResolver::variable, ref.name);
        if (id < 0)
        {
            // Taken before Emit, so this position is that of the instruction word, unlike string
            // and function uses, which point at the operand word after it. The id stays 0 until
            // someone fills it in.
            m_unit->variableUses.push_back({ref.name, Position()});
            id = 0;
        }
    }
    Emit(word | FieldBits(ref.field));
    m_buffer.Write4(ref.bits | (static_cast<uint32_t>(id) & kVMVarIdMask));
    return true;
}

// The first type decides the size and encoding of what follows the instruction word. A failed
// operand may leave that word in the buffer, which does no harm because assembly stops there and
// the bytes are never copied to the unit.
bool Assembler::Constant(uint32_t word, uint32_t type, const std::vector<std::string>& args)
{
    if (type == kVMTypeImmediate)
        return Field(word, args);
    // Types from kVMTypeNone upward carry no operand, so only the instruction word is written.
    if (type >= kVMTypeNone)
        return Need(args, 0) && (Emit(word), true);
    if (!Need(args, 1))
        return false;
    if (type == kVMTypeVariable)
        return VariableOperand(word, args[0]);
    Emit(word);
    int64_t integer = 0;
    double real = 0;
    uint32_t flag = 0;
    switch (type)
    {
    case kVMTypeDouble:
        return BytecodeOperand_Double(args[0], &real, &error) && (m_buffer.WriteDouble(real), true);
    case kVMTypeFloat:
        return BytecodeOperand_Double(args[0], &real, &error) && (m_buffer.WriteFloat(static_cast<float>(real)), true);
    case kVMTypeLong:
        return BytecodeOperand_Int(args[0], INT64_MIN, INT64_MAX, &integer, &error) &&
               (m_buffer.WriteInt64(integer), true);
    case kVMTypeBool:
        return BytecodeOperand_Bool(args[0], &flag, &error) && (m_buffer.WriteInt(flag), true);
    case kVMTypeString:
    {
        std::string text;
        if (!BytecodeOperand_String(args[0], &text, &error))
            return false;
        int32_t index = Resolve(&BytecodeResolver::string, text);
        if (index < 0)
        {
            // The instruction word is already out, so this is the position of the index word.
            // Every use gets its own row, but equal texts share one table entry: pushing "a", "b",
            // "a" with no resolver writes indexes 0, 1, 0.
            m_unit->stringUses.push_back({text, Position()});
            auto found = std::find(m_unit->strings.begin(), m_unit->strings.end(), text);
            index = static_cast<int32_t>(found - m_unit->strings.begin());
            if (found == m_unit->strings.end())
                m_unit->strings.push_back(text);
        }
        m_buffer.WriteInt(index);
        return true;
    }
    case kVMTypeInt:
        if (!args[0].empty() && args[0][0] == '@') // a label's byte position
        {
            m_positionFixups.push_back({Position(), args[0].substr(1), m_lineNumber});
            m_buffer.WriteInt(0);
            return true;
        }
        [[fallthrough]];
    default: // int32, and the runtime-text index of type 7
        // Accepts signed and unsigned spellings of 32 bits, so -1 and 4294967295 write the same
        // word.
        return BytecodeOperand_Int(args[0], INT32_MIN, UINT32_MAX, &integer, &error) &&
               (m_buffer.WriteInt(static_cast<uint32_t>(integer)), true);
    }
}

bool Assembler::Branch(uint32_t word, const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "struct"))
    {
        error = "expected a target (@label or word offset) and optionally \"struct\"";
        return false;
    }
    if (args.size() == 2)
        word |= kPushEnvStructBit;
    if (!args[0].empty() && args[0][0] == '@')
    {
        // The word goes out with its offset bits zero, which lets Finish put the real offset in
        // with a plain OR.
        m_fixups.push_back({Position(), args[0].substr(1), m_lineNumber});
        Emit(word);
        return true;
    }
    int64_t offset = 0;
    if (!BytecodeOperand_Int(args[0], kBranchWordsLow, kBranchWordsHigh, &offset, &error))
        return false;
    Emit(word | (static_cast<uint32_t>(offset) & kVMBranchOffsetMask));
    return true;
}

// With two operands the first is a function, by number or name, and the second the argument count;
// the function id follows in a word of its own.
bool Assembler::Call(uint32_t word, const std::vector<std::string>& args)
{
    if (args.size() == 1) // 0x99: the function value on the stack
        return Field(word, args);
    if (!Need(args, 2))
        return false;
    int64_t count = 0;
    if (!BytecodeOperand_Int(args[1], kField16Low, kField16High, &count, &error))
        return false;
    Emit(word | FieldBits(count));
    int64_t id = 0;
    std::string ignored;
    // A first operand that is not a number is a name rather than a mistake, so the parser's
    // message is dropped.
    if (!BytecodeOperand_Int(args[0], INT32_MIN, INT32_MAX, &id, &ignored))
    {
        id = Resolve(&BytecodeResolver::function, args[0]);
        if (id < 0)
        {
            m_unit->functionUses.push_back({args[0], Position()});
            id = 0;
        }
    }
    m_buffer.WriteInt(static_cast<int32_t>(id));
    return true;
}

// Opcodes with their own operand rules are handled first; the rest fall through to the rules of
// their form.
bool Assembler::Operands(const BytecodeMnemonic& entry, uint32_t word, const uint32_t types[2],
                         const std::vector<std::string>& args)
{
    switch (entry.opcode)
    {
    case kVMOpPush:
        return Constant(word, types[0], args);
    case kVMOpPushL:
    case kVMOpPushG:
    case kVMOpPushB:
        return Need(args, 1) && VariableOperand(word, args[0]);
    case kVMOpPop:
        if (types[0] == kVMTypeImmediate)
            return Field(word, args);
        if (types[0] != kVMTypeVariable && types[0] != kVMTypeInt)
        {
            error = "pop takes a .v, .i or .e destination";
            return false;
        }
        return Need(args, 1) && VariableOperand(word, args[0]);
    case kVMOpPushv:
    case kVMOpPopv:
    {
        int32_t scope = 0;
        if (!Need(args, 1) || !BytecodeOperand_Scope(args[0], &scope, &error))
            return false;
        Emit(word | FieldBits(scope));
        return true;
    }
    case kVMOpCall:
        return Call(word, args);
    case kVMOpSet:
    {
        uint32_t kind = 0;
        // With too many operands Need supplies the message; with a single bad one the parser has
        // already set it. No operand leaves kind 0.
        if (args.size() > 1 || (args.size() == 1 && !BytecodeOperand_CompareKind(args[0], &kind, &error)))
            return args.size() <= 1 ? false : Need(args, 1);
        Emit(word | kind << kVMModeShift);
        return true;
    }
    default:
        break;
    }
    if (entry.form == BytecodeForm::Branch)
        return Branch(word, args);
    if (entry.form == BytecodeForm::TwoTypes)
    {
        int64_t mode = 0;
        if (args.size() > 1 || (args.size() == 1 && !BytecodeOperand_Int(args[0], 0, kVMModeMask, &mode, &error)))
            return args.size() <= 1 ? false : Need(args, 1);
        Emit(word | static_cast<uint32_t>(mode) << kVMModeShift);
        return true;
    }
    return args.size() <= 1 ? Field(word, args) : Need(args, 1);
}

bool Assembler::Instruction(const std::vector<std::string>& tokens)
{
    uint32_t types[2] = {0, 0};
    const BytecodeMnemonic* entry = Bytecode_FindMnemonic(tokens[0], types);
    if (entry == nullptr)
    {
        error = "unknown instruction \"" + tokens[0] + "\"";
        return false;
    }
    if (m_sourceLine > 0 && (m_unit->lines.empty() || m_unit->lines.back().line != m_sourceLine))
        m_unit->lines.push_back({Position(), m_sourceLine});
    const std::vector<std::string> args(tokens.begin() + 1, tokens.end());
    if (entry->form == BytecodeForm::Special)
    {
        const uint32_t word = uint32_t(kVMOpSpecial) << kVMOpcodeShift | kSpecialTypes;
        // An explicit number for a break takes the place of the mnemonic's own sub-code in the low
        // field.
        if (entry->subCode == kVMSpecialBreak && args.size() == 1)
            return Field(word, args);
        if (!Need(args, 0))
            return false;
        Emit(word | FieldBits(entry->subCode));
        return true;
    }
    uint32_t word = uint32_t(entry->opcode) << kVMOpcodeShift;
    // Branches carry no type bits, as their offset takes up that part of the word.
    if (entry->form != BytecodeForm::Branch)
        word |= types[1] << kVMSecondTypeShift | types[0] << kVMFirstTypeShift;
    // The operand count selects the opcode: two operands make a direct call, otherwise it becomes
    // kVMOpCallv. The table entry keeps kVMOpCall, so Operands still reaches Call in both cases.
    if (entry->opcode == kVMOpCall && args.size() == 2)
        word = (word & ~(0xFFu << kVMOpcodeShift)) | uint32_t(kVMOpCall) << kVMOpcodeShift;
    else if (entry->opcode == kVMOpCall)
        word = (word & ~(0xFFu << kVMOpcodeShift)) | uint32_t(kVMOpCallv) << kVMOpcodeShift;
    return Operands(*entry, word, types, args);
}

bool Assembler::Directive(const std::vector<std::string>& tokens)
{
    const std::string& name = tokens[0];
    if (!Need(std::vector<std::string>(tokens.begin() + 1, tokens.end()), 1))
        return false;
    int64_t value = 0;
    if (name == ".word")
    {
        if (!BytecodeOperand_Int(tokens[1], INT32_MIN, UINT32_MAX, &value, &error))
            return false;
        Emit(static_cast<uint32_t>(value));
        return true;
    }
    // The limits match the field each value is stored in, so the narrowing casts below lose
    // nothing.
    const int64_t high = name == ".args" ? kBytecodeArgCountMask : name == ".flags" ? kBytecodeArgFlagsMask : 0xFFFF;
    if (!BytecodeOperand_Int(tokens[1], 0, name == ".line" ? INT32_MAX : high, &value, &error))
        return false;
    if (name == ".line")
        m_sourceLine = static_cast<int32_t>(value);
    else if (name == ".locals")
        m_unit->localCount = static_cast<uint16_t>(value);
    else if (name == ".args")
        m_unit->argumentCount = static_cast<uint16_t>(value);
    else if (name == ".flags")
        m_unit->argumentFlags = static_cast<uint16_t>(value);
    else
    {
        error = "unknown directive \"" + name + "\"";
        return false;
    }
    return true;
}

bool Assembler::Line(const std::vector<std::string>& tokens, int32_t lineNumber)
{
    m_lineNumber = lineNumber;
    if (tokens.empty())
        return true;
    const std::string& first = tokens[0];
    // The size test demands at least one character between "@" and ":".
    if (first.size() > 2 && first[0] == '@' && first.back() == ':')
    {
        if (tokens.size() != 1)
        {
            error = "a label stands on its own line";
            return false;
        }
        if (!m_labels.emplace(first.substr(1, first.size() - 2), Position()).second)
        {
            error = "label " + first + " set twice";
            return false;
        }
        return true;
    }
    if (first[0] == '.')
        return Directive(tokens);
    return Instruction(tokens);
}

bool Assembler::Finish()
{
    for (const BranchFixup& fixup : m_fixups)
    {
        const auto found = m_labels.find(fixup.label);
        if (found == m_labels.end())
        {
            error = "line " + std::to_string(fixup.line) + ": unknown label @" + fixup.label;
            return false;
        }
        // Offsets count from the branch instruction itself: a branch at byte 8 to a label at byte
        // 20 gets 3, and one back to byte 0 gets -2. The mask below keeps a negative offset's high
        // bits out of the opcode.
        const int32_t words = (found->second - fixup.position) / 4;
        uint8_t* at = m_buffer.code + fixup.position;
        const uint32_t word = VM_ReadWord(at) | (static_cast<uint32_t>(words) & kVMBranchOffsetMask);
        std::memcpy(at, &word, sizeof(word));
    }
    for (const BranchFixup& fixup : m_positionFixups)
    {
        const auto found = m_labels.find(fixup.label);
        if (found == m_labels.end())
        {
            error = "line " + std::to_string(fixup.line) + ": unknown label @" + fixup.label;
            return false;
        }
        std::memcpy(m_buffer.code + fixup.position, &found->second, sizeof(int32_t));
    }
    m_unit->bytes.assign(m_buffer.code, m_buffer.code + m_buffer.Size());
    return true;
}

} // namespace

// Stops at the first error, with its line number in the message. The unit is cleared at the start
// and may then hold partial tables, but its bytes stay empty on failure.
bool Bytecode_Assemble(const std::string& text, BytecodeUnit* unit, std::string* error,
                       const BytecodeResolver* resolver)
{
    *unit = BytecodeUnit();
    Assembler assembler(unit, resolver);
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> tokens;
    for (int32_t number = 1; std::getline(lines, line); ++number)
    {
        // Fresh for each line; if it is still empty after a failure, the message comes from the
        // assembler and not from the tokenizer.
        std::string reason;
        if (!Bytecode_Tokenize(line, &tokens, &reason) || !assembler.Line(tokens, number))
        {
            *error = "line " + std::to_string(number) + ": " + (reason.empty() ? assembler.error : reason);
            return false;
        }
    }
    // Finish puts the line number in its own messages, as the faulty line is no longer the current
    // one.
    if (!assembler.Finish())
    {
        *error = assembler.error;
        return false;
    }
    return true;
}

void Bytecode_List(const BytecodeUnit& unit)
{
    // The disassembler works on a copy, so the caller's unit stays unchanged.
    auto* copy = new uint8_t[unit.bytes.size() + 1];
    std::copy(unit.bytes.begin(), unit.bytes.end(), copy);
    VMBuffer buffer(static_cast<int32_t>(unit.bytes.size()), unit.localCount, BytecodeUnit_ArgumentWord(unit), copy);
    VM_DisassembleBuffer(&buffer);
}
