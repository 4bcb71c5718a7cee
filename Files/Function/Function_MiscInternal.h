// Shared inside the misc family's files.
#pragma once

#include <cstdint>

class ZkObjectBase;

// Queues a text for the remote debugger as a debug message, for newer data
// files whose header does not disable the debugger and only while a queue is
// installed.
void Misc_QueueDebugText(const char* text);
