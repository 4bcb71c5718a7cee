// A small HTTP server on 127.0.0.1 for the tests of downloads: it serves one
// request per connection on a thread of its own until it is destroyed, and
// answers each request with what the test's responder returns. Every reply
// carries exactly the headers Content-Type, X-A, Content-Length and
// Connection.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackRequest
{
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;
    std::string body;
};

struct LoopbackReply
{
    int status = 200;
    std::string body;
};

using LoopbackResponder = std::function<LoopbackReply(const LoopbackRequest&)>;

class LoopbackHttpServer
{
  public:
    explicit LoopbackHttpServer(LoopbackResponder responder);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // False when no socket could be bound and listened on (then nothing is
    // served).
    bool Listening() const { return m_listening; }
    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& path) const;
    // The requests served so far, in order.
    std::vector<LoopbackRequest> Requests();

  private:
    void Run();
    void Serve(int connection);

    LoopbackResponder m_responder;
    int m_listen = -1;
    int m_port = 0;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<LoopbackRequest> m_requests;
};

// A port on 127.0.0.1 on which nothing listens.
int LoopbackHttp_ClosedPort();
