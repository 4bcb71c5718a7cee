// Binding the extension packages: every native function of every library
// file is defined through the native-call layer, and each library's
// initialisation entry, when it has one, receives the runner interface. The
// package reserved for the runner's own use is loaded but never bound, and
// its ids do not size the per-id arrays. Library names are bundle-relative:
// the native-call layer adds the bundle prefix and refuses anything outside.
#include "Files/Extension/ExtensionInternal.h"
#include "Files/Extension/External.h"
#include "Files/Extension/RunnerInterface.h"
#include "Files/Extension/ZkRunnerInterface.h"

namespace
{

// The initialisation entry: (const ZkRunnerInterface*, size of the table).
constexpr const char* kInitEntrySymbol = "_Z21ZkExtensionInitialisePK17ZkRunnerInterfacem";
using InitEntry = void (*)(const ZkRunnerInterface* runner, unsigned long size);

// The calling convention handed to the binder: 0 for kind 12, else 1.
constexpr int32_t kKindConvention0 = 12;
constexpr int32_t kExtensionAnyArgCount = -1;

// Calls `visit` for every file of every package that is bound.
template <typename Visit> void ForEachBoundFile(Visit&& visit)
{
    const ExtensionTable& table = Extension_Table();
    for (int32_t p = 0; p < table.packageCount; ++p)
    {
        CExtensionPackage* package = table.packages[p];
        if (package == nullptr || Extension_IsReservedPackage(package))
            continue;
        for (int32_t f = 0; f < package->fileCount; ++f)
            if (package->files[f] != nullptr)
                visit(package, package->files[f]);
    }
}

int32_t LargestId()
{
    int32_t largest = -1;
    ForEachBoundFile(
        [&largest](CExtensionPackage*, CExtensionFile* file)
        {
            for (int32_t i = 0; i < file->functionCount; ++i)
                if (file->functions[i] != nullptr && file->functions[i]->id > largest)
                    largest = file->functions[i]->id;
        });
    return largest;
}

void BindFunction(CExtensionPackage* package, const CExtensionFile* file, CExtensionFunction* function)
{
    ExtensionTable& table = Extension_Table();
    const int32_t id = function->id;
    if (id < 0 || id >= table.idCount)
        return;
    function->package = package;
    table.byId[id] = function;
    int32_t kinds[kExtensionArgTypeCount];
    for (int32_t k = 0; k < kExtensionArgTypeCount; ++k)
        kinds[k] = function->argTypes[k] == kExtensionTypeString ? kExternalArgText : kExternalArgNumber;
    const int32_t convention = function->kind == kKindConvention0 ? kExternalCallPlain0 : kExternalCallPlain1;
    const int32_t resultKind = function->returnType == kExtensionTypeString ? kExternalArgText : kExternalArgNumber;
    const bool anyCount = function->argCount == kExtensionAnyArgCount;
    const int32_t index = External_Define(file->fileName, function->externalName, convention,
                                          anyCount ? 0 : function->argCount, kinds, resultKind);
    // "Any number of arguments" is recorded as such: a runner-signature
    // function takes whatever it is given, a plain one matches no call.
    if (ExternalFunction* record = anyCount ? External_GetFunction(index) : nullptr)
        record->argCount = kExtensionAnyArgCount;
    table.nativeIndex[id] = index;
    table.bindState[id] = kExtensionBound;
}

// Hands the library the runner interface when it has an initialisation entry.
void CallInitEntry(const char* fileName)
{
    const int32_t noKinds[1] = {kExternalArgNumber};
    const int32_t index =
        External_Define(fileName, kInitEntrySymbol, kExternalCallPlain0, 0, noKinds, kExternalArgNumber);
    const ExternalFunction* entry = External_GetFunction(index);
    if (entry == nullptr || entry->function == nullptr || entry->callKind == kExternalCallRunner)
        return;
    ZkRunnerInterface runner = {};
    Extension_FillRunnerInterface(&runner);
    reinterpret_cast<InitEntry>(entry->function)(&runner, sizeof(runner));
    // An error an interface entry kept while the library ran.
    Extension_RaisePendingError();
}

} // namespace

bool Extension_Prepare()
{
    if (!ExtensionTable_SizeIds(LargestId() + 1))
        return false;
    ForEachBoundFile(
        [](CExtensionPackage* package, CExtensionFile* file)
        {
            if (file->fileName == nullptr || Extension_IsScriptFile(file->fileName))
                return;
            for (int32_t i = 0; i < file->functionCount; ++i)
                if (file->functions[i] != nullptr)
                    BindFunction(package, file, file->functions[i]);
            CallInitEntry(file->fileName);
        });
    return true;
}
