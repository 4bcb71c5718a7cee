// Operand parsing of the assembler.
#include "tools/bytecode/BytecodeOperands.h"

#include "Files/Code/VM.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

struct NamedCode
{
    const char* name;
    int32_t code;
};

// The instance codes by name.
constexpr NamedCode kScopes[] = {
    {"self", -1},   {"other", -2},  {"all", -3},       {"noone", -4},       {"global", -5}, {"builtin", -6},
    {"local", -7},  {"auto", -8},   {"[stack]", -9},   {"[stackkey]", -10}, {"chain", -11}, {"localchain", -12},
    {"outer", -13}, {"unset", -14}, {"argument", -15}, {"static", -16},
};

// BytecodeOperand_CompareKind also takes plain numbers up to kMaxCompareKind, so kinds without a
// name here can still be written.
constexpr NamedCode kCompareKinds[] = {
    {"lt", 1}, {"le", 2}, {"eq", 3}, {"ne", 4}, {"ge", 5}, {"gt", 6},
};

constexpr int64_t kField16Low = -32768;
constexpr int64_t kField16High = 32767;
constexpr uint32_t kMaxCompareKind = 15;
// Not in kScopes because it stands for no instance code: ParseRefScope handles it before any
// lookup.
constexpr const char* kPopScope = "[pop]";

} // namespace

// Both bounds are inclusive, and `*out` is written only on success. Base 0 lets the prefix choose
// the radix: "0x10" is 16 and "010" is octal, so 8.
bool BytecodeOperand_Int(const std::string& token, int64_t low, int64_t high, int64_t* out, std::string* error)
{
    if (token.empty())
    {
        *error = "missing number";
        return false;
    }
    // The strto functions set errno on failure but do not clear it on success, so an old value
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    // Unsigned parsing lets a 64-bit pattern above INT64_MAX through: 0xFFFFFFFFFFFFFFFF becomes
    // -1. The range check below sees that signed value.
    const bool negative = token[0] == '-';
    int64_t value = 0;
    if (negative)
        value = std::strtoll(token.c_str(), &end, 0);
    else
        value = static_cast<int64_t>(std::strtoull(token.c_str(), &end, 0));
    // `*end` must be the terminator, so "12x" is refused and not read as 12.
    if (errno != 0 || end == token.c_str() || *end != '\0')
    {
        *error = "bad number \"" + token + "\"";
        return false;
    }
    if (value < low || value > high)
    {
        *error = "number " + token + " out of range";
        return false;
    }
    *out = value;
    return true;
}

bool BytecodeOperand_Double(const std::string& token, double* out, std::string* error)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    // ERANGE refuses a value too large for a double, such as 1e999, where strtod would otherwise
    // hand back infinity.
    if (token.empty() || errno == ERANGE || end == token.c_str() || *end != '\0')
    {
        *error = "bad real \"" + token + "\"";
        return false;
    }
    *out = value;
    return true;
}

