/*
 * Answers HTTP requests on a loopback socket, one connection at a time, from a thread that the
 * constructor starts and the destructor joins. Run polls the listener in short slices, so that it
 * can notice the stop flag, and hands an accepted connection to Serve. Serve reads and splits the
 * request, asks the responder for a reply, records the request and then sends the reply. The
 * recorded requests are shared with the test's thread under the mutex.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

constexpr int kPollSliceMs = 50;
constexpr int kReadTimeoutMs = 5000;
constexpr int kListenBacklog = 16;
constexpr size_t kReadChunk = 4096;
constexpr const char* kContentLength = "Content-Length: ";
constexpr size_t kContentLengthSize = 16;

// Waits up to five seconds and appends at most 4096 bytes; false on a timeout, an error or the
// peer's close, so a wait on a silent client comes to an end.
bool ReadMore(int connection, std::string& data)
{
    pollfd entry{connection, POLLIN, 0};
    if (poll(&entry, 1, kReadTimeoutMs) <= 0)
        return false;
    char chunk[kReadChunk];
    const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
    if (got <= 0)
        return false;
    data.append(chunk, static_cast<size_t>(got));
    return true;
}

void SendAll(int connection, const std::string& data)
{
    for (size_t sent = 0; sent < data.size();)
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that
        // has hung up into an error return instead of a SIGPIPE, which would by default end the
        // test process.
        const ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

const char* ReasonOf(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// Reads the request line, the header lines and the body (sending the
// interim reply a client that expects one waits for); false when the
// connection ends first.
bool ReadRequest(int connection, LoopbackRequest* request)
{
    std::string data;
    size_t headerEnd;
    // One read may bring only part of the headers or run on into the body, so reading goes on
    // until the blank line turns up.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!ReadMore(connection, data))
            return false;
    const std::string head = data.substr(0, headerEnd);
    size_t contentLength = 0;
    bool first = true;
    for (size_t lineStart = 0; lineStart <= head.size(); first = false)
    {
        size_t lineEnd = head.find("\r\n", lineStart);
        // The last line has no line break within head; ending it at head.size() puts lineStart
        // past the end, which stops the loop.
        if (lineEnd == std::string::npos)
            lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first)
        {
            // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the two characters
            // from index 4.
            const size_t space = line.find(' ');
            request->method = line.substr(0, space);
            request->path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            continue;
        }
        request->headerLines.push_back(line);
        if (line.rfind(kContentLength, 0) == 0)
            contentLength = std::stoul(line.substr(kContentLengthSize));
        if (line == "Expect: 100-continue")
            SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    // Body bytes that arrived along with the headers are kept; only the remainder up to the
    // declared length is read.
    request->body = data.substr(headerEnd + 4);
    while (request->body.size() < contentLength)
        if (!ReadMore(connection, request->body))
            break;
    return true;
}

sockaddr_in LoopbackAddress()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes bind pick a free port, which getsockname then reports.
    address.sin_port = 0;
    return address;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(LoopbackResponder responder) : m_responder(std::move(responder))
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    sockaddr_in address = LoopbackAddress();
    socklen_t length = sizeof(address);
    m_listening = m_listen >= 0 && setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes)) == 0 &&
                  bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                  listen(m_listen, kListenBacklog) == 0 &&
                  getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    m_port = ntohs(address.sin_port);
    // The thread starts in the constructor's body, when the mutex and the request list it uses
    // already exist.
    if (m_listening)
        m_thread = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The flag must come before the join, or Run would not end; the listener is closed last
    // because the thread polls it until then.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        close(m_listen);
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<LoopbackRequest> LoopbackHttpServer::Requests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::Run()
{
    while (!m_stop)
    {
        pollfd entry{m_listen, POLLIN, 0};
        if (poll(&entry, 1, kPollSliceMs) <= 0)
            continue;
        const int connection = accept(m_listen, nullptr, nullptr);
        if (connection < 0)
            continue;
        Serve(connection);
        close(connection);
    }
}

void LoopbackHttpServer::Serve(int connection)
{
    LoopbackRequest request;
    if (!ReadRequest(connection, &request))
        return;
    // The responder runs on the server's thread without the lock. The request is recorded before
    // the reply goes out, so a client that has its reply also finds its request in Requests().
    const LoopbackReply reply = m_responder(request);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    SendAll(connection, "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) +
                            "\r\nContent-Type: text/plain\r\nX-A: 1\r\nContent-Length: " +
                            std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
}

int LoopbackHttp_ClosedPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress();
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}
