// Loop benchmark of the byte-code interpreter: one pass over an array of n
// numbers with arithmetic, comparisons, string building and struct member
// access, assembled from the listing below and run through VM_Execute:
//
//     work(values, record, n):
//         sum = 0; count = 0; text = ""
//         for (i = 0; i < n; i++)
//             v = values[i]
//             if (v > 50) count += 1 else sum += v * 2
//             if (v == 7) text += "x"
//             record.total += v
//         record.count = count; record.text = text
//         return sum
//
// with values[i] = (i * 7) mod 100 and record a fresh struct {total: 0}
// each run. The best of 5 runs is printed with the results (sum, count,
// length of text, total), which tools/bench/loop.lua prints the same way so
// that tools/bench/run-loop.sh can compare them.
//
// Usage: loop_bench [n]   (tools/bench/run-loop.sh runs it beside Lua)
#include "Files/Code/Array.h"
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/GC.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"
#include "tools/bytecode/BytecodeAssembler.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kDefaultN = 2000000;
constexpr int kRuns = 5;
constexpr int32_t kValueStep = 7;
constexpr int32_t kValueModulus = 100;

// Locals and struct members by name; each name's id is its position here
// above the first user id.
constexpr const char* kNames[] = {"i", "sum", "count", "text", "v", "values", "record", "total"};
constexpr int32_t kNameCount = int32_t(std::size(kNames));

constexpr const char* kListing = R"(
.locals 8
.args 3
    push.v argument.argument0
    pop.v.v local.values
    push.v argument.argument1
    pop.v.v local.record
    push.i.i 0
    pop.v.i local.sum
    push.i.i 0
    pop.v.i local.count
    push.s ""
    pop.v.s local.text
    push.i.i 0
    pop.v.i local.i
@loop:
    push.v local.i
    push.v argument.argument2
    set.v.v lt
    bf @done
    push.v local.i
    conv.v.i
    push.v local.values[]
    pop.v.v local.v
    push.v local.v
    push.i.i 50
    set.i.v gt
    bf @small
    push.v local.count
    push.i.i 1
    add.i.v
    pop.v.v local.count
    b @text
@small:
    push.v local.v
    push.i.i 2
    mul.i.v
    push.v local.sum
    add.v.v
    pop.v.v local.sum
@text:
    push.v local.v
    push.i.i 7
    set.i.v eq
    bf @member
    push.v local.text
    push.s "x"
    add.s.v
    pop.v.v local.text
@member:
    push.v local.record
    push.v [stack].total
    push.v local.v
    add.v.v
    push.v local.record
    pop.v.v [stack].total
    push.v local.i
    push.i.i 1
    add.i.v
    pop.v.v local.i
    b @loop
@done:
    push.v local.count
    push.v local.record
    pop.v.v [stack].count
    push.v local.text
    push.v local.record
    pop.v.v [stack].text
    push.v local.sum
    ret.v
)";

// The unit's strings, served as the game data's string table would be.
std::vector<std::string> g_Strings;

int32_t IdOf(const std::string& name)
{
    // argumentN follows the instance built-ins, "argument_relative" and
    // "argument".
    const std::string argument = "argument";
    if (name.size() > argument.size() && name.compare(0, argument.size(), argument) == 0)
        return BuiltinVariable_InstanceCount() + 2 + std::atoi(name.c_str() + argument.size());
    for (int32_t k = 0; k < kNameCount; ++k)
        if (name == kNames[k])
            return kUserVariableIdBase + k;
    return -1;
}

