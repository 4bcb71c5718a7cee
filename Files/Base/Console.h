// Console objects: every piece of log text goes through one of them.
//
// The consoles are constant-initialised objects that are never destroyed, so
// g_pConsole and friends may be used from any static constructor or
// destructor (the allocator logs through them) and from any thread. Output
// takes no lock: text from two threads interleaves at whole-write granularity.
#pragma once

#include <cstdarg>

// Size of the formatting buffer; longer text is cut to kConsoleBufferSize - 1.
constexpr int kConsoleBufferSize = 4096;
// Largest log-file name kept (including the terminator); longer names could
// not be opened anyway.
constexpr int kConsoleFileNameSize = 4096;

struct tagIConsole
{
    constexpr tagIConsole() = default;
    virtual ~tagIConsole() = default;
    virtual int IsAvailable() { return 1; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// Writes to standard output and appends every piece of text to a log file:
// the "-debugoutput" file when the debug-file flag is set, the "-output" file
// when it is clear (nothing when that file is not named).
struct TConsole : tagIConsole
{
    constexpr explicit TConsole(bool debugFile) : m_debugFile(debugFile) {}
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    bool m_debugFile;
};

// Swallows everything until "-debugoutput" is given; from then on it writes
// exactly as a TConsole with the debug-file flag set.
struct DummyConsole : tagIConsole
{
    constexpr DummyConsole() = default;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// The one TConsole (debug-file flag set).
extern tagIConsole* g_pConsole;
extern tagIConsole* g_pMessageConsole;
// The DummyConsole that receives the start-up progress lines.
extern tagIConsole* g_pStartupConsole;

// Log-file settings, set by the command-line parser. A null or empty name sets
// the flag but names no file.
void Console_SetOutputFile(const char* fileName);      // "-output"
void Console_SetDebugOutputFile(const char* fileName); // "-debugoutput"
// The kept file name, or null when that option was not given or named no file.
const char* Console_GetOutputFile();
const char* Console_GetDebugOutputFile();
// Clears both settings (tests; the runner never unsets them).
void Console_ResetLogFiles();

// Debugger console forwarding: a switch that only the debugger link would set
// (nothing sets it in this runner). While set, every TConsole hands each piece
// of formatted text to the hook before writing it as usual.
void Console_SetForwardHook(void (*hook)(const char* text));

// Shows a text in a message box when the dialog window exists, else prints
// "ShowMessage: <text>\n" on g_pConsole.
void ShowMessage(const char* text);
// The dialog layer installs this once its window exists; it returns true when
// it showed the message. Null removes it.
void Console_SetMessageBoxHook(bool (*hook)(const char* text));
