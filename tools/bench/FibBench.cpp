// Call benchmark of the byte-code interpreter: fib(32) as one script in byte
// code, written as the compiler emits it, run through VM_Execute:
//
//     fib(n): if (n < 2) return n; return fib(n - 1) + fib(n - 2)
//
// The argument is read with "push.v" of the script arguments (instance code
// -15, argument0), compared with a typed "set" against a "push.i", and the
// two recursive calls are "call.i" by the script's constant id (the prepared
// direct script call). The code unit has no locals struct (code flag bit 2).
// The best of 5 runs is printed, with the memory blocks the runs allocated
// (a malloc hook counts them; the call path should allocate none). It runs
// three times: plain, with the profiler on in dump mode (inside a profiled
// frame, as "-profiledump" runs the game), and with the interpreter's debug
// loop forced, as when a debugger server exists and no breakpoint is set.
//
// Usage: fib_bench [n]   (tools/bench/run-fib.sh runs it beside Lua)
#include "Files/Code/Calls.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Script.h"
#include "Files/Code/VM.h"
#include "Files/Code/Variables.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/Wiring.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---- Allocation count ------------------------------------------------------------------

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);

namespace
{
std::atomic<int64_t> g_Allocations{0};
}

extern "C" void* malloc(size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

namespace
{

constexpr int32_t kDefaultN = 32;
constexpr int kRuns = 5;
constexpr int32_t kScriptIndex = 0;
constexpr int32_t kArgumentScope = -15;
constexpr uint32_t kLessThan = 1;

uint32_t Op(uint8_t opcode, uint32_t firstType = 0, uint32_t secondType = 0, uint32_t field = 0)
{
    return uint32_t(opcode) << kVMOpcodeShift | secondType << kVMSecondTypeShift | firstType << kVMFirstTypeShift |
           (field & 0xFFFFu);
}

void PushArgument0(VMWriteBuffer& code)
{
    code.Write4(Op(kVMOpPush, kVMTypeVariable, 0, uint32_t(kArgumentScope)));
    // "argument0" follows the instance built-ins, "argument_relative" and
    // "argument".
    const int32_t argument0 = BuiltinVariable_InstanceCount() + 2;
    code.WriteInt(uint32_t(argument0) | kVMVarScopeInWordBit | kVMVarNoIndexBit);
}

void CallFib(VMWriteBuffer& code, int32_t minus)
{
    PushArgument0(code);
    code.Write4(Op(kVMOpPushI, kVMTypeInt, 0, uint32_t(minus)));
    code.Write4(Op(kVMOpSub, kVMTypeInt, kVMTypeVariable));
    code.Write4(Op(kVMOpCall, kVMTypeInt, 0, 1));
    code.WriteInt(kVMScriptIdBase + kScriptIndex);
}

// The words of fib.
std::vector<uint8_t> FibCode()
{
    VMWriteBuffer code(64);
    PushArgument0(code);                                                               // 0
    code.Write4(Op(kVMOpPushI, kVMTypeInt, 0, 2));                                     // 8
    code.Write4(Op(kVMOpSet, kVMTypeInt, kVMTypeVariable, kLessThan << kVMModeShift)); // 12
    code.Write4(uint32_t(kVMOpBf) << kVMOpcodeShift | 4u);                             // 16: to 32
    PushArgument0(code);                                                               // 20
    code.Write4(Op(kVMOpRet, kVMTypeVariable));                                        // 28
    CallFib(code, 1);                                                                  // 32
    CallFib(code, 2);
    code.Write4(Op(kVMOpAdd, kVMTypeVariable, kVMTypeVariable));
    code.Write4(Op(kVMOpRet, kVMTypeVariable));
    return std::vector<uint8_t>(code.code, code.code + code.Size());
}

// A script table of one script named "fib", read from a small image.
class ScriptImage
{
  public:
    ScriptImage()
    {
        m_image.assign(8, 0); // offset 0 means "none"
        const char* name = "fib";
        const auto nameAt = uint32_t(m_image.size());
        m_image.insert(m_image.end(), name, name + std::strlen(name) + 1);
        const uint32_t record = Word(nameAt);
        Word(0); // code id
        const uint32_t chunk = Word(1);
        Word(record);
        m_loaded = Script_Load(m_image.data() + chunk, int32_t(m_image.size() - chunk), m_image.data(),
                               int64_t(m_image.size()));
    }
    bool Loaded() const { return m_loaded; }

  private:
    uint32_t Word(uint32_t word)
    {
        const auto at = uint32_t(m_image.size());
        for (int i = 0; i < 4; ++i)
            m_image.push_back(uint8_t(word >> (8 * i)));
        return at;
    }
    std::vector<uint8_t> m_image;
    bool m_loaded = false;
};

double Fib(int32_t n)
{
    return n < 2 ? n : Fib(n - 1) + Fib(n - 2);
}

// The profiler's report would go here; the benchmark never writes it.
constexpr const char* kUnusedDumpPath = "/dev/null";

struct Timing
{
    double best = 0.0;
    int64_t allocations = -1;
};

// Best of kRuns of fib(n); false when a run gives the wrong number.
bool TimeRuns(CCode* code, int32_t n, double expected, Timing* timing)
{
    for (int run = 0; run < kRuns; ++run)
    {
        RValue args[1] = {RValue_MakeReal(n)};
        RValue result = RValue_MakeUndefined();
        const int64_t before = g_Allocations.load();
        const auto start = std::chrono::steady_clock::now();
        VM_Execute(code, nullptr, nullptr, &result, nullptr, 1, args);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const int64_t made = g_Allocations.load() - before;
        if (RValue_Kind(&result) != kRValueReal || result.val != expected)
        {
            std::fprintf(stderr, "fib_bench: fib(%d) gave %g (kind %u), not %g\n", n, result.val, RValue_Kind(&result),
                         expected);
            return false;
        }
        if (run == 0 || seconds < timing->best)
            timing->best = seconds;
        // The first run may fill the stack pool; later runs show the call path.
        if (run > 0 && (timing->allocations < 0 || made > timing->allocations))
            timing->allocations = made;
    }
    return true;
}

void Print(const char* mode, int32_t n, double expected, const Timing& timing)
{
    std::printf("fib(%d) = %.0f%s: best of %d %.3f s, allocations per run after the first %lld\n", n, expected, mode,
                kRuns, timing.best, static_cast<long long>(timing.allocations));
}

} // namespace

int main(int argc, char** argv)
{
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : kDefaultN;
    Wiring_Install();
    Variable_InitTables(0, 0);
    ScriptImage image;
    CScript* script = image.Loaded() ? Script_Get(kScriptIndex) : nullptr;
    if (script == nullptr)
    {
        std::fprintf(stderr, "fib_bench: could not make the script table\n");
        return 1;
    }
    const std::vector<uint8_t> words = FibCode();
    auto* code = new CCode(0);
    auto* bytes = new uint8_t[words.size()];
    std::memcpy(bytes, words.data(), words.size());
    code->byteCode = new VMBuffer(int32_t(words.size()), 0, 1, bytes);
    code->name = "fib";
    code->arguments = 1;
    code->locals = 0;
    code->flags = kCallCodeFlagNoLocals;
    code->scriptFlagOrStart = 0;
    script->code = code;

    const double expected = Fib(n);
    Timing off;
    if (!TimeRuns(code, n, expected, &off))
        return 1;
    Print("", n, expected, off);

    Profiler_Init(kUnusedDumpPath, 0);
    Profiler_BeginFrame();
    Timing profiled;
    const bool profiledOk = TimeRuns(code, n, expected, &profiled);
    Profiler_EndFrame();
    Profiler_Shutdown();
    if (!profiledOk)
        return 1;
    Print(" (profiler on)", n, expected, profiled);

    VM_SetDebugLoopForced(true);
    Timing debugLoop;
    const bool debugOk = TimeRuns(code, n, expected, &debugLoop);
    VM_SetDebugLoopForced(false);
    if (!debugOk)
        return 1;
    Print(" (debug loop)", n, expected, debugLoop);
    return 0;
}
