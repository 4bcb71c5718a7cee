// The initialisation functions run at game start and the finalisation
// functions at game end. For each file that names one, a temporary instance
// (of no object) runs the script "vls_Script_<name>" when there is one, else
// the package's native function of that name; a name that is neither is a
// runtime error. The temporary instance is deleted after each function, also
// when the function raises an error.
#include <cstdio>
#include <memory>

#include "Files/Code/Instance.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/Script.h"
#include "Files/Extension/ExtensionInternal.h"
#include "Files/Object/Object.h"

namespace
{

constexpr const char* kScriptPrefix = "vls_Script_";
constexpr size_t kScriptNameSize = 256;
enum class Phase : uint8_t
{
    Init,
    Final,
};

struct InstanceDeleter
{
    void operator()(CInstance* instance) const { delete instance; }
};

// The function's result, released however the call ends.
struct ResultGuard
{
    RValue value = RValue_MakeUndefined();
    ~ResultGuard() { RValue_DropRef(&value); }
};

void ReportMissing(Phase phase, const char* name)
{
    if (phase == Phase::Init)
        RaiseRuntimeError("Could not locate initialization function %s", name);
    else
        RaiseRuntimeError("Could not locate finalization function %s", name);
}

// The script "vls_Script_<name>", or -1.
int32_t FindScript(const char* name)
{
    char scriptName[kScriptNameSize];
    const int written = snprintf(scriptName, sizeof(scriptName), "%s%s", kScriptPrefix, name);
    if (written < 0 || size_t(written) >= sizeof(scriptName))
        return -1;
    return Script_FindIndex(scriptName);
}

// False after reporting a name that is neither a script nor a function.
bool RunOne(const CExtensionPackage* package, const char* name, Phase phase)
{
    std::unique_ptr<CInstance, InstanceDeleter> instance(CInstance_New(0, kObjectNone, false, 0.0f, 0.0f));
    ResultGuard result;
    const int32_t script = FindScript(name);
    if (script >= 0)
    {
        Script_Run(script, instance.get(), instance.get(), 0, &result.value, nullptr);
        return true;
    }
    if (const CExtensionFunction* function = package->FindFunctionByName(name))
    {
        Extension_CallFunction(instance.get(), instance.get(), function->id, 0, nullptr, &result.value);
        return true;
    }
    instance.reset();
    ReportMissing(phase, name);
    return false;
}

// Walks every file of every package that names a function in `which`.
bool RunAll(char* CExtensionFile::*which, Phase phase)
{
    const ExtensionTable& table = Extension_Table();
    for (int32_t p = 0; p < table.packageCount; ++p)
    {
        const CExtensionPackage* package = table.packages[p];
        for (int32_t f = 0; package != nullptr && f < package->fileCount; ++f)
        {
            const CExtensionFile* file = package->files[f];
            const char* name = file != nullptr ? file->*which : nullptr;
            if (name != nullptr && name[0] != '\0' && !RunOne(package, name, phase))
                return false;
        }
    }
    return true;
}

} // namespace

bool Extension_RunInitFunctions()
{
    return RunAll(&CExtensionFile::initFunction, Phase::Init);
}

bool Extension_RunFinalFunctions()
{
    return RunAll(&CExtensionFile::finalFunction, Phase::Final);
}
