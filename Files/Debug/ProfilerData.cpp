// The profiler's section of the debugger's status reply: the totals and the
// tree since the last reply, and the stream of per-frame records.
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Profiler.h"
#include "Files/Debug/ProfilerInternal.h"

#include <cstring>
#include <vector>

namespace
{

// Builds one reply section in memory and hands it to the buffer in a single block.
// Profiler_WriteData gathers totals, nodes and stream words in a Section, then empties the stream
// it sent and resets the profiler, so the next reply counts from zero.
constexpr double kMicrosPerMillisecond = 1000.0;
constexpr uint32_t kStreamFollows = 1;
constexpr uint32_t kNoStream = 0;

class Section
{
  public:
    void U32(uint32_t value)
    {
        // Low byte first on any host: 0x01020304 goes out as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(uint8_t(value >> shift));
    }
    void S32(int32_t value) { U32(uint32_t(value)); }
    void F32(double value)
    {
        const float single = float(value);
        uint32_t bits = 0;
        memcpy(&bits, &single, sizeof(bits));
        U32(bits);
    }
    void WriteTo(IBuffer* reply) const
    {
        if (!m_bytes.empty())
            reply->WriteBlock(m_bytes.data(), 1, int64_t(m_bytes.size()));
    }

  private:
    std::vector<uint8_t> m_bytes;
};

void WriteNodes(Section& out, const ProfilerState& p)
{
    const int32_t count = int32_t(p.nodes.size());
    out.S32(count);
    if (count <= 1)
        return;
    // Table order, root included, because firstChild and nextSibling are indexes into this same
    // sequence.
    for (const ProfilerNode& node : p.nodes)
    {
        out.U32(Profiler_WireId(node));
        out.U32(uint32_t(node.calls));
        // Calls and time are 64-bit in the node; the low 32 bits are sent.
        out.U32(uint32_t(node.total));
        out.S32(node.firstChild);
        out.S32(node.nextSibling);
    }
}

} // namespace

void Profiler_WriteData(IBuffer* reply)
{
    if (reply == nullptr)
        return;
    ProfilerState& p = Profiler_State();
    Section out;
    // In mid-frame or with no finished frame, a lone zero count is the whole section, and nothing
    // is reset, so the data waits for a later reply.
    if (p.frameActive || p.frameCount == 0)
    {
        out.S32(0);
        out.WriteTo(reply);
        return;
    }
    out.S32(p.frameCount);
    out.F32(double(p.frameTimeTotal) / kMicrosPerMillisecond);
    out.F32(double(p.stepTotal) / kMicrosPerMillisecond);
    out.F32(double(p.periodTotal) / kMicrosPerMillisecond);
    WriteNodes(out, p);
    if (p.streamMode)
    {
        out.U32(kStreamFollows);
        for (uint32_t word : p.stream)
            out.U32(word);
        p.stream.clear();
    }
    else
    {
        out.U32(kNoStream);
    }
    out.WriteTo(reply);
    Profiler_ResetNodes();
}
