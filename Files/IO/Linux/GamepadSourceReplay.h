// A device source that replays recorded devices (GamepadRecording.h), for
// tests and test game programs: pads without hardware, under the real layer.
//
// Use:
//   static GamepadReplaySource replay;            // outlives its use
//   std::string error;
//   replay.PlugFile("/dev/input/event0", "pad.evemu", &error);
//   Gamepad_SetDeviceSource(&replay);             // before or after Gamepad_Init
//   replay.SetAutoStep("/dev/input/event0", true); // one recorded frame a step
//
// A recording's events are delivered frame by frame: a frame is the events up
// to and including the next SYN_REPORT. Step() delivers the next frame at
// once; with auto-step on, every poll's reading of an open device starts by
// delivering the next frame, so a game running under the real runner sees one
// frame per step. Delivered events go to every open handle of the device and
// update the axis values that Abs reports; a handle only sees events sent
// while it is open. Unplug() removes the device: its path no longer exists
// and its open handles fail to read, as a real device that went away.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Files/IO/Linux/GamepadRecording.h"
#include "Files/IO/Linux/GamepadSource.h"

class GamepadReplaySource final : public GamepadSource
{
  public:
    GamepadReplaySource();
    ~GamepadReplaySource() override;

    // Plugs a device in at a path (replacing one there). False, with the
    // reason in *error, when the recording does not parse.
    bool Plug(const std::string& path, const std::string& recordingText, std::string* error);
    bool PlugFile(const std::string& path, const std::string& fileName, std::string* error);
    void Unplug(const std::string& path);

    // Delivers the device's next recorded frame; false when no device is at
    // the path or its recording is over.
    bool Step(const std::string& path);
    // Delivers one event now; false when no device is at the path.
    bool Send(const std::string& path, uint16_t type, uint16_t code, int32_t value);
    void SetAutoStep(const std::string& path, bool on);

    // Open() calls made for a path, whether or not they succeeded.
    int OpenCalls(const std::string& path) const;
    // Handles open now (on any path).
    int OpenHandles() const;

    int Open(const char* path) override;
    void Close(int handle) override;
    bool Exists(const char* path) override;
    int Bits(int handle, int type, void* bits, size_t size) override;
    int Name(int handle, char* name, size_t size) override;
    int Id(int handle, input_id* id) override;
    int Abs(int handle, int code, input_absinfo* info) override;
    int SetNonBlocking(int handle) override;
    ssize_t Read(int handle, void* buffer, size_t size) override;

    GamepadReplaySource(const GamepadReplaySource&) = delete;
    GamepadReplaySource& operator=(const GamepadReplaySource&) = delete;

  private:
    struct Device;
    struct Handle;
    Device* FindDevice(const std::string& path) const;
    Device* DeviceOf(int handle) const;
    Handle* FindHandle(int handle) const;
    void Deliver(Device* device, const input_event& event);

    std::vector<std::unique_ptr<Device>> m_devices;
    std::vector<std::unique_ptr<Handle>> m_handles;
    std::map<std::string, int> m_openCalls;
    uint64_t m_nextSerial = 1;
    int m_nextHandle = 0;
};
