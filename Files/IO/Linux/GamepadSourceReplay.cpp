// The replay device source.
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "Files/IO/Linux/GamepadSourceReplay.h"

namespace
{

// Replay handles count up from here, apart from descriptors in logs.
constexpr int kFirstReplayHandle = 1000;

} // namespace

// A plugged-in device with its playback position. Handles refer to it by serial instead of by
// pointer, so erasing it leaves no handle with a dangling pointer.
struct GamepadReplaySource::Device
{
    std::string path;
    // New for every Plug, so a handle opened before a replacement at the same path does not reach
    // the new device.
    uint64_t serial = 0;
    GamepadRecording recording;
    size_t next = 0; // the next recorded event to deliver
    bool autoStep = false;
};

struct GamepadReplaySource::Handle
{
    int id = -1;
    uint64_t serial = 0; // of the device it was opened on
    // Each handle has its own queue, so one reader draining its events takes none from another.
    std::deque<input_event> queue;
    bool inBurst = false; // a read burst is under way (auto-step)
};

// Defined here because the unique_ptr members need Device and Handle to be complete types when
// they are destroyed.
GamepadReplaySource::GamepadReplaySource() = default;
GamepadReplaySource::~GamepadReplaySource() = default;

// The text is parsed before the old device is removed, so a recording that fails to parse leaves
// the one at the path in place.
bool GamepadReplaySource::Plug(const std::string& path, const std::string& recordingText, std::string* error)
{
    auto device = std::make_unique<Device>();
    if (!GamepadRecording_Parse(recordingText, &device->recording, error))
        return false;
    Unplug(path);
    device->path = path;
    device->serial = m_nextSerial++;
    m_devices.push_back(std::move(device));
    return true;
}

bool GamepadReplaySource::PlugFile(const std::string& path, const std::string& fileName, std::string* error)
{
    std::ifstream file(fileName, std::ios::binary);
    if (!file)
    {
        *error = "cannot read recording " + fileName;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return Plug(path, text.str(), error);
}

// Open handles stay in m_handles and in the OpenHandles count until they are closed; they fail
// because DeviceOf no longer finds their serial.
void GamepadReplaySource::Unplug(const std::string& path)
{
    for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        if ((*it)->path == path)
        {
            m_devices.erase(it);
            return;
        }
}

// Events left after the last SYN_REPORT still count as a frame. With five events and a SYN_REPORT
// at index 2, the first call delivers 0 to 2, the second 3 and 4, and the third returns false.
bool GamepadReplaySource::Step(const std::string& path)
{
    Device* device = FindDevice(path);
    if (device == nullptr || device->next >= device->recording.events.size())
        return false;
    while (device->next < device->recording.events.size())
    {
        const input_event event = device->recording.events[device->next++];
        Deliver(device, event);
        if (event.type == EV_SYN && event.code == SYN_REPORT)
            break;
    }
    return true;
}

// Adds no SYN_REPORT, so the caller sends one to end a frame. The recording's position does not
// move, and the event's time stays zero.
bool GamepadReplaySource::Send(const std::string& path, uint16_t type, uint16_t code, int32_t value)
{
    Device* device = FindDevice(path);
    if (device == nullptr)
        return false;
    input_event event = {};
    event.type = type;
    event.code = code;
    event.value = value;
    Deliver(device, event);
    return true;
}

void GamepadReplaySource::SetAutoStep(const std::string& path, bool on)
{
    if (Device* device = FindDevice(path))
        device->autoStep = on;
}

int GamepadReplaySource::OpenCalls(const std::string& path) const
{
    const auto it = m_openCalls.find(path);
    return it != m_openCalls.end() ? it->second : 0;
}

int GamepadReplaySource::OpenHandles() const
{
    return int(m_handles.size());
}

int GamepadReplaySource::Open(const char* path)
{
    ++m_openCalls[path];
    Device* device = FindDevice(path);
    if (device == nullptr)
    {
        errno = ENOENT;
        return -1;
    }
    auto handle = std::make_unique<Handle>();
    // Numbers run 1000, 1001 and so on and are not reused after Close, so a stale handle does not
    // match a newer one.
    handle->id = kFirstReplayHandle + m_nextHandle++;
    handle->serial = device->serial;
    m_handles.push_back(std::move(handle));
    // The local pointer is empty after the move, so the id is read from the stored handle.
    return m_handles.back()->id;
}

void GamepadReplaySource::Close(int handle)
{
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it)
        if ((*it)->id == handle)
        {
            m_handles.erase(it);
            return;
        }
}

