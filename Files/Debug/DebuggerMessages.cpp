// What the status reply carries besides the game's state: the queue of short
// typed messages, the forwarded console text, the frame-rate record and the
// memory figures.
#include "Files/Debug/Debugger.h"

#include "Files/Code/ObjectMembers.h"
#include "Files/Debug/DebuggerInternal.h"
#include "Files/Runner/GameData.h"
#include "Files/Support/Linux/Timing.h"
#include "Platform/MemoryManager.h"

#include <malloc.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
constexpr int kMessageQueueLimit = 4096;
constexpr int kMessageQueueFirstCapacity = 64;
constexpr int kMessageTextSize = 512;
// A full forward buffer still has room for the terminator: 32766 bytes of text and the NUL take
// 32767 of the 32768.
constexpr int kForwardBufferSize = 32768;
// Held text and the new text together stay at or below this many bytes.
constexpr int kForwardTextLimit = 32766;
constexpr int kFrameRateHistorySize = 128;

DebuggerMessage* s_messages = nullptr; // MemoryManager block
uint16_t s_messageCount = 0;
// Doubling from 64 ends at 8192, since no message is added past 4096, so the capacity fits 16
// bits.
uint16_t s_messageCapacity = 0;

char* s_forward = nullptr; // MemoryManager block of kForwardBufferSize bytes
int s_forwardLength = 0;

float s_rates[kFrameRateHistorySize] = {};
int s_rateCount = 0;
float s_rateSum = 0.0f;
int32_t s_rateSumCount = 0;

// When the reallocation fails, the old block, its messages and its capacity stay as they were, and
// only the new message is lost.
bool GrowQueue()
{
    const int capacity = s_messageCapacity == 0 ? kMessageQueueFirstCapacity : s_messageCapacity * 2;
    auto* grown = static_cast<DebuggerMessage*>(ZK_REALLOC(s_messages, sizeof(DebuggerMessage) * capacity));
    if (grown == nullptr)
        return false;
    s_messages = grown;
    s_messageCapacity = static_cast<uint16_t>(capacity);
    return true;
}

void AppendMessage(uint16_t type, const char* text)
{
    if (s_messageCount >= kMessageQueueLimit)
        return;
    // Growth comes one slot early: with 63 messages and a capacity of 64 the queue goes to 128
    // before the 64th is stored.
    if (s_messageCount + 1 >= s_messageCapacity && !GrowQueue())
        return;
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    memcpy(copy, text, length + 1);
    // The queue owns the copy until Debug_FreeMessages.
    s_messages[s_messageCount++] = DebuggerMessage{type, copy};
}

template <typename T> T Clamped(uint64_t value)
{
    constexpr auto highest = static_cast<uint64_t>(std::numeric_limits<T>::max());
    return static_cast<T>(value > highest ? highest : value);
}
} // namespace

void Debug_QueueMessage(uint16_t type, const char* format, ...)
{
    // A full queue is checked here as well, which spares the formatting of a message that would be
    // dropped.
    if (format == nullptr || s_messageCount >= kMessageQueueLimit)
        return;
    char text[kMessageTextSize];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the NUL.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    AppendMessage(type, text);
}

void Debug_QueueMessageText(int32_t type, const char* text)
{
    // The text goes through "%s" so that a percent sign in it is not read as a conversion.
    if (Debugger_InterfaceExists() && text != nullptr)
        Debug_QueueMessage(static_cast<uint16_t>(type), "%s", text);
}

int Debug_MessageCount()
{
    return s_messageCount;
}

// The pointer is null before the first message and can go stale whenever a later message grows the
// queue.
const DebuggerMessage* Debug_Messages()
{
    return s_messages;
}

// Frees the texts but keeps the array and its capacity for the next messages.
void Debug_FreeMessages()
{
    for (int i = 0; i < s_messageCount; ++i)
        ZK_FREE(s_messages[i].text);
    s_messageCount = 0;
}

