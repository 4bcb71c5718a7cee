// VARI, FUNC, CODE, SCPT, GLOB and VLEN bodies, and code ids from unit names.
#include "tools/gamedata/GameDataEncode.h"

#include <algorithm>

namespace
{

// Turns code-related descriptions into chunk bodies whose internal pointers are labels, so no
// encoder here has to know a final offset. Where a body has a pointer table, the table comes first
// and the records follow, matched by labels built from the record index. Scripts and code lists
// pass their references through GameDataCodeTable_Resolve, which reports problems in the caller's
// error list and lets encoding go on, so one run can collect several mistakes. The format flag
// selects the fields and layout of the variable, function and code bodies.
constexpr uint32_t kScriptFlag = 0x80000000u;
// A record in the newer layout is five words: name, two unused words, use count and first use. The
// terminator is sized from this, so it has to change along with those fields.
constexpr uint32_t kVariableRecordWords = 5;

// A missing text gets an unquoted placeholder, so messages tell it apart from an empty text, which
// shows as a bare pair of quotes.
std::string Quoted(const GameDataText& text)
{
    return text ? "\"" + *text + "\"" : std::string("<none>");
}

// A label takes precedence: the numeric offset is written, as it stands, only when the label is
// empty.
void FirstUse(CGameDataBlock& block, uint32_t offset, const std::string& label)
{
    if (label.empty())
        block.U32(offset);
    else
        block.LabelRef(label, "use chain");
}

// The byte code with its labels set at their positions.
void AppendByteCode(CGameDataBlock& block, const GameDataCodeEntry& entry)
{
    // Counts the bytes already appended. With 10 bytes and labels at 4 and 8, the loop appends
    // bytes 0-3, sets the first label, appends 4-7, sets the second, and the tail adds 8-9.
    size_t done = 0;
    for (const GameDataCodeLabel& label : entry.labels)
    {
        // A position past the end is clamped, so its label lands just after the last byte: with 10
        // bytes, 20 becomes 10.
        const size_t at = std::min<size_t>(label.at, entry.byteCode.size());
        // The max keeps the range from running backwards. A label that lies before `done` appends
        // nothing and is set at `done`, so labels need ascending positions to land where they ask.
        block.Append(std::vector<uint8_t>(entry.byteCode.begin() + static_cast<std::ptrdiff_t>(done),
                                          entry.byteCode.begin() + static_cast<std::ptrdiff_t>(std::max(done, at))));
        done = std::max(done, at);
        block.Label(label.name);
    }
    block.Append(
        std::vector<uint8_t>(entry.byteCode.begin() + static_cast<std::ptrdiff_t>(done), entry.byteCode.end()));
}

} // namespace

int32_t GameDataCodeTable_Resolve(const GameDataCodeTable& table, const GameDataCodeRef& code, bool allowNone,
                                  const std::string& context, std::vector<std::string>& errors)
{
    if (code.byName)
    {
        const auto found = table.index.find(code.unit);
        if (found != table.index.end())
            return found->second;
        errors.push_back(context + ": unknown code unit \"" + code.unit + "\"");
        return -1;
    }
    // Handled before the range check, which would otherwise report -1 as an id outside the table.
    if (code.id == -1)
    {
        if (!allowNone)
            errors.push_back(context + ": no code given");
        return -1;
    }
    // With an empty name table there is nothing to check against, and the number passes as given.
    // With 3 units, ids 0 to 2 are accepted; 3 adds an error but is still returned unchanged.
    if (!table.names.empty() && (code.id < 0 || static_cast<size_t>(code.id) >= table.names.size()))
        errors.push_back(context + ": code id " + std::to_string(code.id) + " is outside the compiled-code table of " +
                         std::to_string(table.names.size()) + " units");
    return code.id;
}

CGameDataBlock GameDataEncode_Variables(const GameDataVariables& variables, bool formatAbove14)
{
    CGameDataBlock block;
    // These totals are written as the description gives them; none is derived from `records`.
    if (formatAbove14)
    {
        block.U32(variables.globalCount);
        block.U32(variables.instanceCount);
        block.U32(variables.maxLocals);
    }
    for (const GameDataVariable& variable : variables.records)
    {
        block.String(variable.name, "VARI variable");
        if (formatAbove14)
        {
            block.U32(variable.unused1);
            block.U32(variable.unused2);
        }
        block.U32(variable.useCount);
        FirstUse(block, variable.firstUse, variable.firstUseLabel);
    }
    if (formatAbove14 && variables.terminator)
        block.Zeros(kVariableRecordWords * 4);
    return block;
}

