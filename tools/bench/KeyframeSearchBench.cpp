// Keyframe search benchmark: the two searches the per-frame step makes on a
// keyframe store, on stores of 10, 1,000 and 100,000 keyframes at frames 0,
// 10, 20, ... (length 1, not stretched, one key data object each) with the
// sequence length 10 x count. For each store, over one pass of pseudo-random
// positions x (quarter frames in [0, length], from a fixed-seed generator):
// - at: FindKeyframeAt(x, length);
// - range: FindKeyframesInRange, play once, forward, from x to x + 1, ends
//   inclusive, not wrapped (one step of 1 frame);
// - wrap: FindKeyframesInRange, loop, forward, wrapped, from a position
//   within 20 frames of the end to one within 20 frames of 0.
// Passes repeat until each figure has taken kMinSeconds of process CPU time;
// every pass must give the same checksum of the results, which is printed
// so that the peer (tools/bench/peers/lua-keyframes/search.lua, the same
// positions and checksum) can be compared for equal answers.
// Then building a store of 100,000 real-value keys by AddKeyframe, in frame
// order, is timed, and loading the same keys from game data: a SEQN chunk of
// one sequence with one real track, written by the game-data writer and read
// by the sequence loader.
//
// Usage: keyframe_search_bench
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "BenchObjectModel.h"
#include "Files/Code/GC.h"
#include "Files/Code/Properties.h"
#include "Files/Code/Variables.h"
#include "Files/Code/ZkObjectBase.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/TimeLine/KeyframeStore.h"
#include "Files/TimeLine/Sequence.h"
#include "Files/TimeLine/SequenceBase.h"
#include "Files/TimeLine/SequenceLoad.h"
#include "Files/TimeLine/SequenceManager.h"
#include "Files/TimeLine/SequenceTrack.h"
#include "tools/gamedata/GameDataWriter.h"

#include <cstring>

namespace
{

constexpr int32_t kKeyCounts[] = {10, 1000, 100000};
constexpr int32_t kBuildCount = 100000;
constexpr float kKeySpacing = 10.0f;
constexpr float kKeyLength = 1.0f;
constexpr int32_t kKeyChannel = 0;

// Queries of one pass, and the CPU time each figure runs passes for.
constexpr int32_t kQueriesPerPass = 65536;
constexpr double kMinSeconds = 0.3;

// The position generator: a 32-bit linear congruential generator whose top
// 24 bits pick a quarter frame.
constexpr uint32_t kSeed = 20261215u;
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;
constexpr int32_t kLcgDropBits = 8;
constexpr uint32_t kQuartersPerFrame = 4;
// The wrap queries start and end within this many frames of the wrap.
constexpr uint32_t kWrapSpanFrames = 20;

// The step of the range query: one frame forward at speed 1.
constexpr float kStepFrames = 1.0f;
constexpr float kForward = 1.0f;

// The checksum: h = h * 31 + value, modulo 2^32, over every output.
constexpr uint32_t kChecksumStart = 17u;
constexpr uint32_t kChecksumFactor = 31u;

using GraphicStore = CKeyFrameStore<CGraphicTrackKey*>;
using RealStore = CKeyFrameStore<CRealTrackKey*>;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "keyframe_search_bench: %s\n", what);
    std::exit(1);
}

uint32_t Mix(uint32_t h, int32_t value)
{
    return h * kChecksumFactor + static_cast<uint32_t>(value);
}

class Lcg
{
  public:
    uint32_t Next()
    {
        m_state = m_state * kLcgMultiplier + kLcgIncrement;
        return m_state >> kLcgDropBits;
    }
    // A quarter frame in [0, frames] (frames + 1 excluded when `inclusive`
    // is false).
    float Quarter(uint32_t frames, bool inclusive)
    {
        const uint32_t choices = frames * kQuartersPerFrame + (inclusive ? 1u : 0u);
        return static_cast<float>(Next() % choices) / static_cast<float>(kQuartersPerFrame);
    }

  private:
    uint32_t m_state = kSeed;
};

struct Positions
{
    std::vector<float> at;       // x of the at and range queries
    std::vector<float> wrapFrom; // in [length - span, length]
    std::vector<float> wrapTo;   // in [0, span)
};

