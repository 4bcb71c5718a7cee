// Shared helpers of the networking tests: a fixture that records network
// events and log lines, frames that pump the sockets, free loopback ports and
// python peers started as child processes. Every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async.h"
#include "Files/IO/AsyncTestSupport.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "support/CapturingConsole.h"
#include "support/ChildProcess.h"

// One network event as a script would see it.
struct NetEvent
{
    std::vector<std::string> keys; // as the map lists them (its bucket order, not the order they were added)
    std::map<std::string, double> reals;
    std::map<std::string, std::string> strings;
    std::vector<uint8_t> bytes; // the data event's buffer, copied while it lives
    const uint8_t* address = nullptr; // where the buffer's bytes lay

    double Real(const char* key) const
    {
        auto it = reals.find(key);
        return it == reals.end() ? -12345.0 : it->second;
    }
    std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
};

// The bytes of a text, and runs of bytes joined, as the tests write what a
// peer sends.
inline std::vector<uint8_t> NetTest_Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> NetTest_Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline std::vector<NetEvent>& NetTest_Events()
{
    static std::vector<NetEvent> events;
    return events;
}

inline void NetTest_RecordEvent(int kind, int32_t map)
{
    if (kind != kAsyncEventNetworking)
        return;
    NetEvent event;
    event.keys = AsyncTest_MapKeys(map);
    for (const std::string& key : event.keys)
    {
        const RValue* value = AsyncTest_MapValue(map, key.c_str());
        if (value == nullptr)
            continue;
        if (RValue_Kind(value) == kRValueString)
            event.strings[key] = AsyncTest_MapString(map, key.c_str());
        else
            event.reals[key] = AsyncTest_MapReal(map, key.c_str());
    }
    auto buffer = event.reals.find("buffer");
    if (buffer != event.reals.end())
    {
        IBuffer* data = Buffer_Get(static_cast<int32_t>(buffer->second));
        auto size = event.reals.find("size");
        if (data != nullptr && size != event.reals.end() && size->second > 0)
        {
            event.bytes.assign(data->m_pData, data->m_pData + static_cast<size_t>(size->second));
            event.address = data->m_pData;
        }
    }
    NetTest_Events().push_back(event);
}

// The events recorded through the event hook and the console captured; the
// socket table is freed before and after each test.
class NetTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        AsyncTest_Start();
        NetTest_Events().clear();
        m_savedHook = Async_GetEventHook();
        Async_SetEventHook(NetTest_RecordEvent);
        m_savedConsole = g_pConsole;
        g_pConsole = &m_console;
        Network_FreeAll();
        Rely_FreeAll(); // no packet or peer of the reliable layer outlives its test
    }
    void TearDown() override
    {
        Network_FreeAll();
        Rely_FreeAll(); // no packet or peer of the reliable layer outlives its test
        Frame();        // posted events are raised and their maps and buffers freed
        Async_SetEventHook(m_savedHook);
        g_pConsole = m_savedConsole;
        NetTest_Events().clear();
    }

    // One frame of the sockets and the asynchronous phase.
    static void Frame()
    {
        Network_Update();
        Async_ProcessRequests();
    }
    // Frames (a millisecond apart) until `done` holds; false when a generous
    // bound passes first. The bound only stops a broken test from hanging.
    static bool FramesUntil(const std::function<bool()>& done,
                            std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The recorded events of one type, in the order they came.
    static std::vector<NetEvent> EventsOfType(int type)
    {
        std::vector<NetEvent> found;
        for (const NetEvent& event : NetTest_Events())
            if (event.Real("type") == type)
                found.push_back(event);
        return found;
    }
    // Whether the socket table's row is still taken.
    static bool RowInUse(int row)
    {
        NetworkLock lock;
        return Network_Slots()[row].inUse;
    }
    static bool FramesUntilEvents(size_t count)
    {
        return FramesUntil([count] { return NetTest_Events().size() >= count; });
    }
    // Runs `count` frames a millisecond apart (to show that nothing more comes).
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Logged(const std::string& text) const { return m_console.text.find(text) != std::string::npos; }

    CapturingConsole m_console;
    AsyncEventHook m_savedHook = nullptr;
    tagIConsole* m_savedConsole = nullptr;
};

