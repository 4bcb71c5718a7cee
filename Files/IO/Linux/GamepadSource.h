// Where the gamepad layer reads its devices from.
//
// Every device access of the layer goes through one GamepadSource: the real
// one reaches the event devices through open, the evdev ioctls, read and
// access; the replay one (GamepadSourceReplay.h) serves devices described by
// recordings, so tests and test game programs see pads without hardware.
//
// Handles are the source's own small integers (descriptors for the real
// source), never addresses. Every query returns what the ioctl would: a count
// of bytes or 0 on success, -1 on failure.
#pragma once

#include <linux/input.h>

#include <cstddef>
#include <sys/types.h>

class GamepadSource
{
  public:
    virtual ~GamepadSource() = default;

    // Read-only and non-blocking; -1 when the device cannot be opened.
    virtual int Open(const char* path) = 0;
    virtual void Close(int handle) = 0;
    // Whether the device path exists (the hot-plug check).
    virtual bool Exists(const char* path) = 0;
    // EVIOCGBIT(type, size): the bit mask of the codes of an event type (type
    // 0: the event types). Bytes copied, or -1.
    virtual int Bits(int handle, int type, void* bits, size_t size) = 0;
    // EVIOCGNAME(size): the name, NUL-ended. Bytes copied, or -1.
    virtual int Name(int handle, char* name, size_t size) = 0;
    // EVIOCGID. 0, or -1.
    virtual int Id(int handle, input_id* id) = 0;
    // EVIOCGABS(code): the axis's value and range. 0, or -1.
    virtual int Abs(int handle, int code, input_absinfo* info) = 0;
    // Makes the handle non-blocking (O_NONBLOCK). 0, or -1.
    virtual int SetNonBlocking(int handle) = 0;
    // Whole input_event records; 0 or -1 when nothing is waiting.
    virtual ssize_t Read(int handle, void* buffer, size_t size) = 0;
};

// The source reading "/dev/input/event%d" for real.
GamepadSource* GamepadSource_Real();

// Installs the source the layer reads from (null: the real one) and returns
// the one it replaces. Before Gamepad_Init it only takes effect; once the
// pads exist, every device open through the old source is closed (a
// connected pad gets "gamepad lost") and every slot is opened and probed
// again through the new one. The source must outlive its use.
GamepadSource* Gamepad_SetDeviceSource(GamepadSource* source);
// The source in use.
GamepadSource* Gamepad_DeviceSource();
