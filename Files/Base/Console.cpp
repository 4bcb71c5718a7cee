// Console and log output.
//
// Every piece of text is formatted on the stack, appended to the selected log
// file (opened and closed per call so the file survives a crash up to the last
// line) and written to standard output with its line ends folded. Nothing here
// allocates from the engine allocator, because the allocator itself logs.
#include "Files/Base/Console.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

// One log-file option: its flag and the file name it keeps. The flags are
// atomic because every thread logs; the names are written only while the
// command line is parsed, before any other thread exists.
struct LogFileSetting
{
    std::atomic<bool> given;
    char name[kConsoleFileNameSize];
};

constinit LogFileSetting s_outputFile{};      // "-output"
constinit LogFileSetting s_debugOutputFile{}; // "-debugoutput"

constinit std::atomic<void (*)(const char*)> s_forwardHook{nullptr};
constinit std::atomic<bool (*)(const char*)> s_messageBoxHook{nullptr};

// Holds a console without ever running its destructor, so the console stays
// usable while other static objects are destroyed.
template <typename T> union PermanentConsole
{
    T console;
    template <typename... Args> constexpr explicit PermanentConsole(Args... args) : console(args...) {}
    ~PermanentConsole() {}
};

constinit PermanentConsole<TConsole> s_console{true};
constinit PermanentConsole<DummyConsole> s_startupConsole{};

void LogFile_Set(LogFileSetting& setting, const char* fileName)
{
    setting.name[0] = '\0';
    if (fileName != nullptr)
    {
        size_t length = strlen(fileName);
        if (length < sizeof(setting.name))
            memcpy(setting.name, fileName, length + 1);
    }
    setting.given.store(true, std::memory_order_release);
}

const char* LogFile_Get(const LogFileSetting& setting)
{
    if (!setting.given.load(std::memory_order_acquire) || setting.name[0] == '\0')
        return nullptr;
    return setting.name;
}

void LogFile_Clear(LogFileSetting& setting)
{
    setting.given.store(false, std::memory_order_release);
    setting.name[0] = '\0';
}

// Appends the text unchanged; a file that cannot be opened is skipped.
void LogFile_Append(const char* fileName, const char* text)
{
    FILE* file = fopen(fileName, "a+");
    if (file == nullptr)
        return;
    fputs(text, file);
    fclose(file);
}

// Copies `text` into `out` turning each "\r\n" or "\n\r" pair into "\n"; a
// lone carriage return stays. `out` must hold strlen(text) + 1 characters.
void Console_FoldLineEnds(const char* text, char* out)
{
    while (*text != '\0')
    {
        bool pair = (text[0] == '\r' && text[1] == '\n') || (text[0] == '\n' && text[1] == '\r');
        *out++ = pair ? '\n' : text[0];
        text += pair ? 2 : 1;
    }
    *out = '\0';
}

__attribute__((format(printf, 2, 0))) void Console_WriteV(bool debugFile, const char* format, va_list args)
{
    char text[kConsoleBufferSize];
    if (format == nullptr || vsnprintf(text, sizeof(text), format, args) < 0)
        text[0] = '\0';

    if (void (*hook)(const char*) = s_forwardHook.load(std::memory_order_acquire))
        hook(text);

    const char* fileName = LogFile_Get(debugFile ? s_debugOutputFile : s_outputFile);
    if (fileName != nullptr)
        LogFile_Append(fileName, text);

    char folded[kConsoleBufferSize];
    Console_FoldLineEnds(text, folded);
    fputs(folded, stdout);
    fflush(stdout);
}

} // namespace

tagIConsole* g_pConsole = &s_console.console;
tagIConsole* g_pMessageConsole = &s_console.console;
tagIConsole* g_pStartupConsole = &s_startupConsole.console;

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    Console_WriteV(m_debugFile, format, args);
}

void DummyConsole::Output(const char* format, ...)
{
    // "-debugoutput" turns the start-up console into a writing console for
    // the rest of the process.
    if (!s_debugOutputFile.given.load(std::memory_order_acquire))
        return;
    va_list args;
    va_start(args, format);
    Console_WriteV(true, format, args);
    va_end(args);
}

void Console_SetOutputFile(const char* fileName)
{
    LogFile_Set(s_outputFile, fileName);
}

void Console_SetDebugOutputFile(const char* fileName)
{
    LogFile_Set(s_debugOutputFile, fileName);
}

const char* Console_GetOutputFile()
{
    return LogFile_Get(s_outputFile);
}

const char* Console_GetDebugOutputFile()
{
    return LogFile_Get(s_debugOutputFile);
}

void Console_ResetLogFiles()
{
    LogFile_Clear(s_outputFile);
    LogFile_Clear(s_debugOutputFile);
}

void Console_SetForwardHook(void (*hook)(const char* text))
{
    s_forwardHook.store(hook, std::memory_order_release);
}

void Console_SetMessageBoxHook(bool (*hook)(const char* text))
{
    s_messageBoxHook.store(hook, std::memory_order_release);
}

void ShowMessage(const char* text)
{
    if (text == nullptr)
        text = "";
    bool (*hook)(const char*) = s_messageBoxHook.load(std::memory_order_acquire);
    if (hook != nullptr && hook(text))
        return;
    g_pConsole->Output("ShowMessage: %s\n", text);
}
