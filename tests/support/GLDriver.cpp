/*
 * Walks the loaded modules and pins those whose path contains "/dri/".
 */
#include "support/GLDriver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace
{

int KeepModule(struct dl_phdr_info* info, size_t, void*)
{
    // RTLD_NOLOAD loads nothing new; the call only adds RTLD_NODELETE to a module already mapped.
    if (info->dlpi_name != nullptr && strstr(info->dlpi_name, "/dri/") != nullptr)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    return 0;
}

} // namespace

void TestGLDriver_KeepLoaded()
{
    dl_iterate_phdr(KeepModule, nullptr);
}
