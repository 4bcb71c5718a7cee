// CODE, VARI and FUNC from assembled byte code: the entries, the use chains
// the loader walks to patch ids in, and the string operands as STRG indexes.
#include "tools/gamedata/GameDataEncode.h"

#include <algorithm>
#include <map>
#include <set>

namespace
{

constexpr uint32_t kWordSize = 4;
// A variable use: the VMVarRef follows the instruction word. Until the
// loader patches it, its low 28 bits hold the distance to the next use; the
// loader keeps bits 27 to 31, so a distance must leave bit 27 clear.
constexpr uint32_t kVariableOperandAt = 4;
constexpr uint32_t kVariableRefKeepMask = 0xF0000000u;
constexpr uint32_t kVariableDistanceLimit = 0x08000000u;

struct ChainUse
{
    size_t unit;
    uint32_t position;
    uint32_t fileDistance; // from the start of the first unit's byte code
};

// Uses of each name in file order, and the names in first-use order.
struct UseChains
{
    std::map<std::string, std::vector<ChainUse>> uses;
    std::vector<std::string> order;
};

uint32_t LoadU32(const std::vector<uint8_t>& bytes, uint32_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void StoreU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < kWordSize; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string ChainLabel(const char* kind, size_t index)
{
    return std::string(kGameDataInternalLabel) + "BC." + kind + "." + std::to_string(index);
}

// Collects the uses of one kind; a use whose operand word lies outside its
// unit is a mistake.
void CollectUses(const std::vector<GameDataByteCodeUnit>& units, const std::vector<uint32_t>& starts, bool variables,
                 UseChains* chains, std::vector<std::string>& errors)
{
    const uint32_t operandAt = variables ? kVariableOperandAt : 0;
    for (size_t u = 0; u < units.size(); ++u)
    {
        const BytecodeUnit& unit = units[u].unit;
        for (const BytecodeUse& use : variables ? unit.variableUses : unit.functionUses)
        {
            if (use.position < 0 || uint64_t(use.position) + operandAt + kWordSize > unit.bytes.size())
            {
                errors.push_back("byte code \"" + units[u].name + "\": use of \"" + use.name + "\" at " +
                                 std::to_string(use.position) + " lies outside its code");
                continue;
            }
            auto& list = chains->uses[use.name];
            if (list.empty())
                chains->order.push_back(use.name);
            const auto position = static_cast<uint32_t>(use.position);
            list.push_back({u, position, starts[u] + position});
        }
    }
    for (auto& entry : chains->uses)
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const ChainUse& a, const ChainUse& b) { return a.fileDistance < b.fileDistance; });
}

// Writes the distances into the operand words and labels the first use;
// returns the label.
std::string LinkChain(const std::vector<ChainUse>& uses, bool variables, const std::string& label, GameDataCode& code,
                      std::vector<std::string>& errors)
{
    const uint32_t operandAt = variables ? kVariableOperandAt : 0;
    for (size_t k = 0; k < uses.size(); ++k)
    {
        const uint32_t distance = k + 1 < uses.size() ? uses[k + 1].fileDistance - uses[k].fileDistance : 0;
        std::vector<uint8_t>& bytes = code.entries[uses[k].unit].byteCode;
        const uint32_t at = uses[k].position + operandAt;
        if (variables && distance >= kVariableDistanceLimit)
            errors.push_back("byte code: variable uses too far apart for a use chain");
        StoreU32(bytes, at, variables ? (LoadU32(bytes, at) & kVariableRefKeepMask) | distance : distance);
    }
    code.entries[uses.front().unit].labels.push_back({uses.front().position, label});
    return label;
}

} // namespace

void CGameDataWriter::SetByteCode(const std::vector<GameDataByteCodeUnit>& units)
{
    m_byteCodeUnits = units;
    std::vector<std::string> names;
    GameDataCode code;
    std::vector<uint32_t> starts;
    uint32_t offset = 0;
    uint32_t maxLocals = 0;
    for (const GameDataByteCodeUnit& unit : units)
    {
        names.push_back(unit.name);
        if (unit.unit.bytes.size() % kWordSize != 0)
            Fail("byte code \"" + unit.name + "\" is not a whole number of words");
        GameDataCodeEntry entry;
        entry.name = unit.name;
        entry.byteCode = unit.unit.bytes;
        entry.localCount = unit.unit.localCount;
        entry.argumentWord = BytecodeUnit_ArgumentWord(unit.unit);
        code.entries.push_back(entry);
        starts.push_back(offset);
        offset += static_cast<uint32_t>((unit.unit.bytes.size() + kWordSize - 1) / kWordSize * kWordSize);
        maxLocals = std::max<uint32_t>(maxLocals, unit.unit.localCount);
    }
    SetCodeUnits(names);

    // String operands: the texts join the explicit strings, which STRG lists
    // first, so their indexes hold whatever else refers to strings.
    for (size_t u = 0; u < units.size(); ++u)
    {
        for (const BytecodeUse& use : units[u].unit.stringUses)
        {
            if (use.position < 0 || uint64_t(use.position) + kWordSize > units[u].unit.bytes.size())
            {
                Fail("byte code \"" + units[u].name + "\": string operand outside its code");
                continue;
            }
            std::set<std::string> seen;
            uint32_t index = 0;
            bool found = false;
            for (const std::string& text : m_extraStrings)
            {
                if (!seen.insert(text).second)
                    continue;
                if (text == use.name)
                {
                    found = true;
                    break;
                }
                ++index;
            }
            if (!found)
                m_extraStrings.push_back(use.name);
            StoreU32(code.entries[u].byteCode, static_cast<uint32_t>(use.position), index);
        }
    }

    UseChains variables;
    UseChains functions;
    CollectUses(units, starts, true, &variables, m_errors);
    CollectUses(units, starts, false, &functions, m_errors);
    GameDataVariables vari;
    vari.globalCount = static_cast<uint32_t>(variables.order.size());
    vari.instanceCount = static_cast<uint32_t>(variables.order.size());
    vari.maxLocals = maxLocals;
    for (size_t i = 0; i < variables.order.size(); ++i)
    {
        GameDataVariable record;
        record.name = variables.order[i];
        record.useCount = static_cast<uint32_t>(variables.uses[variables.order[i]].size());
        record.firstUseLabel =
            LinkChain(variables.uses[variables.order[i]], true, ChainLabel("var", i), code, m_errors);
        vari.records.push_back(record);
    }
    GameDataFunctions func;
    for (size_t i = 0; i < functions.order.size(); ++i)
    {
        GameDataFunction record;
        record.name = functions.order[i];
        record.useCount = static_cast<uint32_t>(functions.uses[functions.order[i]].size());
        record.firstUseLabel =
            LinkChain(functions.uses[functions.order[i]], false, ChainLabel("func", i), code, m_errors);
        func.functions.push_back(record);
    }
    for (GameDataCodeEntry& entry : code.entries)
        std::stable_sort(entry.labels.begin(), entry.labels.end(),
                         [](const GameDataCodeLabel& a, const GameDataCodeLabel& b) { return a.at < b.at; });
    m_code = code;
    m_variables = vari;
    m_functions = func;
}
