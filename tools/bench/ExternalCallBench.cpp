// External-call benchmark: nanoseconds per external_call of a (double,
// double) -> double native function, over a million calls through the
// built-in's handler (argument check, conversion of the two script values,
// the libffi call, the real result). For scale it also times the same
// function called through a plain function pointer. The library is copied
// into a private bundle, as a game ships it. The best of 5 runs is printed.
//
// Usage: external_call_bench [calls]
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Files/Code/RValue.h"
#include "Files/Extension/External.h"
#include "Files/Function/Function_External.h"
#include "support/FileAreaSandbox.h"

namespace
{

constexpr long kDefaultCalls = 1000000;
constexpr int kRuns = 5;
constexpr const char* kLibraryName = "libbench.so";

using Clock = std::chrono::steady_clock;

double NanosecondsPerCall(Clock::time_point start, long calls)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) / double(calls);
}

// One run of `calls` external_call(index, 1.5, i) calls; the sum keeps the
// results alive.
double RunBuiltin(int32_t index, long calls, double* sum)
{
    RValue args[3] = {RValue_MakeReal(index), RValue_MakeReal(1.5), RValue_MakeReal(0)};
    RValue result = RValue_MakeReal(0);
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < calls; i++)
    {
        args[2].val = double(i);
        F_ExternalCall(result, nullptr, nullptr, 3, args);
        *sum += result.val;
    }
    return NanosecondsPerCall(start, calls);
}

double RunDirect(double (*add)(double, double), long calls, double* sum)
{
    // Through a volatile pointer, so the call is not inlined away.
    double (*volatile function)(double, double) = add;
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < calls; i++)
        *sum += function(1.5, double(i));
    return NanosecondsPerCall(start, calls);
}

} // namespace

int main(int argc, char** argv)
{
    const long calls = argc > 1 ? std::strtol(argv[1], nullptr, 10) : kDefaultCalls;
    if (calls <= 0)
    {
        std::fprintf(stderr, "usage: external_call_bench [calls]\n");
        return 2;
    }
    TestFileAreas areas;
    if (!areas.Enter("external_call_bench"))
        return 1;
    std::filesystem::create_directories(areas.BundleDir());
    std::filesystem::copy_file(ZK_EXTERNAL_BENCH_LIBRARY, areas.BundleDir() / kLibraryName);
    const int32_t kinds[2] = {kExternalArgNumber, kExternalArgNumber};
    const int32_t index = External_Define(kLibraryName, "bench_add", kExternalCallPlain0, 2, kinds, kExternalArgNumber);
    if (index < 0)
    {
        std::fprintf(stderr, "could not define bench_add\n");
        return 1;
    }
    auto add = reinterpret_cast<double (*)(double, double)>(External_GetFunction(index)->function);
    double best = 1e30;
    double bestDirect = 1e30;
    double sum = 0;
    for (int run = 0; run < kRuns; run++)
    {
        const double builtin = RunBuiltin(index, calls, &sum);
        const double direct = RunDirect(add, calls, &sum);
        best = builtin < best ? builtin : best;
        bestDirect = direct < bestDirect ? direct : bestDirect;
    }
    std::printf("external_call of (double, double) -> double: %.1f ns per call (%ld calls, best of %d)\n", best, calls,
                kRuns);
    std::printf("the same function through a plain pointer:   %.1f ns per call\n", bestDirect);
    std::printf("(checksum %g)\n", sum);
    External_Reset();
    return 0;
}
