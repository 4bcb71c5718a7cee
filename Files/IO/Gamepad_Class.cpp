// One pad record: value arrays, GUID, mapping, thresholds and the connection
// state with its "gamepad discovered" / "gamepad lost" events.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Files/IO/Async.h"
#include "Files/IO/Gamepad.h"
#include "Files/IO/GamepadMapping.h"
#include "Files/Support/AsyncMaps.h"
#include "Platform/MemoryManager.h"

namespace
{

// Holds the state of one pad as pairs of current and previous arrays, whose difference between two
// updates is what shows a press or a release. Resizing, updating and clearing treat both arrays of
// a pair alike, so they share one count. A new GUID also selects the mapping from the shared list,
// and a change of connection posts an event. The pad owns its arrays, its GUID text, its options
// and any mapping without the database flag.
constexpr int32_t kConnectionEventEntries = 2;
constexpr int kGuidTextSize = kGamepadGuidBytes * 2 + 1;

// Moves the values to a fresh zeroed block and frees the old one, so the caller must replace its
// pointer with the result. Going from 4 to 6 elements keeps the 4 and leaves two zeros; going from
// 6 to 4 drops the last two.
template <typename T> T* ResizeArray(T* array, int oldCount, int newCount)
{
    if (newCount <= 0)
    {
        ZK_FREE(array);
        return nullptr;
    }
    auto* fresh = static_cast<T*>(ZK_ALLOC_ZEROED(sizeof(T) * size_t(newCount)));
    if (array != nullptr && oldCount > 0)
        memcpy(fresh, array, sizeof(T) * size_t(oldCount < newCount ? oldCount : newCount));
    ZK_FREE(array);
    return fresh;
}

template <typename T> void ZeroArray(T* array, int count)
{
    if (array != nullptr && count > 0)
        memset(array, 0, sizeof(T) * size_t(count));
}

template <typename T> void CopyArray(T* destination, const T* source, int count)
{
    if (destination != nullptr && source != nullptr && count > 0)
        memcpy(destination, source, sizeof(T) * size_t(count));
}

float Clamp01(float value)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f))
        return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

} // namespace

void Gamepad_PostConnectionEvent(const CGamepad* pad, bool on)
{
    const double index = double(Gamepad_IndexOf(pad));
    // The count must match the groups of key, number and text that follow. A pad that is not in
    // the table is reported with index -1.
    const int32_t map =
        DsMap_CreateWithValues(kConnectionEventEntries, "event_type", 0.0, on ? kGamepadDiscovered : kGamepadLost,
                               "pad_index", index, static_cast<const char*>(nullptr));
    Async_PostEvent(map, kAsyncEventSystem);
}

CGamepad::CGamepad()
{
    Resize(kGamepadDefaultButtons, kGamepadDefaultAxes, 0);
}

CGamepad::~CGamepad()
{
    Resize(0, 0, 0);
    // Deletes the mapping only if the pad owns it; a record of the shared list stays.
    SetMapping(nullptr);
    ZK_FREE(guidText);
    for (int i = 0; i < optionCount; ++i)
    {
        ZK_FREE(options[i].name);
        if (RValue_IsRefKind(RValue_Kind(&options[i].value)))
            RValue_DropRef(&options[i].value);
    }
    ZK_FREE(options);
}

void CGamepad::SetConnected(bool on)
{
    if (on == connected)
    {
        // A pad that is already off is still cleared, but no second event is posted.
        if (!on)
            ClearState();
        return;
    }
    connected = on;
    Gamepad_PostConnectionEvent(this, on);
    if (!on)
        ClearState();
}

void CGamepad::SetGuid(const uint8_t guid[kGamepadGuidBytes])
{
    if (guidText == nullptr)
        guidText = static_cast<char*>(ZK_ALLOC(kGuidTextSize));
    // Each write puts two digits and a terminator, and the next byte's digits overwrite that
    // terminator; byte 10 becomes "0a".
    for (int i = 0; i < kGamepadGuidBytes; ++i)
        snprintf(guidText + 2 * i, 3, "%02x", guid[i]);
    // An unknown GUID gives null here, which drops the mapping of the former device.
    SetMapping(GamepadMappings_Find(guid));
}

