// The debug companion "<name>.zkdebug" of assembled byte code: the source
// texts (SCPT) and the line tables (DBGI) by code id.
#include "tools/gamedata/GameDataEncode.h"

#include <fstream>

namespace
{

// Builds a container in memory and writes it to a path derived from the data file's. Lengths and
// offsets are first written as zero and patched with SetU32 once the bytes they describe exist;
// their positions are kept as indexes, which stay valid when the vector grows. AppendTable does
// this for both tables, which walk the same unit list in the same order, so a slot number means
// the same unit in each.
constexpr uint32_t kWordSize = 4;
constexpr uint32_t kContainerHead = 8;
constexpr const char* kCompanionExtension = ".zkdebug";

// Least significant byte first, whatever the host's byte order: 0x0102 gives 02 01 00 00.
void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (uint32_t i = 0; i < kWordSize; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites in place and never grows the vector, so the four bytes at `at` must already exist.
void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (uint32_t i = 0; i < kWordSize; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PadToWord(std::vector<uint8_t>& bytes)
{
    while (bytes.size() % kWordSize != 0)
        bytes.push_back(0);
}

// Character offset of the first character of a 1-based line; past the last
// line, the text's end.
uint32_t LineStart(const std::string& text, int32_t line)
{
    size_t at = 0;
    for (int32_t n = 1; n < line && at < text.size(); ++n)
    {
        const size_t newline = text.find('\n', at);
        at = newline == std::string::npos ? text.size() : newline + 1;
    }
    return static_cast<uint32_t>(at);
}

// One chunk {count, offsets, bodies}: `body` appends unit u's body (or
// nothing, leaving offset 0).
template <typename Body> void AppendTable(std::vector<uint8_t>& file, const char* tag, size_t count, Body body)
{
    file.insert(file.end(), tag, tag + 4);
    const size_t lengthAt = file.size();
    PutU32(file, 0);
    PutU32(file, static_cast<uint32_t>(count));
    const size_t offsetsAt = file.size();
    for (size_t u = 0; u < count; ++u)
        PutU32(file, 0);
    for (size_t u = 0; u < count; ++u)
    {
        // Taken before the body is appended, and counted from the start of the file, not of the
        // chunk.
        const auto start = static_cast<uint32_t>(file.size());
        if (body(u, file))
            SetU32(file, offsetsAt + u * kWordSize, start);
        PadToWord(file);
    }
    // Leaves out the tag and the length word but includes padding. With the tag at 8 and one
    // 3-byte body, the file ends at 28, so the length is 28 - 12 - 4 = 12.
    SetU32(file, lengthAt, static_cast<uint32_t>(file.size() - lengthAt - kWordSize));
}

} // namespace

std::vector<uint8_t> CGameDataWriter::BuildDebugCompanion() const
{
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    const std::vector<GameDataByteCodeUnit>& units = m_byteCodeUnits;
    AppendTable(file, "SCPT", units.size(),
                [&](size_t u, std::vector<uint8_t>& out)
                {
                    if (!units[u].source)
                        return false;
                    out.insert(out.end(), units[u].source->begin(), units[u].source->end());
                    // The closing zero also gives an empty source a body, so it differs from a
                    // missing one.
                    out.push_back(0);
                    return true;
                });
    AppendTable(file, "DBGI", units.size(),
                [&](size_t u, std::vector<uint8_t>& out)
                {
                    const std::vector<BytecodeLine>& lines = units[u].unit.lines;
                    if (lines.empty())
                        return false;
                    // Counts words, not lines: 3 lines store 6.
                    PutU32(out, static_cast<uint32_t>(lines.size() * 2));
                    for (const BytecodeLine& line : lines)
                    {
                        PutU32(out, static_cast<uint32_t>(line.position));
                        PutU32(out, units[u].source ? LineStart(*units[u].source, line.line) : 0);
                    }
                    return true;
                });
    SetU32(file, kWordSize, static_cast<uint32_t>(file.size() - kContainerHead));
    return file;
}

std::string CGameDataWriter::WriteDebugCompanion(const std::string& dataPath) const
{
    const size_t slash = dataPath.find_last_of('/');
    const size_t dot = dataPath.find_last_of('.');
    // A dot counts only after the last slash: out/v1.2/game has no extension and becomes
    // out/v1.2/game.zkdebug.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string path = (hasExtension ? dataPath.substr(0, dot) : dataPath) + kCompanionExtension;
    const std::vector<uint8_t> bytes = BuildDebugCompanion();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the check below also catches a write that fails this late.
    out.close();
    if (!out)
        throw GameDataWriterError("cannot write the debug companion to \"" + path + "\"");
    return path;
}
