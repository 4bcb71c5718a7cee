// The WebSocket client over plain TCP or TLS.
//
// After the TCP connect the socket makes a RawWebSocketClient, which runs the
// TLS handshake when the URL is secure, sends the upgrade request, waits for
// the "101" answer (checking Sec-WebSocket-Accept), and then sends and
// receives whole messages. The client reads and writes through a stream: the
// plain one straight on the TCP socket, or the TLS one, which runs OpenSSL
// over a pair of memory BIOs and moves the encrypted bytes itself.
#pragma once

#include "Files/Networking/Sockets/NetQueue.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class zkSocket;

struct WebSocketURL
{
    int32_t secure = 0; // 0 ws, 1 wss
    std::string host;
    uint16_t port = 0;
    std::string path; // with any query; "/" when the URL has none
};

// "Invalid WebSocket URL '<text>'".
class WebSocketURLError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// Step and stream connect results.
constexpr int kWebSocketStepUnderWay = 0;
constexpr int kWebSocketStepOpen = 1;
constexpr int kWebSocketStepFailed = 2;

class WebSocketClient
{
  public:
    virtual ~WebSocketClient() = default;
    virtual int Step() = 0;
    virtual int WaitForHandshake(int milliseconds) = 0;
    virtual bool SendMessage(const void* data, int length, bool text) = 0;
    // The message stays valid until the next call.
    virtual bool ReceiveMessage(const uint8_t** data, int* length, bool* text) = 0;
    virtual bool IsClosed() = 0;
};

class RawWebSocketClient : public WebSocketClient
{
  public:
    class Stream
    {
      public:
        virtual ~Stream() = default;
        virtual int Connect() = 0;
        virtual int Read(void* buffer, int size) = 0;
        virtual bool HasData() = 0;
        virtual int Write(const void* data, int length) = 0;
    };

    // Throws WebSocketURLError.
    static WebSocketURL ParseURL(const char* text, bool defaultSecure);

    RawWebSocketClient(const WebSocketURL& url, Stream* stream); // takes the stream
    ~RawWebSocketClient() override;

    int Step() override;
    int WaitForHandshake(int milliseconds) override;
    bool SendMessage(const void* data, int length, bool text) override;
    bool ReceiveMessage(const uint8_t** data, int* length, bool* text) override;
    bool IsClosed() override;

    // Fields, in the order of the record.
    int32_t m_secure = 0;
    std::string m_host;
    uint16_t m_port = 0;
    std::string m_path;
    Stream* m_pStream = nullptr; // owned
    bool m_streamReady = false;
    bool m_requestSent = false;
    bool m_open = false;
    bool m_closed = false;
    NetQueue m_received; // taken from the front frame by frame
    NetBlock m_message;  // the message being gathered; Size() is its length
    bool m_messageIsText = false;
    bool m_messageDelivered = false;
    NetQueue m_toSend; // at most kNetworkSendQueueLimit (or one larger message)
    // The Sec-WebSocket-Accept text the answer must carry.
    std::string m_expectedAccept;
    // A message in pieces has begun and its final frame has not come yet.
    bool m_inMessage = false;
    // Text messages must be UTF-8. A framed connection carries the engine's
    // binary packet header inside its text messages too, so its socket
    // clears this.
    bool m_textMustBeUtf8 = true;
    // Why the client stopped, once it has: why its upgrade was refused, or
    // how its connection ended (the closing handshake, the server gone, a
    // frame that broke the protocol). Its socket logs it.
    std::string m_stopReason;
    // Bytes ReceiveMessage may still read from the stream; the socket sets
    // it for each update (kNetworkReadBytesPerUpdate), and the bytes beyond
    // it wait for the next one.
    int64_t m_readBudget = INT64_MAX;
    // The bytes waiting to be sent would have passed their limit: the stream
    // takes nothing, the client is closed and its socket closes it.
    bool m_sendOverflow = false;
    // Bytes read from the stream so far, and of those the bytes of the
    // control frames parsed (pings, pongs, which are no part of a message).
    int64_t m_bytesRead = 0;
    int64_t m_controlBytesRead = 0;

    // Bytes held between receives: a frame not whole yet, a message in
    // pieces.
    int64_t KeptBytes() const;
    // Once a message is whole and has been handed on: the bytes in hand and
    // the message give back memory above `working` bytes
    // (kNetworkWorkingBytes) when they hold no more than that, the message
    // only when no other is being gathered. The bytes given back.
    int64_t GiveBack(int64_t working);
    int64_t MessageBytesRead() const { return m_bytesRead - m_controlBytesRead; }
};

class RawWebSocketClientPlaintextStream : public RawWebSocketClient::Stream
{
  public:
    explicit RawWebSocketClientPlaintextStream(zkSocket* socket);
    int Connect() override;
    int Read(void* buffer, int size) override;
    bool HasData() override;
    int Write(const void* data, int length) override;

    zkSocket* m_pSocket; // not owned
};

// Logs "Socket(%d): WebSocket upgrade refused: <reason>." when the socket's
// client said why its upgrade failed.
void WebSocketClient_LogRefusal(const zkSocket* socket);

// The TLS stream (Files/Networking/WebSocketSSLStream.cpp) keeps OpenSSL out
// of this header.
RawWebSocketClient::Stream* Network_CreateSSLStream(zkSocket* socket, const char* host);

// interface settled