bool GamepadReplaySource::Exists(const char* path)
{
    return FindDevice(path) != nullptr;
}

int GamepadReplaySource::Bits(int handle, int type, void* bits, size_t size)
{
    const Device* device = DeviceOf(handle);
    if (device == nullptr || type < 0 || type >= kRecordingTypeCount)
        return -1;
    // Capped at the stored mask: with KEY_CNT at 768 a mask has 96 bytes, so a 200-byte request
    // copies 96 and returns 96.
    const size_t count = size < size_t(kRecordingBitBytes) ? size : size_t(kRecordingBitBytes);
    memcpy(bits, device->recording.bits[type], count);
    return int(count);
}

int GamepadReplaySource::Name(int handle, char* name, size_t size)
{
    const Device* device = DeviceOf(handle);
    if (device == nullptr || size == 0)
        return -1;
    const std::string& text = device->recording.name;
    // One byte is kept for the terminator: "Gamepad" into a size of 4 gives "Gam" plus the NUL and
    // returns 4.
    const size_t count = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(name, text.data(), count);
    name[count] = '\0';
    return int(count + 1);
}

int GamepadReplaySource::Id(int handle, input_id* id)
{
    const Device* device = DeviceOf(handle);
    if (device == nullptr)
        return -1;
    *id = device->recording.id;
    return 0;
}

// The value is the last one delivered, not necessarily the one recorded, since Deliver updates it.
// Axes without hasAbs fail.
int GamepadReplaySource::Abs(int handle, int code, input_absinfo* info)
{
    const Device* device = DeviceOf(handle);
    if (device == nullptr || code < 0 || code >= kRecordingAbsCount || !device->recording.hasAbs[code])
        return -1;
    *info = device->recording.abs[code];
    return 0;
}

// Reads here do not wait, so only the handle is checked.
int GamepadReplaySource::SetNonBlocking(int handle)
{
    return FindHandle(handle) != nullptr ? 0 : -1;
}

ssize_t GamepadReplaySource::Read(int handle, void* buffer, size_t size)
{
    Handle* open = FindHandle(handle);
    Device* device = DeviceOf(handle);
    if (open == nullptr || device == nullptr)
    {
        errno = ENODEV;
        return -1;
    }
    // A reader is expected to call until nothing is waiting. The first call of such a burst steps
    // once, the following ones only drain the queue, and the failing one clears inBurst so that
    // the next poll steps again. Without the flag, one poll would run through the whole recording.
    if (device->autoStep && !open->inBurst)
    {
        open->inBurst = true;
        Step(device->path);
    }
    // Only whole events are copied: with 24-byte events, a 100-byte buffer takes 4 and the rest
    // stay queued for the next call.
    const size_t room = size / sizeof(input_event);
    if (open->queue.empty() || room == 0)
    {
        open->inBurst = false;
        errno = EAGAIN;
        return -1;
    }
    auto* events = static_cast<input_event*>(buffer);
    size_t count = 0;
    for (; count < room && !open->queue.empty(); ++count)
    {
        events[count] = open->queue.front();
        open->queue.pop_front();
    }
    return ssize_t(count * sizeof(input_event));
}

GamepadReplaySource::Device* GamepadReplaySource::FindDevice(const std::string& path) const
{
    for (const auto& device : m_devices)
        if (device->path == path)
            return device.get();
    return nullptr;
}

GamepadReplaySource::Handle* GamepadReplaySource::FindHandle(int handle) const
{
    for (const auto& open : m_handles)
        if (open->id == handle)
            return open.get();
    return nullptr;
}

// Matches by serial, not path, so null means either an unknown handle or a device since unplugged
// or replaced.
GamepadReplaySource::Device* GamepadReplaySource::DeviceOf(int handle) const
{
    const Handle* open = FindHandle(handle);
    if (open == nullptr)
        return nullptr;
    for (const auto& device : m_devices)
        if (device->serial == open->serial)
            return device.get();
    return nullptr;
}

void GamepadReplaySource::Deliver(Device* device, const input_event& event)
{
    // The axis value is updated even when no handle is open, so a later Abs reports the current
    // position. The code check keeps the index inside the array.
    if (event.type == EV_ABS && event.code < kRecordingAbsCount)
        device->recording.abs[event.code].value = event.value;
    for (const auto& open : m_handles)
        if (open->serial == device->serial)
            open->queue.push_back(event);
}
