// The hex dump of the network trace.
#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"

#include <cstdio>

namespace
{

// Prints a block of bytes as lines of offset, hex values and characters, each line put together on
// the stack and given to the console in one call.
constexpr int kTraceBytesPerLine = 16;
// "%08x :: ", " %02x" and " %c" for each byte, a tab, the line end, the
// terminator; with room to spare.
constexpr int kTraceLineSize = 16 + kTraceBytesPerLine * 6 + 8;

// Compares plain ASCII ranges, so spaces and punctuation show as dots too.
char Printable(uint8_t byte)
{
    const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
    const bool digit = byte >= '0' && byte <= '9';
    return letter || digit ? static_cast<char>(byte) : '.';
}

void TraceLine(tagIConsole* console, int offset, const uint8_t* data, int count)
{
    char line[kTraceLineSize];
    int at = snprintf(line, sizeof(line), "%08x :: ", static_cast<unsigned>(offset));
    // `at` is the end of the text so far. A full line takes 12 + 48 + 1 + 32 + 1 characters and
    // the terminator, 95 of the 120 bytes.
    for (int i = 0; i < count; ++i)
        at += snprintf(line + at, sizeof(line) - at, " %02x", data[i]);
    at += snprintf(line + at, sizeof(line) - at, "\t");
    for (int i = 0; i < count; ++i)
        at += snprintf(line + at, sizeof(line) - at, " %c", Printable(data[i]));
    snprintf(line + at, sizeof(line) - at, "\n");
    console->Output("%s", line);
}

} // namespace

void Network_TraceBytes(tagIConsole* console, const uint8_t* data, int length)
{
    if (console == nullptr || data == nullptr)
        return;
    // 20 bytes give a line of 16 and one of 4 at offset 00000010; a length of 0 or less prints
    // nothing.
    for (int offset = 0; offset < length; offset += kTraceBytesPerLine)
    {
        const int left = length - offset;
        TraceLine(console, offset, data + offset, left < kTraceBytesPerLine ? left : kTraceBytesPerLine);
    }
}
