// Not built yet: the runner interface.
#include <cstdlib>

#include "Files/Extension/ZkRunnerInterface.h"

void Extension_FillRunnerInterface(ZkRunnerInterface*)
{
    std::abort();
}
