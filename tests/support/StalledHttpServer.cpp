/*
 * Provides two kinds of loopback listener that leave an HTTP client waiting. The stalled server
 * accepts on its own thread, sends its first bytes and keeps the connection open without reading
 * from it. The full listener needs no thread: it connects to itself once and never accepts, so
 * that connection stays in the queue.
 */
#include "support/StalledHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kPollSliceMs = 20;
constexpr int kStalledBacklog = 16;
// With no room at all, the one connection the listener keeps fills its queue.
constexpr int kFullBacklog = 0;

sockaddr_in LoopbackAddress()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener on 127.0.0.1 with an ephemeral port; -1 when that failed.
int Listen(int backlog, int* port)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress();
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, backlog) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        // The caller gets only -1, so a socket that was opened before the failure has to be closed
        // here.
        if (listener >= 0)
            close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

std::string UrlOf(int port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void SendAll(int connection, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();)
    {
        const ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

} // namespace

StalledHttpServer::StalledHttpServer(std::string firstBytes) : m_firstBytes(std::move(firstBytes))
{
    m_listen = Listen(kStalledBacklog, &m_port);
    m_listening = m_listen >= 0;
    if (m_listening)
        m_thread = std::thread([this] { Run(); });
}

StalledHttpServer::~StalledHttpServer()
{
    // The join comes before the loop over m_connections, because the thread appends to that list
    // without a lock. It sees the flag within about 20 ms when no connection is coming in.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int connection : m_connections)
        close(connection);
    if (m_listen >= 0)
        close(m_listen);
}

std::string StalledHttpServer::Url(const std::string& path) const
{
    return UrlOf(m_port, path);
}

void StalledHttpServer::Run()
{
    while (!m_stop)
    {
        pollfd entry{m_listen, POLLIN, 0};
        if (poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        const int connection = accept(m_listen, nullptr, nullptr);
        if (connection < 0)
            continue;
        // The count goes up only after the first bytes were sent, so a test that sees Accepted()
        // rise knows that the sending is over.
        SendAll(connection, m_firstBytes);
        m_connections.push_back(connection);
        ++m_accepted;
    }
}

FullHttpListener::FullHttpListener()
{
    m_listen = Listen(kFullBacklog, &m_port);
    if (m_listen < 0)
        return;
    m_filler = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress();
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    // connect succeeds although nothing calls accept, since the kernel completes the handshake for
    // a listening socket. The filler stays open until the destructor, to keep its place in the
    // queue.
    m_listening = m_filler >= 0 && connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

FullHttpListener::~FullHttpListener()
{
    if (m_filler >= 0)
        close(m_filler);
    if (m_listen >= 0)
        close(m_listen);
}

std::string FullHttpListener::Url(const std::string& path) const
{
    return UrlOf(m_port, path);
}