// The at positions first, then the wrap pairs, from one generator started
// at the seed.
Positions MakePositions(uint32_t length)
{
    Positions positions;
    Lcg lcg;
    for (int32_t i = 0; i < kQueriesPerPass; ++i)
        positions.at.push_back(lcg.Quarter(length, true));
    for (int32_t i = 0; i < kQueriesPerPass; ++i)
    {
        positions.wrapFrom.push_back(static_cast<float>(length) - lcg.Quarter(kWrapSpanFrames, true));
        positions.wrapTo.push_back(lcg.Quarter(kWrapSpanFrames, false));
    }
    return positions;
}

// ---- Object model -----------------------------------------------------------------------

// The stores are members of the global object (BenchObjectModel.h).
ZkObjectBase* StartObjectModel()
{
    ZkObjectBase* global = Bench_StartObjectModel();
    if (global == nullptr)
        Fail("no global object");
    return global;
}

// A key data object of the store's class on the bench's channel, in a
// channel map of its own.
KeyChannelMap* ChannelsWith(CTrackKeyBase* key)
{
    KeyChannelMap* channels = KeyChannelMap_New();
    if (channels == nullptr)
        Fail("out of memory");
    key->channel = kKeyChannel;
    channels->Insert(kKeyChannel, key);
    return channels;
}

float FrameOfKey(int32_t i)
{
    return static_cast<float>(i) * kKeySpacing;
}

GraphicStore* MakeGraphicStore(ZkObjectBase* global, int32_t count, const char* member)
{
    auto* store = new GraphicStore();
    global->SetMemberObject(member, store, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* key = new CGraphicTrackKey();
        key->spriteIndex = i;
        if (!store->AddKeyframe(FrameOfKey(i), kKeyLength, false, ChannelsWith(key)))
            Fail("AddKeyframe refused a keyframe");
    }
    return store;
}

// ---- Searches -------------------------------------------------------------------------------

struct Figure
{
    double nsPerQuery;
    uint32_t checksum;
};

// Runs passes of `query` (index, checksum -> checksum) until kMinSeconds of
// CPU time have gone; every pass must end with the first pass's checksum.
template <typename Query> Figure Measure(Query query)
{
    uint32_t first = 0;
    int64_t passes = 0;
    const double start = CpuSeconds();
    double elapsed = 0.0;
    do
    {
        uint32_t h = kChecksumStart;
        for (int32_t i = 0; i < kQueriesPerPass; ++i)
            h = query(i, h);
        if (passes == 0)
            first = h;
        else if (h != first)
            Fail("a pass gave another checksum");
        ++passes;
        elapsed = CpuSeconds() - start;
    } while (elapsed < kMinSeconds);
    return {elapsed * 1e9 / static_cast<double>(passes * kQueriesPerPass), first};
}

uint32_t MixRange(uint32_t h, bool found, const int32_t starts[kKeyframeRangeCount],
                  const int32_t ends[kKeyframeRangeCount])
{
    h = Mix(h, found ? 1 : 0);
    for (int32_t r = 0; r < kKeyframeRangeCount; ++r)
        h = Mix(Mix(h, starts[r]), ends[r]);
    return h;
}

void RunSize(ZkObjectBase* global, int32_t count, const char* member)
{
    GraphicStore* graphic = MakeGraphicStore(global, count, member);
    const uint32_t length = static_cast<uint32_t>(count) * static_cast<uint32_t>(kKeySpacing);
    const float sequenceLength = static_cast<float>(length);
    const Positions positions = MakePositions(length);
    // The range search as the event collection calls it: through the base.
    IKeyframeStore& store = *graphic;

    const Figure at = Measure([&](int32_t i, uint32_t h)
                              { return Mix(h, graphic->FindKeyframeAt(positions.at[i], sequenceLength)); });
    const Figure range = Measure(
        [&](int32_t i, uint32_t h)
        {
            int32_t starts[kKeyframeRangeCount];
            int32_t ends[kKeyframeRangeCount];
            const float x = positions.at[i];
            const bool found = store.FindKeyframesInRange(kLoopModePlayOnce, starts, ends, 1.0f / kStepFrames,
                                                          sequenceLength, x, x + kStepFrames, kForward, true, false);
            return MixRange(h, found, starts, ends);
        });
    const Figure wrap = Measure(
        [&](int32_t i, uint32_t h)
        {
            int32_t starts[kKeyframeRangeCount];
            int32_t ends[kKeyframeRangeCount];
            const bool found =
                store.FindKeyframesInRange(kLoopModeLoop, starts, ends, 1.0f / kStepFrames, sequenceLength,
                                           positions.wrapFrom[i], positions.wrapTo[i], kForward, true, true);
            return MixRange(h, found, starts, ends);
        });

    std::printf("| %d | %.1f | %.1f | %.1f | %08x | %08x | %08x |\n", count, at.nsPerQuery, range.nsPerQuery,
                wrap.nsPerQuery, at.checksum, range.checksum, wrap.checksum);
    std::fflush(stdout);
}