void CGamepad::SetDescription(const char* text)
{
    if (text == nullptr)
        text = "";
    // Compares only as many characters as the field can hold, so a long text matches its own
    // shortened copy.
    if (strncmp(description, text, sizeof(description) - 1) == 0)
        return;
    snprintf(description, sizeof(description), "%s", text);
}

void CGamepad::Resize(int newButtons, int newAxes, int newHats)
{
    newButtons = newButtons > 0 ? newButtons : 0;
    newAxes = newAxes > 0 ? newAxes : 0;
    newHats = newHats > 0 ? newHats : 0;
    if (newButtons != buttonCount || buttons == nullptr)
    {
        buttons = ResizeArray(buttons, buttonCount, newButtons);
        buttonsPrevious = ResizeArray(buttonsPrevious, buttonCount, newButtons);
        // The count changes only after both arrays are resized, because each copy needs the old
        // one.
        buttonCount = newButtons;
    }
    if (newAxes != axisCount || axes == nullptr)
    {
        axes = ResizeArray(axes, axisCount, newAxes);
        axesPrevious = ResizeArray(axesPrevious, axisCount, newAxes);
        axisCount = newAxes;
    }
    if (newHats != hatCount || hats == nullptr)
    {
        hats = ResizeArray(hats, hatCount, newHats);
        hatsPrevious = ResizeArray(hatsPrevious, hatCount, newHats);
        hatCount = newHats;
    }
}

void CGamepad::Update(const float* newButtons, const float* newAxes, const int* newHats)
{
    // The current values must be saved before the new ones overwrite them. A null source leaves
    // its current array alone, so current and previous become equal and show no change. Any other
    // source must hold at least the pad's count of values.
    CopyArray(buttonsPrevious, buttons, buttonCount);
    CopyArray(axesPrevious, axes, axisCount);
    CopyArray(hatsPrevious, hats, hatCount);
    CopyArray(buttons, newButtons, buttonCount);
    CopyArray(axes, newAxes, axisCount);
    CopyArray(hats, newHats, hatCount);
}

void CGamepad::ClearState()
{
    ZeroArray(buttons, buttonCount);
    // With the previous values zeroed too, a button held at disconnection does not show up as
    // released.
    ZeroArray(buttonsPrevious, buttonCount);
    ZeroArray(axes, axisCount);
    ZeroArray(axesPrevious, axisCount);
    ZeroArray(hats, hatCount);
    ZeroArray(hatsPrevious, hatCount);
    for (int i = 0; i < optionCount; ++i)
    {
        if (RValue_IsRefKind(RValue_Kind(&options[i].value)))
            RValue_DropRef(&options[i].value);
        // Replaces the dropped reference, so that the destructor does not find it again. The
        // option keeps its name and place.
        options[i].value = RValue_MakeUndefined();
        options[i].set = false;
    }
}

void CGamepad::SetVibration(float left, float right)
{
    vibrationLeft = Clamp01(left);
    vibrationRight = Clamp01(right);
}

int CGamepad::FindOption(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < optionCount; ++i)
        if (options[i].name != nullptr && strcmp(options[i].name, name) == 0)
            return i;
    return -1;
}

bool CGamepad::SetOption(const char* name, const RValue& value)
{
    const int index = FindOption(name);
    // Options are not created here; an unknown name changes nothing.
    if (index < 0)
        return false;
    RValue_Assign(&options[index].value, &value);
    options[index].set = true;
    return true;
}

void CGamepad::SetMapping(GamepadMapping* mapping)
{
    // Without this test, setting an owned mapping again would delete the record the pad is about
    // to keep.
    if (mapping == m_mapping)
        return;
    if (m_mapping != nullptr && !m_mapping->database)
        GamepadMapping_Delete(m_mapping);
    m_mapping = mapping;
}
