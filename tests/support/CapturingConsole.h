// A console that keeps everything written to it, for tests that check log
// lines. Install it in place of g_pConsole (or another console) and put the
// old one back afterwards.
#pragma once

#include "Files/Base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

struct CapturingConsole : tagIConsole
{
    std::string text;
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char buffer[kConsoleBufferSize];
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        text += buffer;
    }
};
