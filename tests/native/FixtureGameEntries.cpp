// The initialisation and finalisation functions of the pads_natives test
// game's extension package. Besides recording their calls, they write a line
// to standard output at once, so a test reading the runner's output sees when
// they ran, also after the game's last script.
#include "NativeRecord.h"

#include <cstdio>

namespace
{

void Announce(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

extern "C" double zkfixture_ext_init()
{
    NativeRecord("zkfixture_ext_init");
    Announce("native: extension init");
    return 0.0;
}

extern "C" double zkfixture_ext_final()
{
    NativeRecord("zkfixture_ext_final");
    Announce("native: extension final");
    return 0.0;
}
