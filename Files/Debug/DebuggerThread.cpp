// The "Debugger Thread": keeps the connection served while a modal dialog
// blocks the main thread. The main thread only waits inside the dialog
// meanwhile, so the requests served here are the only ones running; the
// thread record is made and freed by the main thread alone.
#include "Files/Debug/Debugger.h"

#include "Files/Debug/DebuggerInternal.h"
#include "Files/Debug/Profiler.h"
#include "Platform/Thread.h"

namespace
{
constexpr int kThreadPassSleepMs = 16;

Thread* s_thread = nullptr;

void ThreadMain(Thread* thread)
{
    for (;;)
    {
        Debugger_ServeOnce();
        if (Thread_StopRequested(thread))
            return;
        Thread_SleepMs(kThreadPassSleepMs);
    }
}
} // namespace

void Debugger_StartThread()
{
    Profiler_SetPaused(true);
    Debugger_ClearBreakRequest();
    if (s_thread != nullptr)
        return;
    s_thread = Thread_Create(ThreadMain, nullptr, "Debugger Thread");
}

void Debugger_StopThread()
{
    Profiler_SetPaused(false);
    if (s_thread != nullptr)
        Thread_Stop(&s_thread);
}

const Thread* Debugger_ThreadRecord()
{
    return s_thread;
}
