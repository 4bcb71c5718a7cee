// The WebSocket client's TLS stream and the TLS client context every TLS
// stream of the process shares.
//
// The context is made on first use with the system's default trust store
// (SSL_CERT_FILE and SSL_CERT_DIR are read through it) and freed when the
// last TLS stream goes. Peer verification with the host check is always on:
// a name is checked against the certificate's names, an IPv4 literal against
// its IP addresses (and sent without name indication).
#pragma once

#include "Files/Networking/WebSocketClient.h"

#include <cstdint>
#include <string>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

// A new TLS client context with the default trust store, or null (OpenSSL's
// error queue tells why).
ssl_ctx_st* Network_CreateSSLContext();

// The maker of the shared context; tests put one in that fails to see the
// failure handled. Null puts Network_CreateSSLContext back. A stream whose
// context cannot be made logs "Unable to create SSL_CTX." with OpenSSL's
// error lines, and its connect fails.
using SSLContextMaker = ssl_ctx_st* (*)();
void Network_SetSSLContextMaker(SSLContextMaker maker);

// Streams now using the shared context (0 when it is freed).
int Network_SSLContextUsers();

class RawWebSocketClientSSLStream : public RawWebSocketClient::Stream
{
  public:
    RawWebSocketClientSSLStream(zkSocket* socket, const char* host);
    ~RawWebSocketClientSSLStream() override;

    int Connect() override;
    int Read(void* buffer, int size) override;
    bool HasData() override;
    int Write(const void* data, int length) override;

    zkSocket* m_pSocket; // not owned
    std::string m_host;
    ssl_st* m_ssl = nullptr;
    bio_st* m_tlsSide = nullptr; // owned by m_ssl once attached
    bio_st* m_networkSide = nullptr;
    std::vector<uint8_t> m_incoming; // 64 KB staging, m_incomingUsed of it in use
    int32_t m_incomingUsed = 0;
    std::vector<uint8_t> m_outgoing; // 64 KB staging, m_outgoingUsed of it in use
    int32_t m_outgoingUsed = 0;
    int64_t m_handshakeStart = 0;
    bool m_hasContext = false; // holds a use of the shared context
    bool m_started = false;    // the first Connect has set the connection up

  private:
    int SetUp();
    void MoveIn();
    void MoveOut();
};
