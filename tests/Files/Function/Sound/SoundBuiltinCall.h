// Calling the sound family's built-ins by name through the registry, as
// compiled code does, with the audio switches set for the test's duration.
#pragma once

#include "tests/Files/Function/BuiltinArgs.h"

#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Run/CommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace soundtest
{

// The registry holds the sound family alone while it lives; "-noaudio" is
// given or not as asked, and put back afterwards.
class SoundRegistry
{
  public:
    explicit SoundRegistry(bool audioOn) : m_savedAudioOn(g_RunnerOptions.audioOn)
    {
        g_RunnerOptions.audioOn = audioOn;
        Builtin_FreeAll();
        Sound_RegisterBuiltins();
    }
    ~SoundRegistry()
    {
        Builtin_FreeAll();
        g_RunnerOptions.audioOn = m_savedAudioOn;
    }
    SoundRegistry(const SoundRegistry&) = delete;
    SoundRegistry& operator=(const SoundRegistry&) = delete;

  private:
    bool m_savedAudioOn;
};

// The built-in's result; undefined (and a test failure) for an unknown name.
// The caller releases a string result (Held below does it).
inline RValue SoundCall(const char* name, Args&& args)
{
    RValue result = RValue_MakeUndefined();
    int32_t id = kFunctionIdNone;
    EXPECT_TRUE(Function_FindByName(name, &id)) << name;
    BuiltinRecord* entry = nullptr;
    if (Builtin_Get(id, &entry, nullptr, nullptr))
        Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
    return result;
}

// A result that releases its reference when it goes.
struct Held
{
    RValue value;
    explicit Held(RValue v) : value(v) {}
    ~Held()
    {
        if (RValue_IsRefKind(RValue_Kind(&value)))
            RValue_DropRef(&value);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    uint32_t Kind() const { return RValue_Kind(&value); }
    bool IsUndefined() const { return Kind() == kRValueUndefined; }
    // NaN for any kind but a real.
    double Real() const { return Kind() == kRValueReal ? value.val : __builtin_nan(""); }
    // "<not a string>" for any kind but a string.
    std::string Text() const
    {
        const char* text = Kind() == kRValueString ? RValue_StringText(&value) : nullptr;
        return text != nullptr ? std::string(text) : std::string("<not a string>");
    }
};

} // namespace soundtest
