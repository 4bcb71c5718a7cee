// The thread object an output device keeps: made with its "TermMutex" when
// the device is built, started by startPlayback, told to stop under that mutex
// and joined only when it was started.
#pragma once

#include "Platform/Thread.h"

// A zeroed Thread with its own recursive stop mutex; not started.
Thread* DeviceThread_Create();
// Sets the stop-requested byte under the thread's mutex. Null is ignored.
void DeviceThread_RequestStop(Thread* thread);
// Joins the thread when it was started, then frees it and its mutex. Null is ignored.
void DeviceThread_Destroy(Thread* thread, bool started);
