// The assembler's instruction table.
#include "tools/bytecode/BytecodeMnemonics.h"

#include "Files/Code/VM.h"

#include <cstring>
#include <vector>

namespace
{

// The order of the rows does not matter. Where names overlap, as "push.i" and "push" do, the count
// of suffixes left after the name decides which row fits.
constexpr BytecodeMnemonic kMnemonics[] = {
    {"popv", kVMOpPopv, BytecodeForm::TwoTypes, 0},
    {"conv", kVMOpConv, BytecodeForm::TwoTypes, 0},
    {"mul", kVMOpMul, BytecodeForm::TwoTypes, 0},
    {"div", kVMOpDiv, BytecodeForm::TwoTypes, 0},
    {"rem", kVMOpRem, BytecodeForm::TwoTypes, 0},
    {"mod", kVMOpMod, BytecodeForm::TwoTypes, 0},
    {"add", kVMOpAdd, BytecodeForm::TwoTypes, 0},
    {"sub", kVMOpSub, BytecodeForm::TwoTypes, 0},
    {"and", kVMOpAnd, BytecodeForm::TwoTypes, 0},
    {"or", kVMOpOr, BytecodeForm::TwoTypes, 0},
    {"xor", kVMOpXor, BytecodeForm::TwoTypes, 0},
    {"neg", kVMOpNeg, BytecodeForm::TwoTypes, 0},
    {"not", kVMOpNot, BytecodeForm::TwoTypes, 0},
    {"shl", kVMOpShl, BytecodeForm::TwoTypes, 0},
    {"shr", kVMOpShr, BytecodeForm::TwoTypes, 0},
    {"set", kVMOpSet, BytecodeForm::TwoTypes, 0},
    {"pop", kVMOpPop, BytecodeForm::TwoTypes, 0},
    {"pushv", kVMOpPushv, BytecodeForm::OneType, 0},
    {"push.i", kVMOpPushI, BytecodeForm::OneType, 0},
    {"dup", kVMOpDup, BytecodeForm::OneType, 0},
    {"call", kVMOpCall, BytecodeForm::OneType, 0},
    {"ret", kVMOpRet, BytecodeForm::OneType, 0},
    {"exit", kVMOpExit, BytecodeForm::OneType, 0},
    {"popz", kVMOpPopz, BytecodeForm::OneType, 0},
    {"b", kVMOpB, BytecodeForm::Branch, 0},
    {"bt", kVMOpBt, BytecodeForm::Branch, 0},
    {"bf", kVMOpBf, BytecodeForm::Branch, 0},
    {"pushenv", kVMOpPushEnv, BytecodeForm::Branch, 0},
    {"popenv", kVMOpPopEnv, BytecodeForm::Branch, 0},
    {"push", kVMOpPush, BytecodeForm::OneType, 0},
    {"push.l", kVMOpPushL, BytecodeForm::OneType, 0},
    {"push.g", kVMOpPushG, BytecodeForm::OneType, 0},
    {"push.b", kVMOpPushB, BytecodeForm::OneType, 0},
    {"break", kVMOpSpecial, BytecodeForm::Special, kVMSpecialBreak},
    {"chkindex", kVMOpSpecial, BytecodeForm::Special, kVMSpecialChkIndex},
    {"pushaf", kVMOpSpecial, BytecodeForm::Special, kVMSpecialPushAF},
    {"popaf", kVMOpSpecial, BytecodeForm::Special, kVMSpecialPopAF},
    {"pushac", kVMOpSpecial, BytecodeForm::Special, kVMSpecialPushAC},
    {"setowner", kVMOpSpecial, BytecodeForm::Special, kVMSpecialSetOwner},
    {"isstaticok", kVMOpSpecial, BytecodeForm::Special, kVMSpecialIsStaticOk},
    {"setstatic", kVMOpSpecial, BytecodeForm::Special, kVMSpecialSetStatic},
    {"savearef", kVMOpSpecial, BytecodeForm::Special, kVMSpecialSaveARef},
    {"restorearef", kVMOpSpecial, BytecodeForm::Special, kVMSpecialRestoreARef},
    {"isnullish", kVMOpSpecial, BytecodeForm::Special, kVMSpecialIsNullish},
};

// Type suffixes by code; types 10 to 14 have none and are written with ".word".
constexpr const char* kSuffixes[] = {"d", "f", "i", "l", "b", "v", "s", "ds", "~", "u"};
// Kept apart from kSuffixes, where a suffix's position in the array is its type code.
constexpr uint32_t kImmediateType = kVMTypeImmediate;

// `*type` is written only on success. The index found is the code itself: "i" gives 2, "v" gives 5
// and "ds" gives 7, so inserting or reordering an entry of kSuffixes changes the bytes that are
// assembled.
bool ParseSuffix(const std::string& text, uint32_t* type)
{
    if (text == "e")
    {
        *type = kImmediateType;
        return true;
    }
    for (uint32_t i = 0; i < sizeof(kSuffixes) / sizeof(kSuffixes[0]); ++i)
    {
        if (text == kSuffixes[i])
        {
            *type = i;
            return true;
        }
    }
    return false;
}

// Branch and Special take none, so "b.i" or "break.v" finds no row in Bytecode_FindMnemonic.
size_t SuffixCount(BytecodeForm form)
{
    switch (form)
    {
    case BytecodeForm::OneType:
        return 1;
    case BytecodeForm::TwoTypes:
        return 2;
    default:
        return 0;
    }
}

// Splits ".a.b" into suffix types; false on an unknown suffix.
bool ParseSuffixes(const std::string& rest, std::vector<uint32_t>* types)
{
    // `at` stands on a dot or at the end. For ".i.ds" the first pass reads "i" (2) and moves to
    // the second dot, the next reads "ds" (7) and ends. Empty text succeeds with no types, while a
    // trailing dot as in ".i." leaves an empty suffix and fails. Types read before a failure stay
    // in `types`, so the caller has to discard them.
    size_t at = 0;
    while (at < rest.size())
    {
        if (rest[at] != '.')
            return false;
        const size_t next = rest.find('.', at + 1);
        const std::string text = rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        uint32_t type = 0;
        if (!ParseSuffix(text, &type))
            return false;
        types->push_back(type);
        at = next == std::string::npos ? rest.size() : next;
    }
    return true;
}

} // namespace

// `types` is written only when a row is returned. The result points into the static table and must
// not be freed.
const BytecodeMnemonic* Bytecode_FindMnemonic(const std::string& text, uint32_t types[2])
{
    for (const BytecodeMnemonic& entry : kMnemonics)
    {
        const size_t length = std::strlen(entry.name);
        // The name must be followed by a dot or by the end of the text. Without that test
        // "popv.v.v" would be tried against "pop" with "v.v.v" as the rest.
        if (text.compare(0, length, entry.name) != 0 || (text.size() > length && text[length] != '.'))
            continue;
        // A wrong suffix count moves on to the next row instead of failing. "push.i" first meets
        // the row "push.i" with nothing left, which lacks its one suffix, and then matches "push"
        // with type 2. "push.i.i" matches the row "push.i" with type 2.
        std::vector<uint32_t> parsed;
        if (!ParseSuffixes(text.substr(length), &parsed) || parsed.size() != SuffixCount(entry.form))
            continue;
        // A slot without a suffix gets 0, which is also the code of "d", so read only as many
        // types as the entry's form has.
        types[0] = parsed.size() > 0 ? parsed[0] : 0;
        types[1] = parsed.size() > 1 ? parsed[1] : 0;
        return &entry;
    }
    return nullptr;
}
