/*
 * Turns debugger replies into plain structs and builds the bodies of breakpoint and watch
 * requests. The decoders that take a whole reply start a reader just past the 12-byte header and
 * read fields strictly in wire order, so a field that is not wanted must still be consumed or
 * everything after it shifts. Running out of bytes is tracked by the reader: loops stop on
 * Failed(), and those decoders check it before handing out a result. The builders write a count
 * followed by the entries and leave the header out.
 */
#include "tests/Files/Debug/DebugReplies.h"

#include "tools/bytecode/BytecodeAssembler.h"

#include <gtest/gtest.h>

namespace
{

// Section tags spell their names from the high byte down: 0x56 0x45 0x52 0x5F is 'VER_'.
constexpr uint32_t kTagVersion = 0x5645525Fu;
constexpr uint32_t kTagCode = 0x434F4445u;
constexpr uint32_t kTagObjects = 0x4F424A5Fu;
constexpr uint32_t kTagScripts = 0x53435254u;
constexpr uint32_t kEventTypes = 15;
// Stands in a script entry that has no code; no handle words follow it.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr size_t kReplyHeader = 12;
// Code word of a paused reply without a current state; no position follows it.
constexpr uint64_t kNoState = ~0ull;

// The kinds whose bodies ReadValue consumes, compared after the flag bits are cleared.
enum WireKind : uint32_t
{
    kWireReal = 0,
    kWireString = 1,
    kWireArray = 2,
    kWirePointer = 3,
    kWireObject = 6,
    kWireInt32 = 7,
    kWireInt64 = 10,
    kWireBool = 13,
};

// Consumes the tag word even when it does not match, so a section cannot be probed for and then
// tried again as another.
bool Section(DebugReader* reader, uint32_t tag, const char* name, std::string* error)
{
    if (reader->U32() == tag && !reader->Failed())
        return true;
    *error = std::string("no '") + name + "' section";
    return false;
}

void ReadObjects(DebugReader* reader, DebugGameData* data)
{
    const uint32_t count = reader->U32();
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i)
    {
        reader->Skip(6 * 4); // index, flags, sprite, mask, depth, parent
        const std::string name = reader->String();
        // Indexing creates the entry, so an object without events is still listed; a repeated name
        // appends to the same list.
        std::vector<DebugGameEvent>& events = data->objectEvents[name];
        // The event type is not on the wire: it is the position of the list, and an object sends
        // 15 lists, with a zero count for a type it lacks.
        for (uint32_t type = 0; type < kEventTypes && !reader->Failed(); ++type)
        {
            const uint32_t n = reader->U32();
            for (uint32_t e = 0; e < n && !reader->Failed(); ++e)
            {
                // Braced initializers run left to right, which keeps the number, code index and
                // handle reads in wire order; plain function arguments would not guarantee that.
                DebugGameEvent event{type, reader->U32(), reader->U32(), reader->U64(), ""};
                event.name = reader->String();
                events.push_back(event);
            }
        }
    }
}

void ReadScripts(DebugReader* reader, DebugGameData* data)
{
    const uint32_t count = reader->U32();
    for (uint32_t i = 0; i < count && !reader->Failed(); ++i)
    {
        uint64_t handle = 0;
        // Without code the name follows at once and the handle stays 0; with code, two 64-bit
        // words come before the name.
        if (reader->U32() != kNoCode)
        {
            handle = reader->U64();
            reader->U64(); // the handle plus the start position
        }
        data->scriptHandles[reader->String()] = handle;
    }
}

} // namespace

// Does not report a short read itself; the caller has to check Failed() before using the value.
DebugWireValue DebugReplies_ReadValue(DebugReader* reader)
{
    DebugWireValue value;
    value.kind = reader->U32();
    // Only the switch uses the masked kind, while value.kind keeps its flags: 0x10000007 is read
    // as an int32 but stored unchanged.
    switch (DebugReplies_Kind(value.kind))
    {
    case kWireReal:
    case kWireBool:
        value.number = reader->F64();
        break;
    case kWireString:
        value.text = reader->String();
        break;
    case kWireArray:
    case kWirePointer:
        value.handle = reader->U64();
        break;
    case kWireObject:
        value.handle = reader->U64();
        // Not kept, but it must be read so that the next value starts at the right place.
        reader->S32();
        break;
    case kWireInt32:
        value.number = reader->S32();
        break;
    case kWireInt64:
        // The signed cast comes first so that negatives survive; beyond 2^53 the double may round.
        value.number = static_cast<double>(static_cast<int64_t>(reader->U64()));
        break;
    // Other kinds are taken to have no body, so the reader stays right after the kind word.
    default:
        break;
    }
    return value;
}

