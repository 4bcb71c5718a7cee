// One controller mapping: reading its text form, writing it back, freeing it.
//
// A line is "GUID,name,key:value,key:value,...". Keys are the target names or
// "platform", both without regard to case; a value is an optional "+" or "-",
// then "b<n>" (button), "a<n>" (axis, "~" after a one-digit number marks it
// inverted) or "h<digit>.<mask>" (hat). Parsing stops at the first field
// without ":"; the bindings read before it stay.
#include "Files/IO/GamepadMapping.h"

#include "Files/Base/Console.h"
#include "Platform/MemoryManager.h"

#include <strings.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{

constexpr const char* kTargetNames[kGamepadTargetCount] = {
    "a",     "b",     "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide", "start", "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
    "leftx", "lefty", "rightx",    "righty",     "back",
};

constexpr const char* kPlatformKey = "platform";

struct PlatformName
{
    const char* name;
    int code;
};

// Values of the "platform" key; any other value gives Windows.
constexpr PlatformName kPlatformNames[] = {
    {"windows", kGamepadPlatformWindows},
    {"mac os x", kGamepadPlatformMac},
    {"linux", kGamepadPlatformLinux},
    {"android", kGamepadPlatformAndroid},
};

constexpr const char* kBadValueFormat = "Unable to parse gamepad mapping value - %s";

char* CopyText(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(ZK_ALLOC(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

int PlatformCode(const char* value)
{
    for (const PlatformName& platform : kPlatformNames)
    {
        if (strcasecmp(value, platform.name) == 0)
            return platform.code;
    }
    return kGamepadPlatformWindows;
}

int TargetOfKey(const char* key)
{
    for (int target = 0; target < kGamepadTargetCount; ++target)
    {
        if (strcasecmp(key, kTargetNames[target]) == 0)
            return target;
    }
    return -1;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a decimal number of at least one digit at *p that fits an int;
// advances *p past it and gives its digit count, or 0 when there is none or it
// is too large.
int ReadNumber(const char** p, int* out)
{
    long long value = 0;
    int digits = 0;
    const char* s = *p;
    while (IsDigit(s[digits]))
    {
        value = value * 10 + (s[digits] - '0');
        if (value > INT_MAX)
            return 0;
        ++digits;
    }
    if (digits == 0)
        return 0;
    *out = static_cast<int>(value);
    *p = s + digits;
    return digits;
}

// "h<digit>.<mask>" after the "h".
bool ReadHat(const char* p, GamepadBinding* binding)
{
    if (!IsDigit(p[0]) || p[1] != '.')
        return false;
    const int hat = p[0] - '0';
    p += 2;
    int mask = 0;
    if (ReadNumber(&p, &mask) == 0)
        return false;
    binding->kind = kBindingHat;
    binding->index = hat;
    binding->hatMask = mask;
    return true;
}

// Fills `binding` from a non-empty value; false (binding untouched) when the
// value is not one of the forms.
bool ReadValue(const char* value, GamepadBinding* binding)
{
    int modifiers = 0;
    const char* p = value;
    if (*p == '+')
        modifiers = kBindingModifierPlus;
    else if (*p == '-')
        modifiers = kBindingModifierMinus;
    if (modifiers != 0)
        ++p;
    const char kind = *p++;
    GamepadBinding read;
    read.modifiers = modifiers;
    int index = 0;
    if (kind == 'h')
    {
        if (!ReadHat(p, &read))
            return false;
    }
    else if (kind == 'b' || kind == 'a')
    {
        const int digits = ReadNumber(&p, &index);
        if (digits == 0)
            return false;
        read.kind = kind == 'b' ? kBindingButton : kBindingAxis;
        read.index = index;
        if (kind == 'a' && digits == 1 && *p == '~')
            read.modifiers |= kBindingModifierInverted;
    }
    else
        return false;
    *binding = read;
    return true;
}

// One "key:value" field (key and value NUL-terminated, value non-empty).
void ReadField(GamepadMapping* mapping, const char* key, const char* value)
{
    if (strcasecmp(key, kPlatformKey) == 0)
    {
        mapping->platform = PlatformCode(value);
        return;
    }
    const int target = TargetOfKey(key);
    if (target < 0)
        return;
    if (!ReadValue(value, &mapping->bindings[target]))
        g_pConsole->Output(kBadValueFormat, value);
}

// The fields after the name, up to the end or the first field without ":".
void ReadFields(GamepadMapping* mapping, const char* fields)
{
    const char* p = fields;
    while (*p != '\0')
    {
        const char* end = std::strchr(p, ',');
        const size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
        std::string field(p, length);
        const size_t colon = field.find(':');
        if (colon == std::string::npos)
            return;
        field[colon] = '\0';
        if (colon + 1 < length)
            ReadField(mapping, field.c_str(), field.c_str() + colon + 1);
        if (end == nullptr)
            return;
        p = end + 1;
    }
}

void AppendBinding(std::string& out, int target, const GamepadBinding& binding)
{
    char value[64];
    switch (binding.kind)
    {
    case kBindingButton:
        snprintf(value, sizeof(value), "b%d", binding.index);
        break;
    case kBindingAxis:
        snprintf(value, sizeof(value), "a%d", binding.index);
        break;
    case kBindingHat:
        snprintf(value, sizeof(value), "h%d.%d", binding.index, binding.hatMask);
        break;
    default:
        return;
    }
    out += kTargetNames[target];
    out += ':';
    out += value;
    out += ',';
}

const char* PlatformText(int platform)
{
    switch (platform)
    {
    case kGamepadPlatformMac:
        return "Mac OS X";
    case kGamepadPlatformAndroid:
        return "android";
    case kGamepadPlatformLinux:
        return "linux";
    default:
        return "Windows";
    }
}

} // namespace

const char* GamepadMapping_TargetName(int target)
{
    if (target < 0 || target >= kGamepadTargetCount)
        return nullptr;
    return kTargetNames[target];
}

GamepadMapping* GamepadMapping_Parse(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const char* firstComma = std::strchr(text, ',');
    if (firstComma == nullptr)
        return nullptr;
    const char* secondComma = std::strchr(firstComma + 1, ',');
    if (secondComma == nullptr)
        return nullptr;
    auto* mapping = new GamepadMapping;
    mapping->guid = CopyText(text, size_t(firstComma - text));
    mapping->name = CopyText(firstComma + 1, size_t(secondComma - firstComma - 1));
    ReadFields(mapping, secondComma + 1);
    return mapping;
}

void GamepadMapping_Delete(GamepadMapping* mapping)
{
    if (mapping == nullptr)
        return;
    ZK_FREE(mapping->guid);
    ZK_FREE(mapping->name);
    delete mapping;
}

char* GamepadMapping_ToText(const GamepadMapping* mapping)
{
    if (mapping == nullptr)
        return nullptr;
    std::string out = mapping->guid != nullptr ? mapping->guid : "";
    out += ',';
    out += mapping->name != nullptr ? mapping->name : "";
    out += ",platform:";
    out += PlatformText(mapping->platform);
    out += ',';
    for (int target = 0; target < kGamepadTargetCount; ++target)
        AppendBinding(out, target, mapping->bindings[target]);
    return CopyText(out.data(), out.size());
}
