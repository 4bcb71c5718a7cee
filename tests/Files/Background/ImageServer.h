// A small HTTP server on 127.0.0.1 for the download tests of run-time
// backgrounds: each path answers with a fixed status and body, one request
// per connection; any other path answers 404 with an empty body.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

// Answers HTTP requests with fixed replies from a thread of its own. The constructor opens the
// listening socket and starts the thread only if that worked, so a test checks Listening() before
// it uses Url(). The thread then takes one connection at a time, reads the request head, looks up
// the path, sends the reply and closes. The destructor stops the thread before the socket goes
// away.
class TestImageServer
{
  public:
    struct Reply
    {
        int status;
        std::string body;
    };

    explicit TestImageServer(std::map<std::string, Reply> replies) : m_replies(std::move(replies))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname then reads back which it
        // was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        m_ok = m_listen >= 0 && bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
               listen(m_listen, kBacklog) == 0 &&
               getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        m_port = ntohs(address.sin_port);
        if (m_ok)
            m_thread = std::thread([this] { Run(); });
    }
    ~TestImageServer()
    {
        // The order matters: the thread still polls the socket until it is joined, so the socket
        // is closed last.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }
    TestImageServer(const TestImageServer&) = delete;
    TestImageServer& operator=(const TestImageServer&) = delete;

    bool Listening() const { return m_ok; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

  private:
    static constexpr int kBacklog = 8;
    static constexpr int kPollMs = 20;
    static constexpr int kReadMs = 5000;

    void Run()
    {
        while (!m_stop)
        {
            pollfd entry{m_listen, POLLIN, 0};
            // The timeout brings the loop back to m_stop every 20 ms even when no client connects.
            if (poll(&entry, 1, kPollMs) <= 0)
                continue;
            const int connection = accept(m_listen, nullptr, nullptr);
            if (connection < 0)
                continue;
            Answer(connection);
            close(connection);
        }
    }

    // The path of the request line, once the whole head has arrived.
    static std::string ReadPath(int connection)
    {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos)
        {
            pollfd entry{connection, POLLIN, 0};
            char chunk[1024];
            // The limit applies to each wait, not to the whole head. The empty path returned on
            // failure gets the 404 reply unless the map has an entry for it.
            if (poll(&entry, 1, kReadMs) <= 0)
                return "";
            const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
            if (got <= 0)
                return "";
            head.append(chunk, size_t(got));
        }
        // For "GET /good.png HTTP/1.1" start is 4 and the next space is at 13, which gives the 9
        // characters "/good.png".
        const size_t start = head.find(' ') + 1;
        return head.substr(start, head.find(' ', start) - start);
    }

    void Answer(int connection)
    {
        const auto found = m_replies.find(ReadPath(connection));
        const Reply reply = found != m_replies.end() ? found->second : Reply{404, ""};
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) +
                           " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + reply.body;
        for (size_t sent = 0; sent < text.size();)
        {
            // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
            // that hung up into an error return instead of a SIGPIPE that would end the process.
            const ssize_t n = send(connection, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += size_t(n);
        }
    }

    const std::map<std::string, Reply> m_replies;
    int m_listen = -1;
    int m_port = 0;
    bool m_ok = false;
    // Atomic because the destructor sets it while the server thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
