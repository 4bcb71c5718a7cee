/*
 * Holds at most one INI object at a time in g_pOpenIni and lets scripts read, change and close it.
 * Both ways of opening first close the object already open, which writes its changes, so two INIs
 * are never live together. The other handlers convert their arguments, then fetch the object
 * through OpenIni, which raises an error and gives null when nothing is open. Changes stay in the
 * object until CloseIni serialises it; Ini_Discard drops them instead.
 */
#include "Files/Function/Function_Ini.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_FileInternal.h"
#include "Files/Support/IniFile.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// Owned here. Null means no INI is open, so every delete must be followed by a reset or a new
// object.
IniFile* g_pOpenIni = nullptr;

constexpr const char* kReadUndefined = "Trying to read from undefined INI file";
constexpr const char* kWriteUndefined = "Trying to write to undefined INI file";
constexpr const char* kChangeUndefined = "Trying to change undefined INI file";
// Six decimals: 5 is stored as "5.000000" and 0.1234567 as "0.123457".
constexpr const char* kRealFormat = "%f";
// Room for a formatted real: at most 255 characters and the NUL.
constexpr int kRealTextSize = 256;

constexpr int kArgSection = 0;
constexpr int kArgKey = 1;
constexpr int kArgValue = 2;
constexpr int kArgText = 0;

// The open INI, or null after raising `message`.
IniFile* OpenIni(const char* message)
{
    // Callers still test the returned pointer, so they stop cleanly if RaiseRuntimeError comes
    // back.
    if (g_pOpenIni == nullptr)
        RaiseRuntimeError("%s", message);
    return g_pOpenIni;
}

// Serialises the open INI (a changed INI with a name is written now) and
// destroys it; its text, or null when none was open.
char* CloseIni()
{
    if (g_pOpenIni == nullptr)
        return nullptr;
    // The text has to be taken before the object is destroyed. It becomes the caller's, to free
    // with ZK_FREE or hand on.
    char* text = g_pOpenIni->Serialise();
    delete g_pOpenIni;
    g_pOpenIni = nullptr;
    return text;
}

// The text form of any value.
char* ValueText(const RValue* value)
{
    int position = 0;
    int capacity = kRealTextSize;
    auto* text = static_cast<char*>(ZK_ALLOC(size_t(capacity)));
    // Terminated at once, so the buffer is a valid empty string before anything is appended.
    text[0] = '\0';
    try
    {
        // Buffer pointer and capacity go by address, so the call can swap in a larger block; the
        // catch below frees whatever `text` points to by then.
        RValue_ToText(&position, &text, &capacity, value);
    }
    catch (...)
    {
        ZK_FREE(text);
        throw;
    }
    return text;
}

} // namespace

void F_IniOpen(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* name = FileArg_OptionalText(a, kArgText);
    // Returning before CloseIni keeps the INI that is already open when the name is missing or
    // empty.
    if (name == nullptr || name[0] == '\0')
        return;
    // Closing is wanted here for its write-back; the serialised text itself is dropped.
    ZK_FREE(CloseIni());
    g_pOpenIni = new IniFile();
    g_pOpenIni->Open(name, true);
}

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* text = FileArg_OptionalText(a, kArgText);
    ZK_FREE(CloseIni());
    g_pOpenIni = new IniFile();
    // Unlike F_IniOpen, missing text does not stop the call: the earlier INI is closed and an
    // empty one takes its place.
    g_pOpenIni->OpenFromString(text != nullptr ? text : "");
}

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    FileResult_TakeText(result, CloseIni());
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<3> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    IniFile* ini = OpenIni(kReadUndefined);
    if (ini == nullptr)
        return;
    const IniKey* found = ini->FindKey(section, key);
    if (found != nullptr)
    {
        // This text belongs to the INI's key, so it is set, not taken; FileResult_TakeText is for
        // text whose ownership is given away.
        FileResult_SetText(result, found->pValue);
        return;
    }
    FileResult_TakeText(result, ValueText(&a.values[kArgValue]));
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<3> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    const double fallback = ZkGR(a, kArgValue);
    // Set before the open check, so the result is the fallback both when no INI is open and when
    // the key is absent.
    FileResult_SetReal(result, fallback);
    IniFile* ini = OpenIni(kReadUndefined);
    if (ini == nullptr)
        return;
    const IniKey* found = ini->FindKey(section, key);
    // The fallback is not used once the key exists: "12abc" reads as 12, while "abc" or a null
    // value reads as 0.
    if (found != nullptr)
        FileResult_SetReal(result, found->pValue != nullptr ? strtod(found->pValue, nullptr) : 0.0);
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<3> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    const char* value = ZkGS(a, kArgValue);
    IniFile* ini = OpenIni(kWriteUndefined);
    if (ini != nullptr)
        ini->SetKey(section, key, value);
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<3> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    const double value = ZkGR(a, kArgValue);
    IniFile* ini = OpenIni(kWriteUndefined);
    if (ini == nullptr)
        return;
    char text[kRealTextSize];
    snprintf(text, sizeof(text), kRealFormat, value);
    ini->SetKey(section, key, text);
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    IniFile* ini = OpenIni(kReadUndefined);
    // With no INI open the result is left as it came in, not set to 0.
    if (ini != nullptr)
        FileResult_SetReal(result, ini->FindKey(section, key) != nullptr ? 1.0 : 0.0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    IniFile* ini = OpenIni(kReadUndefined);
    if (ini != nullptr)
        FileResult_SetReal(result, ini->FindSection(section) != nullptr ? 1.0 : 0.0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    const char* key = ZkGS(a, kArgKey);
    IniFile* ini = OpenIni(kChangeUndefined);
    if (ini != nullptr)
        ini->DeleteKey(section, key);
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> a(argc, args);
    const char* section = ZkGS(a, kArgSection);
    IniFile* ini = OpenIni(kChangeUndefined);
    if (ini != nullptr)
        ini->DeleteSection(section);
}

void Ini_Discard()
{
    // Deleting null does nothing, so this may be called with no INI open.
    delete g_pOpenIni;
    g_pOpenIni = nullptr;
}
