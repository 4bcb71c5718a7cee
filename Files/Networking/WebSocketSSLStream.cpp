// The WebSocket client's TLS stream: OpenSSL over a pair of memory BIOs, with
// the encrypted bytes moved between the BIO pair and the TCP socket here.
//
// No C++ exception may cross an OpenSSL frame: the only callback handed to
// OpenSSL (the error printer) catches everything.
#include "Files/Networking/WebSocketSSLStream.h"

#include "Files/Base/Console.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/Sockets/zkSocket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <mutex>

namespace
{
// Runs TLS for the client without letting OpenSSL touch the socket: plain bytes pass through
// SSL_read and SSL_write, while MoveIn and MoveOut carry the encrypted ones between the BIO pair
// and the socket through two staging buffers. Connect is called repeatedly: the first call sets
// everything up, later ones advance the handshake until it opens or fails. The streams share one
// counted SSL_CTX, made for the first user and freed with the last.
constexpr int kSSLBufferSize = 64 * 1024;
constexpr int kSSLPeekSize = 4;

// `lock` guards the changes to the other fields. Whenever it is free, `context` is non-null
// exactly while `users` is above 0; `maker` outlasts the contexts it makes.
struct SharedContext
{
    std::mutex lock;
    SSL_CTX* context = nullptr;
    int users = 0;
    SSLContextMaker maker = nullptr;
};

SharedContext& Shared()
{
    static SharedContext shared;
    return shared;
}

int PrintSSLErrorLine(const char* text, size_t length, void*) noexcept
{
    try
    {
        std::string line(text, length);
        // OpenSSL ends its lines with a newline and the format below adds one, so the original is
        // cut to avoid blank lines.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        g_pConsole->Output("%s\n", line.c_str());
    }
    catch (...)
    {
    }
    // A positive result tells OpenSSL to go on to the next queued error; zero or less would stop
    // the printing.
    return 1;
}

void PrintSSLErrors()
{
    ERR_print_errors_cb(PrintSSLErrorLine, nullptr);
}

SSL_CTX* AcquireContext()
{
    SharedContext& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    // On failure `users` is not raised and `context` stays null, so the next stream tries to
    // create it again.
    if (shared.context == nullptr)
    {
        shared.context = shared.maker != nullptr ? shared.maker() : Network_CreateSSLContext();
        if (shared.context == nullptr)
        {
            g_pConsole->Output("Unable to create SSL_CTX.\n");
            PrintSSLErrors();
            return nullptr;
        }
    }
    ++shared.users;
    return shared.context;
}

void ReleaseContext()
{
    SharedContext& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    // Must be called once for each successful AcquireContext and not after a failed one, or the
    // count would free a context still in use.
    if (--shared.users == 0)
    {
        SSL_CTX_free(shared.context);
        shared.context = nullptr;
    }
}

bool IsIPv4Literal(const char* host)
{
    in_addr address{};
    return inet_pton(AF_INET, host, &address) == 1;
}

// The host check of the peer's certificate, and the name indication for a
// name (an IPv4 literal is checked against the certificate's IP addresses).
const char* SetPeerCheck(SSL* ssl, const char* host)
{
    // For a client this makes a failed certificate check end the handshake; without a callback
    // OpenSSL's own verdict stands. The function returns null on success, else a log format that
    // takes the socket's row.
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    // An address returns before the name indication is set, because that extension carries only
    // DNS names.
    if (IsIPv4Literal(host))
        return X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1
                   ? nullptr
                   : "Socket(%d): Unable to set X509 host for cerificate verification.\n";
    if (SSL_set_tlsext_host_name(ssl, host) != 1)
        return "Socket(%d): Unable to set SSL connection hostname.\n";
    // Refuses certificate names with a wildcard inside a label, such as www*.example.com, while
    // *.example.com still matches.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, host, 0) != 1)
        return "Socket(%d): Unable to set X509 host for cerificate verification.\n";
    return nullptr;
}

// Keeps the unconsumed bytes at the front, where the next move starts. With 10 used and 4
// consumed, 6 bytes shift down; the ranges may overlap, hence memmove. The vector's size does not
// change.
void DropFront(std::vector<uint8_t>& bytes, int32_t* used, int count)
{
    *used -= count;
    if (*used > 0)
        std::memmove(bytes.data(), bytes.data() + count, static_cast<size_t>(*used));
}
} // namespace

