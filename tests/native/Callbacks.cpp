// "RegisterCallbacks": receives the runner's four entry points for
// asynchronous events and, from a thread of its own, posts one event whose
// map holds "type" = "zktest_callback" and "value" = 42. The thread is joined
// before the function returns.
#include <cstdint>
#include <thread>

#include "NativeRecord.h"

namespace
{

using PostEventFn = void (*)(int32_t map, int eventKind);
using CreateMapFn = int32_t (*)(int32_t count, ...);
using AddRealFn = int32_t (*)(int32_t map, const char* key, double value);
using AddStringFn = int32_t (*)(int32_t map, const char* key, const char* text);

// The asynchronous "system" event.
constexpr int kSystemEvent = 75;
constexpr double kPostedValue = 42;

} // namespace

extern "C" void RegisterCallbacks(void* post, void* createMap, void* addReal, void* addString)
{
    NativeRecord("RegisterCallbacks(%s)",
                 post != nullptr && createMap != nullptr && addReal != nullptr && addString != nullptr ? "all set"
                                                                                                       : "null entry");
    if (post == nullptr || createMap == nullptr || addReal == nullptr || addString == nullptr)
        return;
    std::thread poster(
        [=]
        {
            const int32_t map = reinterpret_cast<CreateMapFn>(createMap)(0);
            reinterpret_cast<AddStringFn>(addString)(map, "type", "zktest_callback");
            reinterpret_cast<AddRealFn>(addReal)(map, "value", kPostedValue);
            reinterpret_cast<PostEventFn>(post)(map, kSystemEvent);
        });
    poster.join();
}
