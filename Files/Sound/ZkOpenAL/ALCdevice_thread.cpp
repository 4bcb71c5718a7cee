/*
 * Creates, signals and frees a device's thread object, with the stop request going out before a
 * started thread is destroyed.
 */
#include "Files/Sound/ZkOpenAL/ALCdevice_thread.h"

namespace
{
constexpr const char* kDeviceThreadMutexName = "TermMutex";
}

Thread* DeviceThread_Create()
{
    Thread* thread = new Thread{};
    thread->stopMutex = Mutex_Construct(new Mutex, kDeviceThreadMutexName);
    return thread;
}

void DeviceThread_RequestStop(Thread* thread)
{
    if (thread == nullptr)
        return;
    MutexLock lock(thread->stopMutex);
    thread->stopRequested.store(true, std::memory_order_release);
}

void DeviceThread_Destroy(Thread* thread, bool started)
{
    if (thread == nullptr)
        return;
    // The join comes first because a running thread may still use the record and mutex freed
    // below.
    if (started)
        Thread_Join(thread);
    delete Mutex_Destroy(thread->stopMutex);
    delete thread;
}
