// The debug companion reply (command 21) and two small reply helpers.
#include <cstdint>
#include <new>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/DebugCommands.h"
#include "Files/Debug/DebugGameData.h"
#include "Files/Debug/DebugGameDataInternal.h"
#include "Files/Debug/DebugWire.h"
#include "Files/Debug/Debugger.h"
#include "Files/Runner/GameDataFile.h"

namespace
{

// Byte blocks are filled up with zeros to a multiple of this.
constexpr int kByteBlockAlignment = 4;
// Indexes from this one up are never marked (and count as not sent before).
constexpr int32_t kMarkIndexLimit = 100000;
// The marks grow to the index plus this many.
constexpr int32_t kMarkGrowth = 64;

// One byte per index, nonzero once that index has been marked. It is empty at the start and grows
// on demand.
std::vector<uint8_t> s_SentMarks;

} // namespace

// The companion's bytes follow the length field directly, with no command word between them.
// Without a companion a single zero word stands in their place, so the request still gets a reply.
void Debug_SendZkDebug(zkSocket* connection, IBuffer* reply)
{
    if (reply == nullptr)
        return;
    reply->Seek(kBufferSeekStart, 0);
    DebugWire_U32(reply, kDebugPacketMagicWord);
    const int lengthAt = DebugWire_BeginCount(reply);
    const DebugCompanion& companion = GameData_DebugCompanion();
    if (companion.bytes != nullptr && companion.size > 0)
        DebugWire_Bytes(reply, companion.bytes, static_cast<int>(companion.size));
    else
        DebugWire_U32(reply, 0);
    // Taken before the length is filled in, so the length field and the console line show the same
    // number.
    const int size = reply->m_Position;
    DebugWire_EndCount(reply, lengthAt, static_cast<uint32_t>(size));
    g_pConsole->Output("Debug_SendZkDebug: packet size %d\n", size);
    Debugger_Send(connection, reply);
}

void Debug_WriteByteBlock(IBuffer* buffer, const uint8_t* bytes, int length)
{
    // A null pointer or a negative length becomes an empty block: a zero length and no bytes.
    if (bytes == nullptr || length < 0)
        length = 0;
    DebugWire_U32(buffer, static_cast<uint32_t>(length));
    if (length > 0)
        DebugWire_Bytes(buffer, bytes, length);
    // The length sent leaves the padding out, so a reader must round it up itself. For length 5
    // the remainder is 1 and the loop writes three zeros; for length 8 it is 0 and nothing is
    // added.
    for (int padding = length % kByteBlockAlignment; padding != 0 && padding < kByteBlockAlignment; ++padding)
        DebugWire_U8(buffer, 0);
}

// Returns 1 the first time an index is marked and 0 on every later call, until the marks are
// freed.
int Debug_MarkIndexSent(int32_t index)
{
    if (index < 0 || index >= kMarkIndexLimit)
        return 1;
    const auto at = static_cast<size_t>(index);
    if (at >= s_SentMarks.size())
    {
        try
        {
            // Index 10 on an empty vector grows it to 74 entries. New entries are 0 and marks
            // already set are kept.
            s_SentMarks.resize(at + kMarkGrowth, 0);
        }
        catch (const std::bad_alloc&)
        {
            // Without memory the index stays unmarked and counts as not sent, so the cost is a
            // repeat rather than a lost item.
            return 1;
        }
    }
    if (s_SentMarks[at] != 0)
        return 0;
    s_SentMarks[at] = 1;
    return 1;
}

void Debug_FreeSentMarks()
{
    // Swapping with an empty temporary gives the storage back, which clear() need not do. A later
    // mark simply grows the vector again.
    std::vector<uint8_t>().swap(s_SentMarks);
}
