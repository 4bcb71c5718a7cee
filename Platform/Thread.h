// Recursive mutexes and threads with a cooperative stop request.
// Every lock of the engine is a named recursive Mutex created on first use;
// the name is accepted and not kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

struct Mutex
{
    pthread_mutex_t handle;
};

// Initialises `mutex` in place as a recursive mutex; returns it.
Mutex* Mutex_Construct(Mutex* mutex, const char* name);
// The same, returning the pthread_mutex_init result.
int Mutex_Init(Mutex* mutex, const char* name);
// True when the lock was taken. The same thread may lock again; each lock
// needs its unlock.
bool Mutex_Lock(Mutex* mutex);
int Mutex_Unlock(Mutex* mutex);
Mutex* Mutex_Destroy(Mutex* mutex);

// Returns *slot, creating and initialising the mutex first when it is null.
// Two threads racing to create the same mutex end up sharing one.
Mutex* Mutex_GetOrCreate(Mutex** slot, const char* name);

// Holds a lazily created global mutex for a scope.
class MutexLock
{
  public:
    MutexLock(Mutex** slot, const char* name) : m_mutex(Mutex_GetOrCreate(slot, name)) { Mutex_Lock(m_mutex); }
    explicit MutexLock(Mutex* mutex) : m_mutex(mutex) { Mutex_Lock(m_mutex); }
    ~MutexLock() { Mutex_Unlock(m_mutex); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

  private:
    Mutex* m_mutex;
};

struct Thread;
// The thread function receives its Thread and reads its argument from it.
using ThreadFunction = void (*)(Thread* thread);

struct Thread
{
    pthread_t handle;
    int startResult;                 // what pthread_create returned (0 on success)
    std::atomic<bool> stopRequested; // set by the owner under stopMutex
    std::atomic<bool> running;       // from the start request until the function returns
    bool unused;
    void* argument;
    ThreadFunction function;
    Mutex* stopMutex; // "TermMutex", made by the owner with the Thread
};

// Stores function and argument, sets running and creates the POSIX thread on
// Thread_Main. 1 on success; 0 on failure, with running cleared again and the
// error in startResult. The name is accepted and not used.
int Thread_Start(Thread* thread, ThreadFunction function, void* argument, const char* name);
// Start routine: calls the thread function, then clears running.
void* Thread_Main(void* thread);
// The pthread_join result (ESRCH for a thread whose start failed).
int Thread_Join(Thread* thread);
// Waits until the thread function has returned (running is clear), looking
// again every millisecond, for at most `limitMs` milliseconds of sleep. True
// when it has returned; the thread is not joined.
bool Thread_WaitFinished(Thread* thread, int limitMs);
// Sleeps below one second: the seconds field is 0. Returns the nanosleep result.
int Thread_SleepMs(int milliseconds);

// Owner side: allocate a zeroed Thread with its "TermMutex" and start it.
// Returns null when the thread could not be started (everything is freed).
Thread* Thread_Create(ThreadFunction function, void* argument, const char* name);
// Thread side: reads the stop request under the thread's stop mutex.
bool Thread_StopRequested(Thread* thread);
// Owner side: request the stop, join, free the mutex and the Thread, clear *thread.
void Thread_Stop(Thread** thread);
