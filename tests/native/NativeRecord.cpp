#include "NativeRecord.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace
{

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& Log()
{
    static std::string log;
    return log;
}

} // namespace

void NativeRecord(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(LogMutex());
    Log() += line;
    Log() += '\n';
}

extern "C" const char* zktest_log()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    // Not thread_local: a thread-local object with a destructor would keep the
    // library loaded after its last dlclose.
    static std::string copy;
    copy = Log();
    return copy.c_str();
}

extern "C" void zktest_log_clear()
{
    std::lock_guard<std::mutex> lock(LogMutex());
    Log().clear();
}