CCode* Assemble()
{
    BytecodeResolver resolver;
    resolver.variable = IdOf;
    resolver.function = [](const std::string&) { return -1; };
    resolver.string = [](const std::string&) { return -1; };
    BytecodeUnit unit;
    std::string error;
    if (!Bytecode_Assemble(kListing, &unit, &error, &resolver))
    {
        std::fprintf(stderr, "loop_bench: %s\n", error.c_str());
        return nullptr;
    }
    g_Strings = unit.strings;
    VM_Services().stringCount = [] { return int32_t(g_Strings.size()); };
    VM_Services().stringText = [](int32_t index, uint32_t* length) -> const char*
    {
        if (index < 0 || index >= int32_t(g_Strings.size()))
            return nullptr;
        *length = uint32_t(g_Strings[size_t(index)].size());
        return g_Strings[size_t(index)].c_str();
    };
    auto* code = new CCode(0);
    auto* bytes = new uint8_t[unit.bytes.size()];
    std::memcpy(bytes, unit.bytes.data(), unit.bytes.size());
    code->byteCode = new VMBuffer(int32_t(unit.bytes.size()), unit.localCount, unit.argumentCount, bytes);
    code->name = "work";
    code->arguments = unit.argumentCount;
    code->locals = unit.localCount;
    code->flags = unit.argumentFlags;
    return code;
}

RValue MakeValues(int32_t n)
{
    RValue values = RValue_MakeUndefined();
    // The last element first: the array takes its whole length at once.
    for (int32_t i = n - 1; i >= 0; --i)
        *Array_ElementForWrite(&values, i) = RValue_MakeReal(double(int64_t(i) * kValueStep % kValueModulus));
    return values;
}

// What one run gives: the returned sum and the record's members.
struct Outcome
{
    double sum = 0.0;
    double count = 0.0;
    size_t textLength = 0;
    double total = 0.0;
};

double MemberReal(ZkObjectBase* record, const char* name)
{
    const RValue* cell = Variable_FindCell(record, IdOf(name));
    return cell != nullptr && RValue_Kind(cell) == kRValueReal ? cell->val : -1.0;
}

// One run with a fresh record; false when the run left no number.
bool RunOnce(CCode* code, ZkObjectBase* locals, const RValue& values, int32_t n, Outcome* outcome, double* seconds)
{
    RValue record = RValue_MakeUndefined();
    RValue_NewStruct(&record);
    auto* object = static_cast<ZkObjectBase*>(record.ptr);
    GC_AddRoot(object);
    RValue zero = RValue_MakeReal(0.0);
    Variable_SetValue(object, IdOf("total"), kArrayWholeValueIndex, &zero);
    RValue args[3] = {values, record, RValue_MakeReal(n)};
    Array_AddRef(static_cast<RefDynamicArrayOfRValue*>(values.ptr));
    RValue result = RValue_MakeUndefined();
    const auto start = std::chrono::steady_clock::now();
    VM_Execute(code, nullptr, nullptr, &result, locals, 3, args);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool ok = RValue_Kind(&result) == kRValueReal;
    outcome->sum = result.val;
    outcome->count = MemberReal(object, "count");
    outcome->total = MemberReal(object, "total");
    const RValue* text = Variable_FindCell(object, IdOf("text"));
    outcome->textLength =
        text != nullptr && RValue_Kind(text) == kRValueString ? std::strlen(RValue_StringText(text)) : 0;
    RValue_DropRef(&args[0]);
    GC_RemoveRoot(object);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : kDefaultN;
    Wiring_Install();
    Variable_InitTables(0, kNameCount);
    Variable_SetByteCodeVersionFlag(true);
    for (int32_t k = 0; k < kNameCount; ++k)
        Variable_RecordUserName(kNames[k], kUserVariableIdBase + k);
    CCode* code = Assemble();
    if (code == nullptr)
        return 1;
    ZkObjectBase* locals = VM_NewLocals(kNameCount);
    GC_AddRoot(locals);
    const RValue values = MakeValues(n);

    double best = 0.0;
    Outcome outcome;
    for (int run = 0; run < kRuns; ++run)
    {
        double seconds = 0.0;
        if (!RunOnce(code, locals, values, n, &outcome, &seconds))
        {
            std::fprintf(stderr, "loop_bench: the run left no number\n");
            return 1;
        }
        if (run == 0 || seconds < best)
            best = seconds;
    }
    std::printf("loop(%d) = %.0f %.0f %zu %.0f: best of %d %.3f s\n", n, outcome.sum, outcome.count, outcome.textLength,
                outcome.total, kRuns, best);
    return 0;
}