CGameDataBlock GameDataEncode_Functions(const GameDataFunctions& functions, bool formatAbove14)
{
    CGameDataBlock block;
    // The older layout has no count word, so an empty list gives an empty body there.
    if (formatAbove14)
        block.U32(static_cast<uint32_t>(functions.functions.size()));
    for (const GameDataFunction& function : functions.functions)
    {
        block.String(function.name, "FUNC function");
        block.U32(function.useCount);
        FirstUse(block, function.firstUse, function.firstUseLabel);
    }
    if (!formatAbove14)
        return block;
    block.U32(static_cast<uint32_t>(functions.codeLocals.size()));
    for (const GameDataCodeLocals& entry : functions.codeLocals)
    {
        block.U32(static_cast<uint32_t>(entry.locals.size()));
        block.String(entry.unitName, "FUNC code locals");
        for (const GameDataLocal& local : entry.locals)
        {
            block.U32(local.index);
            block.String(local.name, "FUNC code locals of " + Quoted(entry.unitName));
        }
    }
    return block;
}

CGameDataBlock GameDataEncode_Code(const GameDataCode& code, bool formatAbove14)
{
    const std::string prefix = std::string(kGameDataInternalLabel) + "CODE.";
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(code.entries.size()));
    for (size_t i = 0; i < code.entries.size(); i++)
        block.LabelRef(prefix + "entry." + std::to_string(i), "CODE");
    for (size_t i = 0; i < code.entries.size(); i++)
    {
        const GameDataCodeEntry& entry = code.entries[i];
        // An override changes only the length word; the whole byte code is appended either way.
        const uint32_t length = entry.lengthOverride.value_or(static_cast<uint32_t>(entry.byteCode.size()));
        block.Label(prefix + "entry." + std::to_string(i));
        block.String(entry.name, "CODE entry");
        block.U32(length);
        // In the older layout the byte code directly follows the length word and the entry ends
        // with it. The padding keeps the next entry on a 4-byte boundary.
        if (!formatAbove14)
        {
            AppendByteCode(block, entry);
            block.Align(4);
            continue;
        }
        block.U16(entry.localCount);
        block.U16(entry.argumentWord);
        // A relative reference, unlike the table's; its target label is set in the second pass
        // below.
        block.RelativeLabelRef(prefix + "code." + std::to_string(i), "CODE entry " + Quoted(entry.name));
        block.U32(entry.start);
    }
    if (formatAbove14)
    {
        // A separate pass keeps all entry records together ahead of the byte code.
        for (size_t i = 0; i < code.entries.size(); i++)
        {
            block.Label(prefix + "code." + std::to_string(i));
            AppendByteCode(block, code.entries[i]);
            block.Align(4);
        }
    }
    return block;
}

CGameDataBlock GameDataEncode_Scripts(const GameDataScripts& scripts, const GameDataCodeTable& table,
                                      std::vector<std::string>& errors)
{
    const std::string prefix = std::string(kGameDataInternalLabel) + "SCPT.record.";
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(scripts.size()));
    for (size_t i = 0; i < scripts.size(); i++)
    {
        if (scripts[i])
            block.LabelRef(prefix + std::to_string(i), "SCPT");
        else
            block.U32(0);
    }
    for (size_t i = 0; i < scripts.size(); i++)
    {
        if (!scripts[i])
            continue;
        const GameDataScript& script = *scripts[i];
        const std::string context = "SCPT script " + Quoted(script.name);
        block.Label(prefix + std::to_string(i));
        block.String(script.name, context);
        const int32_t id = GameDataCodeTable_Resolve(table, script.code, false, context, errors);
        // The flag takes bit 31 of the id's word: id 5 with the flag gives 0x80000005. An
        // unresolved -1 already has all 32 bits set, so the flag changes nothing there.
        block.U32(static_cast<uint32_t>(id) | (script.flag31 ? kScriptFlag : 0));
    }
    return block;
}

CGameDataBlock GameDataEncode_CodeList(const std::string& tag, const std::vector<GameDataCodeRef>& codes,
                                       const GameDataCodeTable& table, std::vector<std::string>& errors)
{
    CGameDataBlock block;
    block.U32(static_cast<uint32_t>(codes.size()));
    // A failed reference still writes its word, so the count above stays true.
    for (size_t i = 0; i < codes.size(); i++)
        block.I32(GameDataCodeTable_Resolve(table, codes[i], false, tag + " entry " + std::to_string(i), errors));
    return block;
}
