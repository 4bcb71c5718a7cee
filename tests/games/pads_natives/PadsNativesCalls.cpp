#include "games/pads_natives/PadsNativesCalls.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Calls.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RValue.h"
#include "Files/Code/SharedString.h"
#include "Files/Extension/External.h"
#include "games/support/ScriptCalls.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// external_define's call kind and types.
constexpr double kCallKind = 0.0;
constexpr double kTypeNumber = 0.0;
constexpr double kTypeText = 1.0;

// A text in quotes, a number, or the kind of anything else.
std::string ValueText(const RValue& value)
{
    const uint32_t kind = RValue_Kind(&value);
    if (kind == kRValueString)
        return std::string("\"") + RValue_StringText(&value) + "\"";
    if (kind != kRValueReal && kind != kRValueInt32 && kind != kRValueInt64 && kind != kRValueBool)
        return "(kind " + std::to_string(kind) + ")";
    char number[40];
    std::snprintf(number, sizeof number, "%.17g", RValue_ToReal(&value));
    return number;
}

// Logs "natives: <what> <value>" and drops the value.
void LogValue(const char* what, RValue value)
{
    g_pConsole->Output("natives: %s %s\n", what, ValueText(value).c_str());
    RValue_DropRef(&value);
}

double Define(const char* symbol, const char* kinds, bool textResult, const char* library = kPadsNativesLibrary)
{
    const int32_t count = static_cast<int32_t>(std::strlen(kinds));
    std::vector<Arg> arguments = {Arg(library), Arg(symbol), Arg(kCallKind), Arg(textResult ? kTypeText : kTypeNumber),
                                  Arg(static_cast<double>(count))};
    for (int32_t k = 0; k < count; ++k)
        arguments.emplace_back(kinds[k] == 't' ? kTypeText : kTypeNumber);
    RValue index = Call("external_define", arguments);
    const double number = RValue_Kind(&index) == kRValueReal ? RValue_ToReal(&index) : -1.0;
    RValue_DropRef(&index);
    return number;
}

// external_call of `index` with the first `count` arguments `kinds` names.
RValue CallDefined(double index, const char* kinds, int32_t count)
{
    std::vector<Arg> arguments = {Arg(index)};
    for (int32_t k = 0; k < count; ++k)
        arguments.push_back(kinds[k] == 't' ? Arg(PadsNatives_Text(k)) : Arg(PadsNatives_Number(k)));
    return Call("external_call", arguments);
}

void RunShapes()
{
    for (const PadsNativesShape& shape : kPadsNativesShapes)
    {
        const double index = Define(shape.symbol, shape.kinds, shape.textResult);
        if (index < 0.0)
        {
            g_pConsole->Output("natives: %s not defined\n", shape.symbol);
            continue;
        }
        const std::string what = std::string(shape.symbol) + " =";
        LogValue(what.c_str(), CallDefined(index, shape.kinds, static_cast<int32_t>(std::strlen(shape.kinds))));
    }
}

// One argument too few, a negative index, and a call after the library was
// freed and after it was defined again.
void RunMismatches()
{
    const PadsNativesShape& shape = kPadsNativesShapes[0];
    const int32_t count = static_cast<int32_t>(std::strlen(shape.kinds));
    const double index = Define(shape.symbol, shape.kinds, shape.textResult);
    LogValue("one argument too few", CallDefined(index, shape.kinds, count - 1));
    LogValue("negative index", Call("external_call", {-1.0}));
    // Freed by the file name it was found under.
    Call("external_free", {kPadsNativesLibraryFile});
    LogValue("after free", CallDefined(index, shape.kinds, count));
    const double again = Define(shape.symbol, shape.kinds, shape.textResult);
    g_pConsole->Output("natives: defined again %s\n", again == index ? "same index" : "new index");
    LogValue("after defining again", CallDefined(again, shape.kinds, count));
}

// Each define names the shape's function in a library that must not load.
// They go to the loader the built-in uses without the built-in, whose
// failure is a runtime error that would end the game.
void RunRefused()
{
    const int32_t kinds[] = {kExternalArgNumber, kExternalArgNumber};
    for (const char* library : kPadsNativesRefusedLibraries)
    {
        const int32_t index =
            External_Define(library, kPadsNativesShapes[0].symbol, kExternalCallPlain0, 2, kinds, kExternalArgNumber);
        g_pConsole->Output("natives: refused %s index %d\n", library, index);
    }
}

void RunRunnerSignature()
{
    const double index = Define(kPadsNativesRunnerFunction, "nn", false);
    LogValue("runner signature", Call("external_call", {index, kPadsNativesCallFirst, kPadsNativesCallSecond}));
    const double callbacks = Define(kPadsNativesRegisterCallbacks, "", false);
    g_pConsole->Output("natives: %s %s\n", kPadsNativesRegisterCallbacks, callbacks >= 0.0 ? "defined" : "not defined");
}

// The extension function, found by name and called through the runtime's
// call service for ids from 500000 up, as the interpreter calls it.
void RunExtension(CInstance* self)
{
    int32_t id = -1;
    auto* call = Call_Services().extensionCall;
    if (!Function_FindByName(kPadsNativesExtMix, &id) || id < kFunctionIdExtensionBase || call == nullptr)
    {
        g_pConsole->Output("natives: no extension function %s\n", kPadsNativesExtMix);
        return;
    }
    RValue arguments[] = {RValue_MakeReal(kPadsNativesCallFirst), RValue_MakeReal(kPadsNativesCallSecond)};
    RValue result = RValue_MakeUndefined();
    call(self, self, id - kFunctionIdExtensionBase, 2, arguments, &result);
    LogValue("extension function", result);
}

// The call log of the extension's library, read through a define of its
// log function in the library the package loaded: one line per entry.
void LogExtensionLibrary()
{
    const double index = Define(kPadsNativesLogFunction, "", true, kPadsNativesExtensionFile);
    RValue log = Call("external_call", {index});
    if (RValue_Kind(&log) == kRValueString)
    {
        const std::string text = RValue_StringText(&log);
        for (size_t start = 0, end; start < text.size(); start = end + 1)
        {
            end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            g_pConsole->Output("natives: extension library log: %s\n", text.substr(start, end - start).c_str());
        }
    }
    RValue_DropRef(&log);
}

} // namespace

void PadsNatives_RunCalls(CInstance* self)
{
    RunShapes();
    RunMismatches();
    RunRefused();
    RunRunnerSignature();
    RunExtension(self);
    LogExtensionLibrary();
    g_pConsole->Output("natives: done\n");
}
