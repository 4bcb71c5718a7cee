// Loopback listeners that never answer, for the tests of the HTTP deadlines.
//
// StalledHttpServer accepts every connection on a thread of its own, sends it
// `firstBytes` (nothing by default) and then nothing more, holding it open
// until the server is destroyed: a request to it is connected and never
// answered, or half answered.
//
// FullHttpListener listens with its accept queue already full, so the kernel
// drops every new connection's first packet: a request to it never connects.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class StalledHttpServer
{
  public:
    explicit StalledHttpServer(std::string firstBytes = std::string());
    ~StalledHttpServer();
    StalledHttpServer(const StalledHttpServer&) = delete;
    StalledHttpServer& operator=(const StalledHttpServer&) = delete;

    // False when no socket could be bound and listened on.
    bool Listening() const { return m_listening; }
    // "http://127.0.0.1:<port><path>"
    std::string Url(const std::string& path) const;
    // Connections accepted so far.
    int Accepted() const { return m_accepted.load(); }

  private:
    void Run();

    std::string m_firstBytes;
    int m_listen = -1;
    int m_port = 0;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::vector<int> m_connections; // the server thread's own until it is joined
    std::thread m_thread;
};

class FullHttpListener
{
  public:
    FullHttpListener();
    ~FullHttpListener();
    FullHttpListener(const FullHttpListener&) = delete;
    FullHttpListener& operator=(const FullHttpListener&) = delete;

    // False when the listener or the connection that fills its queue failed.
    bool Listening() const { return m_listening; }
    std::string Url(const std::string& path) const;

  private:
    int m_listen = -1;
    int m_filler = -1;
    int m_port = 0;
    bool m_listening = false;
};