void Debug_ForwardConsoleText(const char* text)
{
    if (text == nullptr)
        return;
    if (s_forward == nullptr)
        s_forward = static_cast<char*>(ZK_ALLOC_ZEROED(kForwardBufferSize));
    const size_t length = strlen(text);
    // A text that does not fit is dropped whole, never cut: with 32760 bytes held, 6 more are
    // taken and 7 are not. A shorter one may still fit afterwards.
    if (static_cast<size_t>(s_forwardLength) + length > static_cast<size_t>(kForwardTextLimit))
        return;
    // The copy starts on the old terminator and brings its own, so the buffer stays one string.
    memcpy(s_forward + s_forwardLength, text, length + 1);
    s_forwardLength += static_cast<int>(length);
}

const char* Debug_ForwardedText(int* length)
{
    // Null means no text has come since the buffer was last freed; after a clear the result is an
    // empty string instead.
    if (length != nullptr)
        *length = s_forward != nullptr ? s_forwardLength : 0;
    return s_forward;
}

void Debug_ClearForwardedText()
{
    s_forwardLength = 0;
    if (s_forward != nullptr)
        s_forward[0] = '\0';
}

int Debug_ForwardCapacity()
{
    return s_forward != nullptr ? kForwardBufferSize : 0;
}

void Debugger_RecordFrameRate()
{
    const int64_t duration = g_GameTimer.lastFrameTime;
    if (duration <= 0)
        return;
    // The frame time is in microseconds, so 20000 gives a rate of 50.
    const auto rate = static_cast<float>(static_cast<double>(kMicrosecondsPerSecond) / static_cast<double>(duration));
    if (GameData_IsMajorVersion2())
    {
        // Once 128 rates are held, newer ones are dropped until Debugger_ClearFrameRates.
        if (s_rateCount < kFrameRateHistorySize)
            s_rates[s_rateCount++] = rate;
        return;
    }
    s_rateSum += rate;
    ++s_rateSumCount;
}

int Debugger_FrameRates(const float** rates)
{
    if (rates != nullptr)
        *rates = s_rates;
    return s_rateCount;
}

void Debugger_ClearFrameRates()
{
    s_rateCount = 0;
}

// Averages the rates since the last call and starts over: 60 and 31 give 45, the fraction being
// cut. Without a recorded frame it returns 0.
int32_t Debugger_TakeAverageRate()
{
    const int32_t average =
        s_rateSumCount > 0 ? static_cast<int32_t>(s_rateSum / static_cast<float>(s_rateSumCount)) : 0;
    s_rateSum = 0.0f;
    s_rateSumCount = 0;
    return average;
}

// mallinfo2's figures are size_t; the reply's fields are an int32 and an
// int64, so each figure is clamped to its field (used never below 0).
void Debug_GetMemoryFigures(int32_t* used, int64_t* freeBytes)
{
    const struct mallinfo2 info = mallinfo2();
    // These bytes are moved from the used figure to the free one: 100 taken with 30 spare reports
    // 70 used.
    const uint64_t spare = MemoryManager_GetBucketBytesFree() + GC_FreeCellBytes();
    const uint64_t taken = static_cast<uint64_t>(info.hblkhd) + static_cast<uint64_t>(info.uordblks);
    // The comparison keeps the unsigned subtraction from wrapping to a huge value.
    if (used != nullptr)
        *used = Clamped<int32_t>(taken > spare ? taken - spare : 0);
    if (freeBytes != nullptr)
        *freeBytes = Clamped<int64_t>(static_cast<uint64_t>(info.fordblks) + spare);
}

void Debugger_FreeRecords()
{
    // The texts must go first, as they are reached through the array freed next.
    Debug_FreeMessages();
    ZK_FREE(s_messages);
    s_messages = nullptr;
    // With a null array and a capacity of 0, the next message starts the queue again at 64.
    s_messageCapacity = 0;
    ZK_FREE(s_forward);
    s_forward = nullptr;
    s_forwardLength = 0;
    s_rateCount = 0;
    s_rateSum = 0.0f;
    s_rateSumCount = 0;
}