SSL_CTX* Network_CreateSSLContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context != nullptr && SSL_CTX_set_default_verify_paths(context) == 1)
        return context;
    // Also reached with a null context, which SSL_CTX_free accepts.
    SSL_CTX_free(context);
    return nullptr;
}

void Network_SetSSLContextMaker(SSLContextMaker maker)
{
    SharedContext& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    // Takes effect when the next context is created; one already shared stays in use until its
    // last user leaves.
    shared.maker = maker;
}

int Network_SSLContextUsers()
{
    SharedContext& shared = Shared();
    std::lock_guard<std::mutex> hold(shared.lock);
    return shared.users;
}

RawWebSocketClient::Stream* Network_CreateSSLStream(zkSocket* socket, const char* host)
{
    return new RawWebSocketClientSSLStream(socket, host);
}

RawWebSocketClientSSLStream::RawWebSocketClientSSLStream(zkSocket* socket, const char* host)
    : m_pSocket(socket), m_host(host != nullptr ? host : "")
{
    // A constructor has no result to return, so a failure is only remembered here and reported by
    // Connect.
    m_hasContext = AcquireContext() != nullptr;
}

RawWebSocketClientSSLStream::~RawWebSocketClientSSLStream()
{
    SSL_free(m_ssl); // frees the TLS side of the pair with it
    // The TLS object owns only its own half of the pair, so this half is freed separately. Both
    // calls accept null, which covers a stream that was never set up.
    BIO_free(m_networkSide);
    if (m_hasContext)
        ReleaseContext();
}

