// Reliable UDP: the console lines about discarded datagrams. A peer can send
// any number of them, so each kind of line goes out at most once a
// kRelyBadLineInterval of the layer's clock; the datagrams in between are
// counted, and the next line of the kind (at the next such datagram, or at
// the pump once the interval has passed) ends with the count of the
// datagrams it stands for.
#include "Files/Base/Console.h"
#include "Files/Networking/ReliableUdpState.h"

#include <cstdio>
#include <string>

namespace
{

constexpr int kRelyBadLineKinds = static_cast<int>(RelyBadLine::Count);

struct BadLineState
{
    bool written = false; // a line of this kind went out since the reset
    int64_t lastLine = 0; // when it did
    // Datagrams that no line stood for yet; the last one's sender.
    unsigned long long unreported = 0;
    std::string sender;
    int port = 0;
};

BadLineState s_lines[kRelyBadLineKinds];

// The line's text up to its line end, naming the sender.
void FormatLine(RelyBadLine kind, const BadLineState& line, char* text, size_t size)
{
    if (kind == RelyBadLine::Check)
        snprintf(text, size, "RELY: crc on incoming packet from %s:%d does not match, discarding!", line.sender.c_str(),
                 line.port);
    else
        snprintf(text, size, "RELY: malformed packet from %s:%d (unknown type).  discarding!", line.sender.c_str(),
                 line.port);
}

bool Due(const BadLineState& line, int64_t now)
{
    return !line.written || Rely_SecondsSince(line.lastLine, now) >= kRelyBadLineInterval;
}

// One datagram alone gets the plain line; more carry their count.
void WriteLine(RelyBadLine kind, BadLineState* line, int64_t now)
{
    char text[kConsoleBufferSize];
    FormatLine(kind, *line, text, sizeof(text));
    if (line->unreported > 1)
        g_pConsole->Output("%s (%llu bad datagrams since the last line)\n", text, line->unreported);
    else
        g_pConsole->Output("%s\n", text);
    line->written = true;
    line->lastLine = now;
    line->unreported = 0;
}

} // namespace

void Rely_NoteBadDatagram(RelyBadLine kind, const char* sender, int senderPort, int64_t now)
{
    BadLineState& line = s_lines[static_cast<int>(kind)];
    ++line.unreported;
    line.sender = sender != nullptr ? sender : "";
    line.port = senderPort;
    if (Due(line, now))
        WriteLine(kind, &line, now);
}

void Rely_FlushBadLines(int64_t now)
{
    for (int kind = 0; kind < kRelyBadLineKinds; ++kind)
        if (s_lines[kind].unreported > 0 && Due(s_lines[kind], now))
            WriteLine(static_cast<RelyBadLine>(kind), &s_lines[kind], now);
}

void Rely_ResetBadLines()
{
    for (BadLineState& line : s_lines)
        line = BadLineState{};
}
