// The real device source: the event devices through open, the evdev ioctls,
// read and access.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Files/IO/Linux/GamepadSource.h"

namespace
{

// Each call hands its arguments straight to a system call on a descriptor, so results and errno
// reach the caller as the kernel left them. The object keeps no state: the handle is the
// descriptor that Open returned, and it stays usable until Close.
class RealSource final : public GamepadSource
{
  public:
    int Open(const char* path) override { return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    void Close(int handle) override
    {
        if (handle >= 0)
            close(handle);
    }
    bool Exists(const char* path) override { return access(path, F_OK) == 0; }
    int Bits(int handle, int type, void* bits, size_t size) override
    {
        return ioctl(handle, EVIOCGBIT(type, size), bits);
    }
    int Name(int handle, char* name, size_t size) override { return ioctl(handle, EVIOCGNAME(size), name); }
    int Id(int handle, input_id* id) override { return ioctl(handle, EVIOCGID, id); }
    int Abs(int handle, int code, input_absinfo* info) override { return ioctl(handle, EVIOCGABS(code), info); }
    int SetNonBlocking(int handle) override
    {
        // F_SETFL replaces the whole set of status flags, so the current ones are read first and
        // kept.
        const int flags = fcntl(handle, F_GETFL);
        if (flags < 0)
            return -1;
        return fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    }
    ssize_t Read(int handle, void* buffer, size_t size) override { return read(handle, buffer, size); }
};

} // namespace

GamepadSource* GamepadSource_Real()
{
    // Built on the first call and shared by every later one; callers must not delete it.
    static RealSource source;
    return &source;
}
