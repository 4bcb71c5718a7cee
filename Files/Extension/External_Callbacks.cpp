// The entry points a "RegisterCallbacks" function receives, in order: post an
// asynchronous event with a map, make a map with values, add a real, add a
// text. All four are safe on any thread; the two adds are the checked ones,
// so a bad handle or a null key from native code adds nothing.
#include <cstring>

#include "Files/Extension/External.h"
#include "Files/Extension/ExternalInternal.h"
#include "Files/IO/Async.h"
#include "Files/Support/AsyncMaps.h"

namespace
{

constexpr const char* kRegisterCallbacksName = "RegisterCallbacks";

using RegisterCallbacksFn = void (*)(void* postEvent, void* createMap, void* addReal, void* addString);

} // namespace

void External_HandCallbacks(const ExternalFunction* record)
{
    // A runner-signature function takes other arguments; only plain ones
    // receive the entry points.
    if (strstr(record->symbolName, kRegisterCallbacksName) == nullptr || record->callKind == kExternalCallRunner)
        return;
    reinterpret_cast<RegisterCallbacksFn>(record->function)(
        reinterpret_cast<void*>(&Async_PostEvent), reinterpret_cast<void*>(&DsMap_CreateWithValues),
        reinterpret_cast<void*>(&DsMap_AddRealChecked), reinterpret_cast<void*>(&DsMap_AddStringChecked));
}
