// physics_fuzz_input_bench [--runs N] FILE...: the time of one run of each
// physics fuzz input (tools/fuzz/PhysicsFuzzTarget.cpp, linked in), to time
// the inputs that once came near the fuzzer's timeout. Each input runs N
// times (default 3) in turn; printed per input: its name and the CPU
// milliseconds of its first run (which also takes fresh memory from the
// system), the best and the median run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

constexpr int32_t kDefaultRuns = 3;

double CpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool Read(const char* path, std::vector<uint8_t>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int32_t runs = kDefaultRuns;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0)
    {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc)
    {
        std::fprintf(stderr, "usage: physics_fuzz_input_bench [--runs N] FILE...\n");
        return 2;
    }
    for (int k = first; k < argc; ++k)
    {
        std::vector<uint8_t> bytes;
        if (!Read(argv[k], &bytes))
        {
            std::fprintf(stderr, "physics_fuzz_input_bench: cannot read %s\n", argv[k]);
            return 1;
        }
        std::vector<double> times;
        for (int32_t run = 0; run < runs; ++run)
        {
            const double start = CpuMilliseconds();
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            times.push_back(CpuMilliseconds() - start);
        }
        const double firstRun = times.front();
        std::sort(times.begin(), times.end());
        std::printf("%s first %.3f ms best %.3f ms median %.3f ms\n", argv[k], firstRun, times.front(),
                    times[times.size() / 2]);
    }
    return 0;
}