// The TLS object, its checks and the BIO pair; 0 when set up, else 2 with
// the step's line logged.
int RawWebSocketClientSSLStream::SetUp()
{
    m_handshakeStart = Network_Now();
    // Read without the lock: this stream is counted in `users`, so the pointer can neither change
    // nor be freed before its destructor.
    m_ssl = SSL_new(Shared().context);
    const char* failure = m_ssl == nullptr ? "Socket(%d): Unable to create SSL instance.\n" : nullptr;
    if (failure == nullptr)
        failure = SetPeerCheck(m_ssl, m_host.c_str());
    // The last step that can fail, so the failure path has only the TLS object to free.
    if (failure == nullptr && BIO_new_bio_pair(&m_tlsSide, kSSLBufferSize, &m_networkSide, kSSLBufferSize) != 1)
        failure = "Socket(%d): Unable to create BIO pair for SSL connection.\n";
    if (failure != nullptr)
    {
        g_pConsole->Output(failure, m_pSocket->m_row);
        SSL_free(m_ssl);
        m_ssl = nullptr;
        return kWebSocketStepFailed;
    }
    // One BIO serves for both reading and writing, and the TLS object takes ownership of it.
    SSL_set_bio(m_ssl, m_tlsSide, m_tlsSide);
    // SSL_write may now accept only part of the data, and a retry may pass the same bytes from
    // another address.
    SSL_set_mode(m_ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_connect_state(m_ssl);
    m_incoming.assign(kSSLBufferSize, 0);
    m_outgoing.assign(kSSLBufferSize, 0);
    return kWebSocketStepUnderWay;
}

int RawWebSocketClientSSLStream::Connect()
{
    if (!m_hasContext)
        return kWebSocketStepFailed;
    // `m_started` tells the first call from one after a failed SetUp, which also leaves `m_ssl`
    // null; setup is therefore not attempted twice.
    if (!m_started)
    {
        m_started = true;
        return SetUp();
    }
    if (m_ssl == nullptr)
        return kWebSocketStepFailed;
    const int64_t now = Network_Now();
    if (Network_TimedOut(m_handshakeStart, now))
    {
        g_pConsole->Output("Socket(%d): SSL handshake expired (start=%lld, now=%lld).\n", m_pSocket->m_row,
                           static_cast<long long>(m_handshakeStart), static_cast<long long>(now));
        return kWebSocketStepFailed;
    }
    // The peer's bytes must be in the pair before SSL_connect can use them. The error queue is
    // cleared because SSL_get_error also looks at it, and an old entry would make a mere wait look
    // like a failure.
    MoveIn();
    ERR_clear_error();
    const int result = SSL_connect(m_ssl);
    if (result == 1)
    {
        // The last handshake bytes may still be in the pair, and the server needs them to finish
        // its side.
        MoveOut();
        return kWebSocketStepOpen;
    }
    const int error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
    {
        // Wanting to read often means a message was just produced; unless it is sent, both sides
        // would wait for each other.
        MoveOut();
        return kWebSocketStepUnderWay;
    }
    g_pConsole->Output("Socket(%d): SSL handshake failed.\n", m_pSocket->m_row);
    PrintSSLErrors();
    return kWebSocketStepFailed;
}

// Encrypted bytes from the socket into the network side of the pair, through
// the incoming staging buffer, until neither step moves anything.
void RawWebSocketClientSSLStream::MoveIn()
{
    bool moved = true;
    while (moved)
    {
        moved = false;
        if (m_incomingUsed > 0)
        {
            // The pair may take fewer bytes than offered when it is nearly full; the rest stays
            // staged for the next round.
            const int written = BIO_write(m_networkSide, m_incoming.data(), m_incomingUsed);
            if (written > 0)
            {
                DropFront(m_incoming, &m_incomingUsed, written);
                moved = true;
            }
        }
        const int room = kSSLBufferSize - m_incomingUsed;
        // Runs after the write above, so space freed there can be refilled in the same round.
        if (room > 0 && m_pSocket->BytesPending() > 0)
        {
            const int got = m_pSocket->Recv(m_incoming.data() + m_incomingUsed, room, 0);
            if (got > 0)
            {
                m_incomingUsed += got;
                moved = true;
            }
        }
    }
}

// Encrypted bytes from the network side of the pair to the socket, through
// the outgoing staging buffer, until nothing more moves.
void RawWebSocketClientSSLStream::MoveOut()
{
    bool moved = true;
    while (moved)
    {
        moved = false;
        if (m_outgoingUsed > 0)
        {
            // Staged bytes go out before newer ones are appended behind them, which keeps the TLS
            // records in order. What the socket does not take waits for the next MoveOut.
            const int sent = m_pSocket->Send(m_outgoing.data(), m_outgoingUsed);
            if (sent > 0)
            {
                DropFront(m_outgoing, &m_outgoingUsed, sent);
                moved = true;
            }
        }
        const int room = kSSLBufferSize - m_outgoingUsed;
        if (room > 0)
        {
            const int got = BIO_read(m_networkSide, m_outgoing.data() + m_outgoingUsed, room);
            if (got > 0)
            {
                m_outgoingUsed += got;
                moved = true;
            }
        }
    }
}

int RawWebSocketClientSSLStream::Read(void* buffer, int size)
{
    if (m_ssl == nullptr)
    {
        g_pConsole->Output("RawWebSocketClientSSLStream::Read() called with null m_ssl - connection not ready?\n");
        return -1;
    }
    MoveIn();
    ERR_clear_error();
    const int result = SSL_read(m_ssl, buffer, size);
    // Reading can also produce bytes to send, such as an alert or a key update answer, so the
    // outgoing side is emptied whatever the result.
    MoveOut();
    return result;
}

bool RawWebSocketClientSSLStream::HasData()
{
    if (m_ssl == nullptr)
        return false;
    MoveIn();
    // Counts only bytes already decrypted, so zero does not settle the question; the peek below
    // makes OpenSSL process a waiting record without consuming its data.
    if (SSL_pending(m_ssl) > 0)
        return true;
    uint8_t peek[kSSLPeekSize];
    ERR_clear_error();
    const bool has = SSL_peek(m_ssl, peek, kSSLPeekSize) > 0;
    MoveOut();
    ERR_clear_error();
    return has;
}

int RawWebSocketClientSSLStream::Write(const void* data, int length)
{
    if (m_ssl == nullptr)
        return -1;
    // Sends what earlier calls left behind first, which makes room in the pair for the new record.
    MoveOut();
    ERR_clear_error();
    // With partial writes enabled the result may be less than `length`, and the caller has to
    // offer the rest again.
    const int result = SSL_write(m_ssl, data, length);
    if (result > 0)
        MoveOut();
    ERR_clear_error();
    return result;
}