bool BytecodeOperand_Bool(const std::string& token, uint32_t* out, std::string* error)
{
    if (token == "true" || token == "false")
    {
        *out = token == "true" ? 1u : 0u;
        return true;
    }
    int64_t value = 0;
    // The range covers both signed and unsigned 32-bit spellings, so -1 and 0xFFFFFFFF give the
    // same word. A number is not reduced to 0 or 1: "5" stays 5.
    if (!BytecodeOperand_Int(token, INT32_MIN, UINT32_MAX, &value, error))
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

bool BytecodeOperand_String(const std::string& token, std::string* out, std::string* error)
{
    // The size test comes first because a lone quote is both the front and the back of its token.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
    {
        *error = "expected a quoted string, got " + token;
        return false;
    }
    out->clear();
    for (size_t i = 1; i + 1 < token.size(); ++i)
    {
        char c = token[i];
        if (c == '\\' && i + 2 < token.size())
        {
            c = token[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 't')
                c = '\t';
        }
        out->push_back(c);
    }
    return true;
}

bool BytecodeOperand_Scope(const std::string& token, int32_t* out, std::string* error)
{
    for (const NamedCode& scope : kScopes)
    {
        if (token == scope.name)
        {
            *out = scope.code;
            return true;
        }
    }
    // Numbers need not have a name in kScopes: "-5" gives the same code as "global".
    int64_t value = 0;
    // The number parser's message is replaced, since a misspelt name such as "glob" also ends up
    // here and "bad number" would mislead.
    if (!BytecodeOperand_Int(token, INT32_MIN, INT32_MAX, &value, error))
    {
        *error = "unknown scope \"" + token + "\"";
        return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
}

bool BytecodeOperand_CompareKind(const std::string& token, uint32_t* out, std::string* error)
{
    for (const NamedCode& kind : kCompareKinds)
    {
        if (token == kind.name)
        {
            *out = static_cast<uint32_t>(kind.code);
            return true;
        }
    }
    int64_t value = 0;
    if (!BytecodeOperand_Int(token, 0, kMaxCompareKind, &value, error))
        return false;
    *out = static_cast<uint32_t>(value);
    return true;
}

namespace
{

// The instance part: the word's field (with bit 30 for an instance id that
// does not fit it) or, for "[pop]", the stack.
bool ParseRefScope(const std::string& scope, BytecodeVarRef* out, std::string* error)
{
    // Leaves the field 0 and kVMVarScopeInWordBit clear, which tells this form from a scope held
    // in the word. It relies on the caller having zeroed `*out`.
    if (scope == kPopScope)
        return true;
    int32_t code = 0;
    if (!BytecodeOperand_Scope(scope, &code, error))
        return false;
    out->bits |= kVMVarScopeInWordBit;
    // Large ids are stored as an offset with a marker bit: kVMVarScopeAdd + 5 becomes field 5 with
    // kVMVarScopeAddBit set.
    if (code >= kVMVarScopeAdd)
    {
        out->bits |= kVMVarScopeAddBit;
        code -= kVMVarScopeAdd;
    }
    // Tested after the subtraction, so the highest id that fits is kVMVarScopeAdd + 32767.
    if (code < kField16Low || code > kField16High)
    {
        *error = "instance code " + scope + " does not fit the 16-bit field";
        return false;
    }
    out->field = code;
    return true;
}

// The array part after the name: none, "[]" or "[*]".
bool ParseRefIndex(std::string* name, BytecodeVarRef* out, std::string* error)
{
    // Cuts the brackets off `*name`, so the caller sees the bare name. "x" sets kVMVarNoIndexBit,
    // "x[*]" sets that and the variant bit, and "x[]" sets neither.
    const size_t open = name->find('[');
    if (open == std::string::npos)
    {
        out->bits |= kVMVarNoIndexBit;
        return true;
    }
    const std::string index = name->substr(open);
    name->resize(open);
    if (index == "[*]")
        out->bits |= kVMVarArrayVariantBit | kVMVarNoIndexBit;
    else if (index != "[]")
    {
        *error = "bad array form " + index;
        return false;
    }
    return true;
}

} // namespace

bool BytecodeOperand_VarRef(const std::string& token, BytecodeVarRef* out, std::string* error)
{
    *out = {};
    // A numeric scope may be negative; the name starts after the first dot.
    const size_t dot = token.find('.', token.empty() || token[0] != '-' ? 0 : 1);
    // Refuses an empty token, a missing scope (".x") and a missing name ("self.").
    if (dot == std::string::npos || dot == 0 || dot + 1 >= token.size())
    {
        *error = "expected scope.name, got \"" + token + "\"";
        return false;
    }
    std::string name = token.substr(dot + 1);
    if (!ParseRefScope(token.substr(0, dot), out, error) || !ParseRefIndex(&name, out, error))
        return false;
    // This has to follow ParseRefIndex: "self.[]" has text after the dot, but nothing is left once
    // the brackets are cut.
    if (name.empty())
    {
        *error = "missing variable name in \"" + token + "\"";
        return false;
    }
    // The brackets are gone by now, so "self.#12[]" works and gives id 12. `name` stays empty for
    // a literal id, and the mask bounds the id so that it cannot spill into the flag bits.
    if (name[0] == '#')
    {
        int64_t id = 0;
        if (!BytecodeOperand_Int(name.substr(1), 0, kVMVarIdMask, &id, error))
            return false;
        out->literal = true;
        out->id = static_cast<int32_t>(id);
        return true;
    }
    out->name = name;
    return true;
}

// A blank line or one with only a comment succeeds with no tokens, so callers must check for that
// before reading the first one.
bool Bytecode_Tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* error)
{
    tokens->clear();
    size_t i = 0;
    while (i < line.size())
    {
        const char c = line[i];
        if (c == ';')
            break;
        // A comma separates just like a space does.
        if (c == ' ' || c == '\t' || c == '\r' || c == ',')
        {
            ++i;
            continue;
        }
        std::string token;
        if (c == '"')
        {
            // The quotes and backslashes stay in the token. BytecodeOperand_String needs the
            // quotes to recognise a string, and it resolves the escapes.
            token.push_back(line[i++]);
            while (i < line.size() && line[i] != '"')
            {
                // Copies the backslash together with the character after it, so \" does not end
                // the string.
                if (line[i] == '\\' && i + 1 < line.size())
                    token.push_back(line[i++]);
                token.push_back(line[i++]);
            }
            if (i >= line.size())
            {
                *error = "unterminated string";
                return false;
            }
            token.push_back(line[i++]);
        }
        else
        {
            // A quote counts only at the start of a token: a"b c" splits into a"b and c".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != ';' &&
                   line[i] != ',')
                token.push_back(line[i++]);
        }
        tokens->push_back(token);
    }
    return true;
}
