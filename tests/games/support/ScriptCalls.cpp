/*
 * Runs built-ins by name for the test games and turns their results into plain C++ values. Call,
 * Number, Text and ArrayOf end in CallAs, which looks the name up, gathers the arguments and
 * invokes the record; without an instance it is given null. The converting helpers read the result
 * first and drop it afterwards. The log name is shared by every call, so it has to be set before
 * the first line is logged.
 */
#include "games/support/ScriptCalls.h"

#include "Files/Base/Console.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/InstanceCommands.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

const char* s_LogName = "game";

} // namespace

Arg::Arg(double number) : value(RValue_MakeReal(number)) {}

Arg::Arg(const char* text) : value(RValue_MakeUndefined())
{
    RValue_InitString(&value, text);
}

Arg::Arg(const RValue& held) : value(held) {}

void ScriptCalls_SetLogName(const char* name)
{
    s_LogName = name;
}

const char* ScriptCalls_LogName()
{
    return s_LogName;
}

RValue Call(const char* name, std::initializer_list<Arg> arguments)
{
    return CallAs(nullptr, name, std::vector<Arg>(arguments));
}

RValue Call(const char* name, const std::vector<Arg>& arguments)
{
    return CallAs(nullptr, name, arguments);
}

RValue CallAs(CInstance* self, const char* name, std::initializer_list<Arg> arguments)
{
    return CallAs(self, name, std::vector<Arg>(arguments));
}

RValue CallAs(CInstance* self, const char* name, const std::vector<Arg>& arguments)
{
    RValue result = RValue_MakeUndefined();
    int32_t id = -1;
    BuiltinRecord* entry = nullptr;
    // Both steps must succeed: the name gives an id, and the id gives the record to call. The id
    // starts at -1 and is used only after a successful lookup.
    if (!Function_FindByName(name, &id) || !Builtin_Get(id, &entry, nullptr, nullptr))
    {
        g_pConsole->Output("%s: no built-in %s\n", s_LogName, name);
        return result;
    }
    std::vector<RValue> values;
    for (const Arg& a : arguments)
        values.push_back(a.value);
    Builtin_Call(entry, result, self, self, static_cast<int>(values.size()), values.data());
    for (RValue& v : values)
        if (RValue_Kind(&v) == kRValueString)
            RValue_DropRef(&v);
    return result;
}

double Number(const char* name, std::initializer_list<Arg> arguments)
{
    return NumberAs(nullptr, name, arguments);
}

double NumberAs(CInstance* self, const char* name, std::initializer_list<Arg> arguments)
{
    RValue result = CallAs(self, name, arguments);
    const int kind = RValue_Kind(&result);
    // The kind is tested before converting, so a text never reaches RValue_ToReal. A built-in that
    // returns -1 looks the same as a missing one here; only the log tells them apart.
    const double number = kind == kRValueUndefined || kind == kRValueString ? -1.0 : RValue_ToReal(&result);
    RValue_DropRef(&result);
    return number;
}

std::string Text(const char* name, std::initializer_list<Arg> arguments)
{
    RValue result = Call(name, arguments);
    // The characters are copied into the std::string before the drop below, so the returned text
    // does not depend on the result's reference.
    std::string text = RValue_Kind(&result) == kRValueString ? RValue_StringText(&result) : "(not a text)";
    RValue_DropRef(&result);
    return text;
}

std::string NumbersOf(const RValue& array)
{
    std::string line;
    // An undefined length comes back as -1, so the loop runs zero times and the line stays empty.
    const double count = Number("array_length", {array});
    for (double i = 0.0; i < count; ++i)
    {
        char number[32];
        // Rounds to whole numbers: elements 3 and 4.6 give "3 5".
        std::snprintf(number, sizeof number, "%s%.0f", line.empty() ? "" : " ", Number("array_get", {array, i}));
        line += number;
    }
    return line;
}

std::string ArrayOf(const char* name, std::initializer_list<Arg> arguments)
{
    RValue result = Call(name, arguments);
    const std::string line = NumbersOf(result);
    RValue_DropRef(&result);
    return line;
}

void EndGame(double code)
{
    RValue argument = RValue_MakeReal(code);
    Direct_GameEnd(1, &argument);
}

void SaveScreenAndEnd()
{
    Call("screen_save", {"screen.png"});
    g_pConsole->Output("%s: saved the screen\n", s_LogName);
    EndGame(0.0);
}
