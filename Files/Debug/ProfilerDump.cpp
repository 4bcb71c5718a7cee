// The profiler's text report: the totals, then one line per (kind, id) with
// the calls of every node of that kind and id summed, largest total first.
// The file is written afresh at each dump, so it holds the latest report.
#include "Files/Base/Console.h"
#include "Files/Code/CodeRecord.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"
#include "Files/Debug/ProfilerPhases.h"
#include "Files/Runner/GameData.h"

#include <algorithm>
#include <cstdarg>
#include <map>
#include <string>
#include <vector>

namespace
{

// A report line holds at most this many characters before its line end.
constexpr size_t kLineCharacters = 1021;
constexpr const char* kUnknownName = "<?>";
constexpr double kMillisPerMicro = 0.001;
constexpr float kMicrosPerMillisecond = 1000.0f;

// The sums behind one report line; word packs kind and id as in ProfilerNode, and total is in
// microseconds.
struct DumpEntry
{
    uint32_t word;
    uint64_t calls;
    uint64_t total;
};

// Fills the index-to-name table on the first dump; later dumps reuse it. The names are copied into
// strings, and a code record whose index lies outside the table is passed over.
void BuildCodeNames(ProfilerState& p)
{
    if (p.codeNamesBuilt)
        return;
    p.codeNamesBuilt = true;
    const int32_t count = std::max(p.codeCount, Code_TableCount());
    p.codeNames.assign(size_t(count > 0 ? count : 0), std::string());
    for (CCode* code = Code_ListHead(); code != nullptr; code = code->next)
        if (code->index >= 0 && code->index < count && code->name != nullptr)
            p.codeNames[size_t(code->index)] = code->name;
}

// Splits the word back into kind and id: 0x30000005 gives kind 3, id 5. Phases are shown in
// brackets, so phase 21 reads "[DoAStep]". A code entry with no stored name, or a kind or id that
// matches nothing, ends as "<?>".
std::string EntryName(const ProfilerState& p, uint32_t word)
{
    const int32_t kind = int32_t(word >> kProfilerKindShift);
    const int32_t id = int32_t(word & kProfilerIdMask);
    if (kind == kProfilerKindPhase)
    {
        const char* phase = Profiler_PhaseName(id);
        return phase != nullptr ? "[" + std::string(phase) + "]" : kUnknownName;
    }
    // The mask keeps id from being negative, so the upper bound is the one check needed.
    if (kind == kProfilerKindCode && id < int32_t(p.codeNames.size()) && !p.codeNames[size_t(id)].empty())
        return p.codeNames[size_t(id)];
    BuiltinRecord* entry = nullptr;
    if (kind == kProfilerKindBuiltin && Builtin_Get(id, &entry, nullptr, nullptr) && entry->name[0] != '\0')
        return entry->name;
    return kUnknownName;
}

// Every node but the root, summed by (kind, id), largest total first.
std::vector<DumpEntry> Aggregate(const ProfilerState& p)
{
    std::map<uint32_t, DumpEntry> byWord;
    for (size_t i = 1; i < p.nodes.size(); ++i)
    {
        const ProfilerNode& node = p.nodes[i];
        // One function reached from different parents has several nodes. try_emplace starts the
        // sums at zero for the first and returns the existing entry for the rest: nodes of 3
        // calls, 200 µs and 2 calls, 100 µs become 5 calls, 300 µs.
        DumpEntry& entry = byWord.try_emplace(node.word, DumpEntry{node.word, 0, 0}).first->second;
        entry.calls += node.calls;
        entry.total += node.total;
    }
    std::vector<DumpEntry> entries;
    for (const auto& [word, entry] : byWord)
        entries.push_back(entry);
    // The map yields entries in word order and the stable sort keeps that order among equal
    // totals, so ties are listed the same way in each report.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DumpEntry& a, const DumpEntry& b) { return a.total > b.total; });
    return entries;
}

void WriteTotals(std::FILE* file, const ProfilerState& p)
{
    const char* dataPath = GameData_FileName();
    // The format's own line end plus the one Profiler_WriteLine adds leaves a blank line under the
    // heading.
    Profiler_WriteLine(file, "%s (%s)\n", dataPath != nullptr ? dataPath : "", Profiler_PlatformName(kProfilerOsCode));
    Profiler_WriteLine(file, "%-30s %d", "Frame Count:", p.frameCount);
    const float frameMs = float(p.frameTimeTotal) / kMicrosPerMillisecond;
    // The cast drops the fraction: 1999 µs is shown as 1 ms.
    Profiler_WriteLine(file, "%-30s %d", "Frame total ms:", int32_t(frameMs));
    const double frames = p.frameCount > 0 ? double(p.frameCount) : 1.0;
    const double averageFrame = p.frameCount > 0 ? double(frameMs) / frames : 0.0;
    const double averageStep = p.frameCount > 0 ? double(p.stepTotal) / 1000.0 / frames : 0.0;
    Profiler_WriteLine(file, "%-30s %.2f", "Average frame time(ms):", averageFrame);
    Profiler_WriteLine(file, "%-30s %.2f", "Average step time(ms):", averageStep);
    Profiler_WriteLine(file, "%s", "");
}

void WriteEntries(std::FILE* file, const ProfilerState& p)
{
    Profiler_WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    // With no frames the divisor becomes 1, which avoids a division by zero.
    const double frames = p.frameCount > 0 ? double(p.frameCount) : 1.0;
    for (const DumpEntry& entry : Aggregate(p))
    {
        const double calls = entry.calls > 0 ? double(entry.calls) : 1.0;
        // With 6000 µs in 20 calls over 10 frames the columns read 0.600 ms per frame, 0.300 ms
        // per call and 2.000 calls per frame.
        Profiler_WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(p, entry.word).c_str(),
                           double(entry.total) / frames * kMillisPerMicro,
                           double(entry.total) / calls * kMillisPerMicro, double(entry.calls) / frames);
    }
}

} // namespace

void Profiler_WriteLine(std::FILE* file, const char* format, ...)
{
    char line[kLineCharacters + 1];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf cuts longer text to fit and still terminates it; the line end is written
    // separately, so a cut line ends properly too.
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    fputs(line, file);
    fputc('\n', file);
}

// Reads the running totals without resetting them, so successive dumps keep growing until
// Profiler_ResetNodes runs, as it does after a full debugger reply.
void Profiler_Dump()
{
    ProfilerState& p = Profiler_State();
    if (!p.initialised || p.dumpPath.empty())
        return;
    g_pConsole->Output("Dumping profile data to %s\n", p.dumpPath.c_str());
    std::FILE* file = std::fopen(p.dumpPath.c_str(), "w");
    if (file == nullptr)
    {
        g_pConsole->Output("...FAILED to open file\n");
        return;
    }
    BuildCodeNames(p);
    WriteTotals(file, p);
    WriteEntries(file, p);
    std::fclose(file);
}

void Profiler_DumpAtEnd()
{
    // Unlike the dump at intervals, this one does not look at dumpInterval, so an interval of 0
    // still gives a report at the end.
    const ProfilerState& p = Profiler_State();
    if (p.initialised && p.dumpMode && !p.dumpPath.empty())
        Profiler_Dump();
}
