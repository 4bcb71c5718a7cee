#include "Linux/UrlOpen.h"

#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// Set only by the test seam; empty means kUrlOpenerPath. A fixed buffer, so
// the forked children read it without allocating.
char s_OpenerOverride[kUrlOpenerPathMax] = {};

// Runs in the forked child only: between fork and exec nothing but
// async-signal-safe calls (no allocation, no locks, no output), since the
// child holds a copy of just this thread. It forks the opener and ends at
// once, never returning into the engine.
[[noreturn]] void Child_StartOpener(char* const argv[])
{
    const pid_t opener = fork();
    if (opener == 0)
    {
        execvp(argv[0], argv);
        _exit(kUrlOpenerExecFailedStatus);
    }
    _exit(opener < 0 ? kUrlOpenerExecFailedStatus : 0);
}

} // namespace

const char* UrlOpen_OpenerPath()
{
    return s_OpenerOverride[0] != '\0' ? s_OpenerOverride : kUrlOpenerPath;
}

void UrlOpen_SetOpenerForTests(const char* path)
{
    if (path == nullptr)
    {
        s_OpenerOverride[0] = '\0';
        return;
    }
    const size_t length = strlen(path);
    if (length >= sizeof(s_OpenerOverride))
        return;
    memcpy(s_OpenerOverride, path, length + 1);
}

double Platform_OpenURL(const char* url)
{
    if (url == nullptr)
        return 0.0;
    // Built before the fork: the child must not allocate.
    char* const argv[] = {const_cast<char*>(UrlOpen_OpenerPath()), const_cast<char*>(url), nullptr};
    const pid_t child = fork();
    if (child == 0)
        Child_StartOpener(argv);
    if (child > 0)
    {
        // The child ends right after its own fork, so this wait is short.
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    return 0.0;
}