// The first match wins, and an unknown object also gives 0.
uint64_t DebugGameData::EventHandle(const std::string& object, uint32_t type, uint32_t number) const
{
    const auto found = objectEvents.find(object);
    if (found == objectEvents.end())
        return 0;
    for (const DebugGameEvent& event : found->second)
        if (event.type == type && event.number == number)
            return event.handle;
    return 0;
}

std::optional<DebugGameData> DebugReplies_GameData(const DebugReply& reply, std::string* error)
{
    DebugReader reader(reply.bytes, kReplyHeader);
    DebugGameData data;
    if (reply.command != 2)
    {
        *error = "not a game-data reply";
        return std::nullopt;
    }
    if (!Section(&reader, kTagVersion, "VER_", error))
        return std::nullopt;
    reader.U32();
    data.system = reader.U32();
    if (!Section(&reader, kTagCode, "CODE", error))
        return std::nullopt;
    const uint32_t units = reader.U32();
    for (uint32_t i = 0; i < units && !reader.Failed(); ++i)
    {
        const uint32_t index = reader.U32();
        data.codeIndexes[reader.String()] = index;
    }
    if (!Section(&reader, kTagObjects, "OBJ_", error))
        return std::nullopt;
    ReadObjects(&reader, &data);
    if (!Section(&reader, kTagScripts, "SCRT", error))
        return std::nullopt;
    ReadScripts(&reader, &data);
    // A cut inside the script entries merely ends their loop, so it has to become an error here.
    if (reader.Failed())
    {
        *error = "the game data is cut short";
        return std::nullopt;
    }
    return data;
}

std::optional<DebugPausedHead> DebugReplies_StateHead(const DebugReply& reply)
{
    DebugReader reader(reply.bytes, kReplyHeader);
    DebugPausedHead head;
    head.paused = reader.U32() != 0;
    if (head.paused)
    {
        reader.U32(); // used bytes
        reader.U64(); // free bytes
        head.code = reader.U64();
        // With no current state, code keeps the all-ones value and position stays 0, so callers
        // must not take that code for a handle.
        if (head.code != kNoState)
            head.position = reader.U32();
    }
    if (reply.command != 11 || reader.Failed())
        return std::nullopt;
    return head;
}

std::optional<std::map<uint32_t, DebugWireValue>> DebugReplies_Watches(const DebugReply& reply)
{
    DebugReader reader(reply.bytes, kReplyHeader);
    std::map<uint32_t, DebugWireValue> values;
    const uint32_t count = reader.U32();
    for (uint32_t i = 0; i < count && !reader.Failed(); ++i)
    {
        const uint32_t tag = reader.U32();
        // A tag that occurs twice keeps its last value.
        values[tag] = DebugReplies_ReadValue(&reader);
    }
    if (reply.command != 10 || reader.Failed())
        return std::nullopt;
    return values;
}

// An entry without a condition takes 8 + 4 + 4 = 16 bytes, its condition length being 0; two of
// them make a body of 4 + 32 = 36 bytes.
std::vector<uint8_t> DebugReplies_BreakpointsBody(const std::vector<DebugBreakpoint>& breakpoints)
{
    DebugWriter writer;
    writer.U32(static_cast<uint32_t>(breakpoints.size()));
    for (const DebugBreakpoint& breakpoint : breakpoints)
    {
        writer.U64(breakpoint.address).U32(breakpoint.on ? 1 : 0);
        writer.U32(static_cast<uint32_t>(breakpoint.condition.size())).Bytes(breakpoint.condition);
    }
    return writer.Data();
}

std::vector<uint8_t> DebugReplies_WatchesBody(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& watches)
{
    DebugWriter writer;
    writer.U32(static_cast<uint32_t>(watches.size()));
    // No block length is written, so the receiver must find each block's end from the block's own
    // contents.
    for (const auto& [tag, block] : watches)
        writer.U32(tag).Bytes(block);
    return writer.Data();
}

std::vector<uint8_t> DebugReplies_Expression(const std::string& listing, bool condition)
{
    BytecodeUnit unit;
    std::string error;
    if (!Bytecode_Assemble(listing, &unit, &error))
    {
        // ADD_FAILURE does not stop the test, so the caller carries on with the empty block.
        ADD_FAILURE() << "the expression does not assemble: " << error;
        return {};
    }
    return DebugClient_ExpressionBlock("expression", unit, condition);
}