// ---- Building ------------------------------------------------------------------------------

// A store of kBuildCount real-value keys added in frame order. The key data
// and their channel maps are made first (timed apart), then added.
void RunBuild(ZkObjectBase* global)
{
    auto* store = new RealStore();
    global->SetMemberObject("built", store, 0);
    std::vector<KeyChannelMap*> channels(kBuildCount);

    const double makeStart = CpuSeconds();
    for (int32_t i = 0; i < kBuildCount; ++i)
    {
        auto* key = new CRealTrackKey();
        key->value = static_cast<float>(i);
        channels[static_cast<size_t>(i)] = ChannelsWith(key);
    }
    const double addStart = CpuSeconds();
    for (int32_t i = 0; i < kBuildCount; ++i)
    {
        if (!store->AddKeyframe(FrameOfKey(i), kKeyLength, false, channels[static_cast<size_t>(i)]))
            Fail("AddKeyframe refused a keyframe");
    }
    const double end = CpuSeconds();
    if (store->count != kBuildCount)
        Fail("the built store has another count");

    std::printf("build %d keys by AddKeyframe: %.1f ms (making the key data and channel maps before: %.1f ms)\n",
                kBuildCount, (end - addStart) * 1e3, (addStart - makeStart) * 1e3);
}

// The same kBuildCount keys as one real track of one sequence in a SEQN
// chunk; the loader's time, from the chunk to the filled store.
void RunLoad()
{
    GameDataTrack track;
    track.type = GameDataTrackType::Real;
    track.name = "position";
    track.keyframes.reserve(kBuildCount);
    for (int32_t i = 0; i < kBuildCount; ++i)
    {
        GameDataTrackKeyframe keyframe;
        keyframe.frame = FrameOfKey(i);
        keyframe.length = kKeyLength;
        keyframe.channels.push_back(GameDataRealKey{kKeyChannel, static_cast<float>(i)});
        track.keyframes.push_back(std::move(keyframe));
    }
    GameDataSequence sequence;
    sequence.name = "bench";
    sequence.length = FrameOfKey(kBuildCount);
    sequence.tracks.push_back(std::move(track));
    CGameDataWriter writer;
    writer.SetSequences(GameDataSequences{0, {std::move(sequence)}});
    std::vector<uint8_t> image = writer.Build();

    const uint32_t at = writer.ChunkOffset("SEQN");
    uint32_t length = 0;
    std::memcpy(&length, image.data() + at + 4, sizeof(length));
    GameDataChunk chunk = {};
    std::memcpy(chunk.tag, "SEQN", 4);
    chunk.dataOffset = at + kGameDataChunkHead;
    chunk.length = length;
    g_GameDataImage = {image.data(), static_cast<uint32_t>(image.size())};

    const double start = CpuSeconds();
    const bool loaded = Sequence_Load(chunk);
    const double end = CpuSeconds();
    CSequence* loadedSequence = g_SequenceManager.GetSequence(0);
    if (!loaded || loadedSequence == nullptr || loadedSequence->firstTrack == nullptr ||
        loadedSequence->firstTrack->GetNumKeyframes() != kBuildCount)
        Fail("the loaded sequence does not hold the keys");
    std::printf("load %d keys from a SEQN chunk (%zu bytes): %.1f ms\n", kBuildCount, image.size(),
                (end - start) * 1e3);
    Sequences_FreeAll();
    g_GameDataImage = {nullptr, 0};
}

} // namespace

int main()
{
    ZkObjectBase* global = StartObjectModel();
    std::printf("ns per query (process CPU time), %d queries a pass, passes for at least %.1f s per figure\n\n",
                kQueriesPerPass, kMinSeconds);
    std::printf("| keys | at | range | wrap | checksum at | checksum range | checksum wrap |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const char* members[] = {"store0", "store1", "store2"};
    int32_t m = 0;
    for (int32_t count : kKeyCounts)
        RunSize(global, count, members[m++]);
    std::printf("\n");
    RunBuild(global);
    RunLoad();
    return 0;
}
