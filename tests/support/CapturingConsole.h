// A console that keeps everything written to it, for tests that check log
// lines. Install it in place of g_pConsole (or another console) and put the
// old one back afterwards. Writes may come from any thread; a test that reads
// while other threads may still write takes Text().
#pragma once

#include "Files/Base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct CapturingConsole : tagIConsole
{
    std::string text;               // everything written, in order
    std::vector<std::string> calls; // the text of each Output call
    std::mutex mutex;               // held while a call is kept

    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[kConsoleBufferSize];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        std::lock_guard<std::mutex> lock(mutex);
        text += buffer;
        calls.emplace_back(buffer);
    }

    // A copy of the text so far.
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }
};

// A capturing console in place of g_pConsole for its scope; the old console
// is back when the scope ends, also when a failed check ends the case early.
class ConsoleCapture
{
  public:
    ConsoleCapture() : m_saved(g_pConsole) { g_pConsole = &console; }
    ~ConsoleCapture() { g_pConsole = m_saved; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written so far.
    const std::string& Text() const { return console.text; }

    CapturingConsole console;

  private:
    tagIConsole* m_saved;
};
