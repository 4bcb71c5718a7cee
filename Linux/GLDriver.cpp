#include "Linux/GLDriver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace
{
// Part of the path of every GL driver module.
constexpr const char* kDriverDirectory = "/dri/";

int KeepDriverModule(struct dl_phdr_info* info, size_t, void*)
{
    // A second reference that is never closed, marked never to be unloaded;
    // RTLD_NOLOAD only takes a module that is already there.
    if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, kDriverDirectory) != nullptr)
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    return 0;
}
} // namespace

void GLDriver_KeepLoaded()
{
    dl_iterate_phdr(KeepDriverModule, nullptr);
}
