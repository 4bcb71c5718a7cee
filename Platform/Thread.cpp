// Recursive POSIX mutexes and threads with a cooperative stop request.
#include "Platform/Thread.h"

#include <cerrno>
#include <ctime>

namespace
{
constexpr long kNanosecondsPerMillisecond = 1000000L;
// How often Thread_WaitFinished looks at the running flag.
constexpr int kFinishPollMs = 1;
} // namespace

// The name is ignored; the result is the pthread error code, 0 on success.
int Mutex_Init(Mutex* mutex, const char*)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so the owning thread may lock again; each lock needs its own unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    const int result = pthread_mutex_init(&mutex->handle, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return result;
}

Mutex* Mutex_Construct(Mutex* mutex, const char* name)
{
    Mutex_Init(mutex, name);
    return mutex;
}

bool Mutex_Lock(Mutex* mutex)
{
    return pthread_mutex_lock(&mutex->handle) == 0;
}

int Mutex_Unlock(Mutex* mutex)
{
    return pthread_mutex_unlock(&mutex->handle);
}

// Leaves the storage alone and returns the pointer, so callers can write `delete
// Mutex_Destroy(m)`.
Mutex* Mutex_Destroy(Mutex* mutex)
{
    pthread_mutex_destroy(&mutex->handle);
    return mutex;
}

Mutex* Mutex_GetOrCreate(Mutex** slot, const char* name)
{
    std::atomic_ref<Mutex*> shared(*slot);
    Mutex* existing = shared.load(std::memory_order_acquire);
    if (existing != nullptr)
        return existing;
    Mutex* fresh = Mutex_Construct(new Mutex, name);
    // Of several racing threads one exchange succeeds; a failed one loads the winner's pointer
    // into `existing`.
    if (shared.compare_exchange_strong(existing, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh;
    // Another thread created it first: use theirs.
    delete Mutex_Destroy(fresh);
    return existing;
}

void* Thread_Main(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    thread->function(thread);
    // Last access to the Thread object here; its owner may delete it only after joining.
    thread->running.store(false);
    return nullptr;
}

int Thread_Start(Thread* thread, ThreadFunction function, void* argument, const char*)
{
    thread->function = function;
    thread->argument = argument;
    // Set before pthread_create, because a short function could finish first and its false would
    // then be overwritten.
    thread->running.store(true);
    thread->startResult = pthread_create(&thread->handle, nullptr, Thread_Main, thread);
    if (thread->startResult != 0)
    {
        thread->running.store(false);
        return 0;
    }
    return 1;
}

int Thread_Join(Thread* thread)
{
    // After a failed start there is no valid handle to join.
    if (thread->startResult != 0)
        return ESRCH;
    return pthread_join(thread->handle, nullptr);
}

// Only polls the flag and never joins. With limitMs 3 it sleeps three times, checks the flag a
// fourth time, then gives up; a limit of 0 checks once.
bool Thread_WaitFinished(Thread* thread, int limitMs)
{
    for (int slept = 0; thread->running.load(std::memory_order_acquire); slept += kFinishPollMs)
    {
        if (slept >= limitMs)
            return false;
        Thread_SleepMs(kFinishPollMs);
    }
    return true;
}

int Thread_SleepMs(int milliseconds)
{
    const timespec delay = {0, long(milliseconds) * kNanosecondsPerMillisecond};
    return nanosleep(&delay, nullptr);
}

Thread* Thread_Create(ThreadFunction function, void* argument, const char* name)
{
    // Memory from new is zero-filled, so every field starts at zero.
    Thread* thread = new Thread{};
    // Must exist before the start, since the new thread may call Thread_StopRequested at once.
    thread->stopMutex = Mutex_Construct(new Mutex, "TermMutex");
    if (Thread_Start(thread, function, argument, name) == 0)
    {
        delete Mutex_Destroy(thread->stopMutex);
        delete thread;
        return nullptr;
    }
    return thread;
}

bool Thread_StopRequested(Thread* thread)
{
    MutexLock lock(thread->stopMutex);
    return thread->stopRequested.load();
}

void Thread_Stop(Thread** slot)
{
    Thread* thread = *slot;
    if (thread == nullptr)
        return;
    {
        // Released before the join: a thread polling Thread_StopRequested needs this mutex, and
        // holding it here would deadlock.
        MutexLock lock(thread->stopMutex);
        thread->stopRequested.store(true);
    }
    // Blocks until the function returns, so the function must poll for the request or end by
    // itself.
    Thread_Join(thread);
    delete Mutex_Destroy(thread->stopMutex);
    delete thread;
    *slot = nullptr;
}
