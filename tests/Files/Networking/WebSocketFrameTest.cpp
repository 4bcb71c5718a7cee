// WebSocket base framing: writer forms, header reader, unmasking, accept key
// and the random masking keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files/Networking/Network.h"
#include "Files/Networking/WebSocketFrame.h"

namespace
{
// These cases hold the frame writer and the header reader against byte sequences worked out by
// hand, and then against each other. WriteFrame asks for the size with a null output first and
// writes into a vector of exactly that size, so the size reported and the size written must agree.
// The largest message is a setting that outlives a case, so the cases that read headers run on a
// fixture that saves it and puts it back.
std::vector<uint8_t> WriteFrame(int length, bool masked, bool text)
{
    const std::vector<uint8_t> payload(static_cast<size_t>(length), 0x5A);
    int size = 0;
    // With no output the writer returns false but leaves the size needed in size, which the
    // allocation below depends on. Even an empty payload needs a 2-byte header, so false is right
    // for length 0 too.
    EXPECT_FALSE(Network_WriteWebSocketFrame(nullptr, &size, payload.data(), length, masked, text));
    std::vector<uint8_t> out(static_cast<size_t>(size));
    EXPECT_TRUE(Network_WriteWebSocketFrame(out.data(), &size, payload.data(), length, masked, text));
    EXPECT_EQ(size, static_cast<int>(out.size()));
    return out;
}

// Restores the largest message after a test lowers it.
class WebSocketFrameLimit : public ::testing::Test
{
  protected:
    // Saves the value in force and not the default, so a limit set before the case survives it.
    void SetUp() override { m_saved = Network_MaxMessage(); }
    void TearDown() override { Network_SetMaxMessage(m_saved); }
    int32_t m_saved = kNetworkDefaultMaxMessage;
};
} // namespace

TEST(WebSocketFrame, AcceptKeyOfTheProtocolsSampleHandshake)
{
    const char key[] = "dGhlIHNhbXBsZSBub25jZQ==";
    char accept[kWebSocketAcceptKeySize] = {};
    // The length leaves out the terminator: 24 characters of key go in, and the 28 characters that
    // come out are compared as a terminated string.
    WebSocket_AcceptKey(key, static_cast<int>(std::strlen(key)), accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketFrame, LengthFormsFollowThePayloadSize)
{
    struct Case
    {
        int length;
        uint8_t byte1;
        int header;
        std::vector<uint8_t> extended;
    };
    // The lengths sit on both sides of each switch of form: 125 is the last held in the byte
    // itself, 126 and 65535 are the ends of the 16-bit form, 65536 is the first in 64 bits.
    // Extended lengths are big-endian, so 126 is 00 7E.
    const Case cases[] = {
        {0, 0, 2, {}},
        {125, 125, 2, {}},
        {126, 126, 4, {0x00, 0x7E}},
        {65535, 126, 4, {0xFF, 0xFF}},
        {65536, 127, 10, {0, 0, 0, 0, 0x00, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        const std::vector<uint8_t> frame = WriteFrame(c.length, false, false);
        // Stops the case on a wrong size, because the slices below step c.header bytes into the
        // frame and would leave a shorter one.
        ASSERT_EQ(frame.size(), static_cast<size_t>(c.header + c.length));
        // 0x82 is the final bit 0x80 with opcode 2, binary; a text frame would give 0x81.
        EXPECT_EQ(frame[0], 0x82);
        EXPECT_EQ(frame[1], c.byte1);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 2, frame.begin() + c.header), c.extended);
        EXPECT_TRUE(std::all_of(frame.begin() + c.header, frame.end(), [](uint8_t b) { return b == 0x5A; }));
    }
}

TEST(WebSocketFrame, TooSmallOutputOnlyReportsTheSizeNeeded)
{
    const char text[] = "hello";
    uint8_t out[16];
    // 0xEE is neither a first header byte of these frames nor a letter of the payload, so a write
    // before the refusal shows in out[0].
    std::memset(out, 0xEE, sizeof(out));
    // The room stated in size counts, not the 16 bytes out really has. The frame needs 2 + 5 = 7
    // bytes unmasked, or 2 + 4 + 5 = 11 with the key.
    int size = 6;
    EXPECT_FALSE(Network_WriteWebSocketFrame(out, &size, text, 5, false, true));
    EXPECT_EQ(size, 7);
    EXPECT_EQ(out[0], 0xEE) << "nothing written";
    size = 10;
    EXPECT_FALSE(Network_WriteWebSocketFrame(out, &size, text, 5, true, true));
    EXPECT_EQ(size, 11) << "a masked frame needs the key";
    size = 5;
    EXPECT_FALSE(Network_WriteWebSocketFrame(out, &size, text, -1, false, true));
    EXPECT_EQ(out[0], 0xEE);
    // A length whose frame would not fit an int: no size to grow to.
    size = 16;
    // Even the 10-byte header of the 64-bit form takes this length past INT32_MAX. The refusal
    // must come before the payload is read, as text holds only 6 bytes.
    EXPECT_FALSE(Network_WriteWebSocketFrame(out, &size, text, INT32_MAX - 4, false, true));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out[0], 0xEE);
}

