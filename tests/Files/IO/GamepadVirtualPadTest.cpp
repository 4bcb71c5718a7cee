// A virtual pad made through uinput from the replay tests' recording, read by
// the layer through the real device source.
#include "Files/IO/Linux/GamepadDevices.h"

#include <gtest/gtest.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Files/IO/Linux/GamepadRecording.h"
#include "Files/IO/Linux/GamepadSource.h"
#include "tests/Files/IO/GamepadTestSupport.h"

namespace
{

constexpr const char* kUinputPath = "/dev/uinput";
constexpr const char* kSlotPath = "/dev/input/event0";

// The real source, with slot 0's path leading to the virtual device's node
// (which the kernel may number beyond the 32 slots).
class RedirectingSource final : public GamepadSource
{
  public:
    explicit RedirectingSource(std::string node) : m_node(std::move(node)) {}
    int Open(const char* path) override { return Real()->Open(Redirect(path)); }
    void Close(int handle) override { Real()->Close(handle); }
    bool Exists(const char* path) override { return Real()->Exists(Redirect(path)); }
    int Bits(int handle, int type, void* bits, size_t size) override { return Real()->Bits(handle, type, bits, size); }
    int Name(int handle, char* name, size_t size) override { return Real()->Name(handle, name, size); }
    int Id(int handle, input_id* id) override { return Real()->Id(handle, id); }
    int Abs(int handle, int code, input_absinfo* info) override { return Real()->Abs(handle, code, info); }
    int SetNonBlocking(int handle) override { return Real()->SetNonBlocking(handle); }
    ssize_t Read(int handle, void* buffer, size_t size) override { return Real()->Read(handle, buffer, size); }

  private:
    static GamepadSource* Real() { return GamepadSource_Real(); }
    // Other slots lead nowhere, so no real device joins in.
    const char* Redirect(const char* path) const
    {
        return strcmp(path, kSlotPath) == 0 ? m_node.c_str() : "/nonexistent/gamepad-test";
    }
    std::string m_node;
};

// The recording's device as a libevdev description.
libevdev* DescribeDevice(const GamepadRecording& recording)
{
    libevdev* device = libevdev_new();
    libevdev_set_name(device, recording.name.c_str());
    libevdev_set_id_bustype(device, recording.id.bustype);
    libevdev_set_id_vendor(device, recording.id.vendor);
    libevdev_set_id_product(device, recording.id.product);
    libevdev_set_id_version(device, recording.id.version);
    // Key repeat (EV_REP) carries values the recording does not hold.
    for (int type = 1; type < kRecordingTypeCount; ++type)
    {
        if (type == EV_REP || recording.bitBytes[type] == 0)
            continue;
        libevdev_enable_event_type(device, unsigned(type));
        const int codes = type == EV_ABS ? kRecordingAbsCount : recording.bitBytes[type] * 8;
        for (int code = 0; code < codes && code < recording.bitBytes[type] * 8; ++code)
        {
            if ((recording.bits[type][code / 8] & (1u << (code % 8))) == 0)
                continue;
            const void* data = type == EV_ABS ? &recording.abs[code] : nullptr;
            libevdev_enable_event_code(device, unsigned(type), unsigned(code), data);
        }
    }
    return device;
}

struct VirtualPad
{
    libevdev* device = nullptr;
    libevdev_uinput* uinput = nullptr;
    ~VirtualPad()
    {
        if (uinput != nullptr)
            libevdev_uinput_destroy(uinput);
        if (device != nullptr)
            libevdev_free(device);
    }
    // Writes the recording's next frame (up to and including SYN_REPORT).
    void WriteFrame(const GamepadRecording& recording, size_t* next)
    {
        while (*next < recording.events.size())
        {
            const input_event& event = recording.events[(*next)++];
            libevdev_uinput_write_event(uinput, event.type, event.code, event.value);
            if (event.type == EV_SYN && event.code == SYN_REPORT)
                return;
        }
    }
};

// Puts the layer back on the real source, whichever way the test ends.
struct SourceGuard
{
    ~SourceGuard()
    {
        Gamepad_Shutdown();
        Gamepad_SetDeviceSource(nullptr);
    }
};

TEST(GamepadVirtualPadTest, RecordedPadReadThroughTheRealSource)
{
    if (access(kUinputPath, W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/uinput: virtual-pad test skipped";

    GamepadRecording recording;
    std::string error;
    ASSERT_TRUE(
        GamepadRecording_Parse(GamepadTest_WithId(kWiredPadRecording, "0003 1209 5a0f 0001"), &recording, &error))
        << error;
    VirtualPad pad;
    pad.device = DescribeDevice(recording);
    ASSERT_EQ(libevdev_uinput_create_from_device(pad.device, LIBEVDEV_UINPUT_OPEN_MANAGED, &pad.uinput), 0);
    const char* node = libevdev_uinput_get_devnode(pad.uinput);
    ASSERT_NE(node, nullptr);
    if (access(node, R_OK) != 0)
        GTEST_SKIP() << "virtual pad made but its node " << node << " is not readable: virtual-pad test skipped";

    GamepadTestScope scope;
    RedirectingSource source(node);
    SourceGuard guard;
    Gamepad_SetDeviceSource(&source);
    Gamepad_Init();
    Gamepad_Poll();
    CGamepad* gamepad = Gamepad_Get(0);
    EXPECT_TRUE(gamepad->connected);
    ASSERT_NE(gamepad->guidText, nullptr);
    EXPECT_STREQ(gamepad->guidText, "03000000091200000f5a000001000000");
    EXPECT_EQ(gamepad->buttonCount, 11);
    EXPECT_EQ(gamepad->axisCount, 6);
    EXPECT_EQ(gamepad->hatCount, 1);

    size_t next = 0;
    pad.WriteFrame(recording, &next); // south down
    Gamepad_Poll();
    EXPECT_TRUE(gamepad->ButtonPressed(0));
    pad.WriteFrame(recording, &next); // hat up-left
    Gamepad_Poll();
    EXPECT_EQ(gamepad->HatValue(0), 9);
    EXPECT_FALSE(gamepad->ButtonPressed(0));
    EXPECT_TRUE(gamepad->ButtonDown(0));
    pad.WriteFrame(recording, &next); // X released
    Gamepad_Poll();
    EXPECT_EQ(gamepad->HatValue(0), 1);
    pad.WriteFrame(recording, &next); // south up, stick right
    Gamepad_Poll();
    EXPECT_TRUE(gamepad->ButtonReleased(0));
    EXPECT_FLOAT_EQ(gamepad->AxisValue(0), 32767.0f / 32768.0f);
}

} // namespace
