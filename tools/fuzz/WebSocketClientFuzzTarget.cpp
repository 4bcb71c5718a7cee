// Fuzz target of the WebSocket client's frame parser: an open client whose
// stream hands it the input as the server's bytes, in reads of a size the
// first byte chooses, with every message it yields read to its end. The
// first byte's bit 4 makes the stream take nothing the client writes (a
// server that stops reading), so the pongs and close answers stay queued.
// Built with libFuzzer by scripts/fuzz, and as a plain program (with
// GameDataFuzzReplay.cpp) that replays the seed corpus in the tests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/WebSocketClient.h"

namespace
{
constexpr int32_t kFuzzMaxMessage = 64 * 1024;
constexpr uint8_t kSliceChoices = 16;
constexpr uint8_t kWritesRefused = 0x10;
volatile uint32_t g_sink = 0;

// The server's side: the input's bytes, `slice` at most a read, each read
// copied into a block of exactly its size first so that a read past it is
// a sanitizer report.
class InputStream : public RawWebSocketClient::Stream
{
  public:
    InputStream(const uint8_t* data, size_t size, size_t slice, bool refuseWrites)
        : m_bytes(data, data + size), m_slice(slice), m_refuseWrites(refuseWrites)
    {
    }

    int Connect() override { return kWebSocketStepOpen; }

    int Read(void* buffer, int size) override
    {
        if (size <= 0 || m_at >= m_bytes.size())
            return 0;
        const size_t count = std::min({m_slice, m_bytes.size() - m_at, static_cast<size_t>(size)});
        const std::vector<uint8_t> read(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at),
                                        m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at + count));
        std::memcpy(buffer, read.data(), count);
        m_at += count;
        return static_cast<int>(count);
    }

    bool HasData() override { return m_at < m_bytes.size(); }

    int Write(const void* data, int length) override
    {
        if (m_refuseWrites || length <= 0)
            return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        g_sink = g_sink + bytes[0] + bytes[length - 1];
        return length;
    }

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
    size_t m_slice;
    bool m_refuseWrites;
};

uint32_t ReadAll(const uint8_t* message, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum += message[i];
    return sum;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Network_SetMaxMessage(kFuzzMaxMessage);
    const uint8_t control = data[0];
    const size_t slice = control % kSliceChoices == 0 ? size : control % kSliceChoices;
    WebSocketURL url;
    url.host = "127.0.0.1";
    url.port = 80;
    url.path = "/";
    RawWebSocketClient client(url, new InputStream(data + 1, size - 1, slice, (control & kWritesRefused) != 0));
    client.m_streamReady = true;
    client.m_requestSent = true;
    client.m_open = true;
    const uint8_t* message = nullptr;
    int length = 0;
    bool text = false;
    // Each message takes at least one byte of the input, so this ends.
    while (client.ReceiveMessage(&message, &length, &text))
        g_sink = g_sink + ReadAll(message, length) + (text ? 1 : 0);
    client.SendMessage("end", 3, true);
    g_sink = g_sink + (client.IsClosed() ? 1 : 0);
    return 0;
}