// The network's clock in the test's hands: it stands still until the test
// moves it, and a wait asks the OS only whether the socket is readable now
// (poll with no wait) and otherwise moves the clock on by the time asked.
// Deadlines thus pass on the test's clock, never on the wall clock.
class NetTestClock
{
  public:
    explicit NetTestClock(int64_t start = 1000000000) // an arbitrary reading, far from 0
    {
        Now() = start;
        Waits() = 0;
        Network_SetClock([] { return Now(); });
        Network_SetWait(
            [](int handle, int64_t microseconds)
            {
                ++Waits();
                pollfd entry{handle, POLLIN, 0};
                const int ready = handle >= 0 ? ::poll(&entry, 1, 0) : 0;
                if (ready == 0)
                    Now() += microseconds;
                return ready;
            });
    }
    ~NetTestClock()
    {
        Network_SetClock(nullptr);
        Network_SetWait(nullptr);
    }
    NetTestClock(const NetTestClock&) = delete;
    NetTestClock& operator=(const NetTestClock&) = delete;

    static int64_t& Now()
    {
        static int64_t now = 0;
        return now;
    }
    // The waits made since the clock was put in.
    static int& Waits()
    {
        static int waits = 0;
        return waits;
    }
    void Advance(int64_t microseconds) const { Now() += microseconds; }
};

// A loopback port that was free a moment ago (the OS picks it).
inline int NetTest_FreePort(int socketType = SOCK_STREAM)
{
    const int fd = socket(AF_INET, socketType, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = -1;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// The system's interpreter, which has the packaged WebSocket library; a
// python3 found first on PATH may be another one without it.
inline const char* const kNetTestPython = "/usr/bin/python3";

// A python3 program run as a peer. It gets its arguments after the code and
// prints lines to standard output, which the test reads back; by convention
// a peer that listens prints "ready <port>" once it does.
class PythonPeer
{
  public:
    PythonPeer(const std::string& code, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv = {})
    {
        static int counter = 0;
        const std::string stem = "/tmp/zk-netpeer-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        m_codePath = stem + ".py";
        m_outPath = stem + ".out";
        m_errPath = stem + ".err";
        std::ofstream(m_codePath) << code;
        std::vector<std::string> argv = {kNetTestPython, "-u", m_codePath};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> cenv;
        for (std::string& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        m_pid = ChildProcess_Start(cargv.data(), cenv.data(), m_outPath, m_errPath, "/tmp");
    }
    ~PythonPeer()
    {
        Stop();
        std::remove(m_codePath.c_str());
        std::remove(m_outPath.c_str());
        std::remove(m_errPath.c_str());
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    std::string Output() const { return ReadAll(m_outPath); }
    // The output up to its last line end: a line the peer is still writing
    // (print writes its pieces one by one) is not read half-written.
    std::string CompleteLines() const
    {
        const std::string output = Output();
        const size_t end = output.rfind('\n');
        return end == std::string::npos ? std::string() : output.substr(0, end + 1);
    }
    std::string Errors() const { return ReadAll(m_errPath); }
    bool HasLine(const std::string& line) const
    {
        std::istringstream lines(CompleteLines());
        for (std::string each; std::getline(lines, each);)
            if (each == line)
                return true;
        return false;
    }
    // Waits (running frames meanwhile when asked) until the output holds a
    // line starting with `prefix`; returns the rest of that line, or "" and
    // a failed expectation when the bound passes or the peer ends first.
    std::string WaitForLine(const std::string& prefix, const std::function<void()>& frame = nullptr,
                            std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;)
        {
            std::istringstream lines(CompleteLines());
            for (std::string each; std::getline(lines, each);)
                if (each.compare(0, prefix.size(), prefix) == 0)
                    return each.substr(prefix.size());
            if (std::chrono::steady_clock::now() > deadline || Exited())
            {
                ADD_FAILURE() << "no line '" << prefix << "' from the peer; output:\n"
                              << Output() << "\nerrors:\n"
                              << Errors();
                return "";
            }
            if (frame)
                frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The port a listening peer printed with "ready <port>".
    int WaitReady(const std::function<void()>& frame = nullptr)
    {
        const std::string rest = WaitForLine("ready ", frame);
        return rest.empty() ? -1 : std::stoi(rest);
    }
    // Waits for the peer to end by itself (frames meanwhile); its exit code,
    // or -1 when the bound passes (the peer is then killed).
    int WaitExit(const std::function<void()>& frame = nullptr,
                 std::chrono::milliseconds bound = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!Exited())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                Stop();
                return -1;
            }
            if (frame)
                frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_exitCode;
    }
    void Stop()
    {
        if (m_pid > 0 && !Exited())
        {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

  private:
    bool Exited()
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid)
        {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            return true;
        }
        return false;
    }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_codePath, m_outPath, m_errPath;
    pid_t m_pid = -1;
    int m_exitCode = -1;
};