TEST(WebSocketFrame, MaskedFrameCarriesAKeyThatUnmasksThePayload)
{
    const char text[] = "hello";
    uint8_t out[16];
    int size = sizeof(out);
    ASSERT_TRUE(Network_WriteWebSocketFrame(out, &size, text, 5, true, true));
    ASSERT_EQ(size, 11);
    EXPECT_EQ(out[0], 0x81);
    EXPECT_EQ(out[1], 0x80 | 5);
    // A length of 5 fits the 2-byte header, so the key is at offset 2 and the payload at 6;
    // unmasking works in place.
    WebSocket_Unmask(out + 6, 5, out + 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 6), 5), "hello");
}

// Unmasking XORs byte i with key byte i mod 4, whatever the length (the
// lengths around whole words and the bytes after them) and wherever the
// payload starts.
TEST(WebSocketFrame, UnmaskXorsEachByteWithItsKeyByte)
{
    // Four different key bytes, so a wrong index gives a wrong result.
    const uint8_t key[4] = {0x12, 0xA4, 0x5C, 0xF0};
    for (size_t start : {0, 1, 3})
        for (size_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 64, 1001})
        {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(length));
            // The bytes before start must stay as they were, and the key index counts from the
            // payload: with start 3, byte 4 is payload byte 1 and is XORed with 0xA4.
            std::vector<uint8_t> bytes(start + length);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i * 37 + 5);
            const std::vector<uint8_t> plain = bytes;
            WebSocket_Unmask(bytes.data() + start, length, key);
            for (size_t i = 0; i < bytes.size(); ++i)
                ASSERT_EQ(bytes[i], i < start ? plain[i] : static_cast<uint8_t>(plain[i] ^ key[(i - start) % 4]))
                    << "byte " << i;
        }
}

TEST(WebSocketFrame, MaskingKeysDoNotRepeat)
{
    // Keys from the system's random source: a run of frames written at once
    // (when a clock-based key would repeat) gives distinct keys.
    std::set<uint32_t> keys;
    for (int i = 0; i < 64; ++i)
    {
        // Room for 2 header bytes, 4 key bytes and 1 payload byte, 7 in all.
        uint8_t out[8];
        int size = sizeof(out);
        ASSERT_TRUE(Network_WriteWebSocketFrame(out, &size, "a", 1, true, false));
        uint32_t key = 0;
        std::memcpy(&key, out + 2, 4);
        keys.insert(key);
    }
    // 60 of 64 leaves room for a chance repeat among 32-bit keys.
    EXPECT_GE(keys.size(), 60u);
}

TEST(WebSocketFrame, ControlFramesUseTheirOpcode)
{
    // Status 1000 in big-endian. The first bytes expected below are the final bit with opcode 8
    // (0x88) and opcode 10 (0x8A).
    const uint8_t status[] = {0x03, 0xE8};
    uint8_t out[8];
    int size = sizeof(out);
    ASSERT_TRUE(WebSocket_WriteFrame(out, &size, kWebSocketOpClose, status, 2, false));
    EXPECT_EQ(size, 4);
    EXPECT_EQ(out[0], 0x88);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0x03);
    EXPECT_EQ(out[3], 0xE8);
    size = sizeof(out);
    ASSERT_TRUE(WebSocket_WriteFrame(out, &size, kWebSocketOpPong, nullptr, 0, false));
    EXPECT_EQ(size, 2);
    EXPECT_EQ(out[0], 0x8A);
    EXPECT_EQ(out[1], 0);
}

