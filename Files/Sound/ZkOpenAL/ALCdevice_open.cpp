// alcOpenDevice: the output device over the system library, or the null
// device when that one cannot be started.
#include "Files/Base/Console.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_null.h"
#include "Files/Sound/ZkOpenAL/ALCdevice_openal.h"
#include "Files/Sound/ZkOpenAL/ALu.h"

namespace
{
// Reads and clears the mixer's pending error.
bool TakePendingError()
{
    return g_ALLastError.exchange(AL_NO_ERROR) != AL_NO_ERROR;
}

// The opening steps of the system output; false at the first that fails.
// A device that opened nothing or started no thread would never mix, so
// every source it should play would stay playing for ever: that counts as a
// failure too, and the null device takes over.
bool StartSystemOutput(ALCdevice_openal* device)
{
    device->openPlayback();
    if (TakePendingError() || !device->SystemOutputOpen())
        return false;
    Mixer_SetupDevice(device);
    if (TakePendingError())
        return false;
    device->resetPlayback();
    if (TakePendingError())
        return false;
    device->startPlayback();
    return !TakePendingError() && device->Playing();
}

ALCdevice_struct* OpenNullDevice()
{
    auto* device = new ALCdevice_null();
    device->openPlayback();
    Mixer_SetupDevice(device);
    device->resetPlayback();
    device->startPlayback();
    return device;
}
} // namespace

extern "C" ALCdevice* alcOpenDevice(const ALCchar* /*deviceName*/)
{
    auto* device = new ALCdevice_openal();
    if (StartSystemOutput(device))
        return device;
    device->stopPlayback();
    device->closePlayback();
    delete device;
    g_pConsole->Output("Could not initialize audio output device.  Falling back to use dummy output.\n");
    return OpenNullDevice();
}