TEST_F(WebSocketFrameLimit, HeaderReaderTable)
{
    // The limit is inclusive: the row with 0x03E8 (1000) passes and the one with 0x03E9 (1001) is
    // too large.
    Network_SetMaxMessage(1000);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        int headerLength;
        uint64_t payloadLength;
        bool masked;
        int opcode;
        bool final;
    };
    // Fields after the result count only in rows that end in kWebSocketHeaderOk. Two rows guard
    // against narrowing: 2^32 would be 0 if cut to 32 bits, and 2^63 + 1 would be negative if read
    // as signed, so both could slip under the limit.
    const Case cases[] = {
        {"empty", {}, kWebSocketHeaderIncomplete, 0, 0, false, 0, false},
        {"one byte", {0x81}, kWebSocketHeaderIncomplete, 0, 0, false, 0, false},
        {"7-bit", {0x81, 0x05}, kWebSocketHeaderOk, 2, 5, false, 1, true},
        {"not final continuation", {0x00, 0x03}, kWebSocketHeaderOk, 2, 3, false, 0, false},
        {"16-bit cut", {0x82, 0x7E, 0x01}, kWebSocketHeaderIncomplete, 0, 0, false, 0, false},
        {"16-bit", {0x82, 0x7E, 0x01, 0x00}, kWebSocketHeaderOk, 4, 256, false, 2, true},
        {"64-bit cut", {0x82, 0x7F, 0, 0, 0, 0, 0, 0, 0x03}, kWebSocketHeaderIncomplete, 0, 0, false, 0, false},
        {"64-bit", {0x82, 0x7F, 0, 0, 0, 0, 0, 0, 0x03, 0xE8}, kWebSocketHeaderOk, 10, 1000, false, 2, true},
        {"masked key cut", {0x81, 0x85, 1, 2, 3}, kWebSocketHeaderIncomplete, 0, 0, true, 0, false},
        {"masked", {0x81, 0x85, 1, 2, 3, 4}, kWebSocketHeaderOk, 6, 5, true, 1, true},
        {"ping", {0x89, 0x00}, kWebSocketHeaderOk, 2, 0, false, 9, true},
        {"16-bit too large", {0x82, 0x7E, 0x03, 0xE9}, kWebSocketHeaderTooLarge, 0, 0, false, 0, false},
        {"64-bit too large", {0x82, 0x7F, 0, 0, 0, 1, 0, 0, 0, 0}, kWebSocketHeaderTooLarge, 0, 0, false, 0, false},
        {"64-bit top bit",
         {0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4},
         kWebSocketHeaderTooLarge,
         0,
         0,
         false,
         0,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The bytes sit at the end of a vector of exactly their size, so a
        // read past them shows under the address sanitizer.
        std::vector<uint8_t> bytes(c.bytes);
        WebSocketFrameHeader header{};
        EXPECT_EQ(WebSocket_ReadFrameHeader(bytes.data(), static_cast<int64_t>(bytes.size()), &header), c.result);
        if (c.result != kWebSocketHeaderOk)
            continue;
        EXPECT_EQ(header.headerLength, c.headerLength);
        EXPECT_EQ(header.payloadLength, c.payloadLength);
        EXPECT_EQ(header.masked, c.masked);
        EXPECT_EQ(header.opcode, c.opcode);
        EXPECT_EQ(header.final, c.final);
        if (c.masked)
        {
            EXPECT_EQ(std::vector<uint8_t>(header.key, header.key + 4), std::vector<uint8_t>({1, 2, 3, 4}));
        }
    }
}

TEST_F(WebSocketFrameLimit, WrittenFramesReadBack)
{
    for (int length : {0, 125, 126, 65535, 65536, 70000})
    {
        SCOPED_TRACE(length);
        for (bool masked : {false, true})
        {
            const std::vector<uint8_t> frame = WriteFrame(length, masked, true);
            WebSocketFrameHeader header{};
            ASSERT_EQ(WebSocket_ReadFrameHeader(frame.data(), static_cast<int64_t>(frame.size()), &header),
                      kWebSocketHeaderOk);
            EXPECT_EQ(header.opcode, kWebSocketOpText);
            EXPECT_TRUE(header.final);
            EXPECT_EQ(header.masked, masked);
            EXPECT_EQ(header.payloadLength, static_cast<uint64_t>(length));
            // Header and payload make up the whole frame; a masked one of 65536 bytes has a header
            // of 2 + 8 + 4 = 14.
            EXPECT_EQ(static_cast<size_t>(header.headerLength) + static_cast<size_t>(length), frame.size());
        }
    }
}

TEST(WebSocketFrame, RandomBytesFillTheWholeRequest)
{
    // Two large draws differ and neither keeps the zeros it started with.
    std::vector<uint8_t> a(4096, 0), b(4096, 0);
    WebSocket_RandomBytes(a.data(), static_cast<int>(a.size()));
    WebSocket_RandomBytes(b.data(), static_cast<int>(b.size()));
    EXPECT_NE(a, b);
    // About 4096 / 256 = 16 zeros are expected by chance. A fill that stopped at byte 4000 would
    // leave 96 in the tail, far above the 10 allowed below.
    EXPECT_LT(std::count(a.begin(), a.end(), 0), 100);
    EXPECT_LT(std::count(a.begin() + 4000, a.end(), 0), 10) << "the tail is filled too";
}
