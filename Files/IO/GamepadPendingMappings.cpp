// Not built yet: controller mappings and the gamepad built-ins.
#include <cstdlib>

#include "Files/IO/GamepadMapping.h"

// Lets code that uses the mapping parser, the mapping list and the built-in registration link,
// while a call to one of them ends the process through std::abort. Callers get no null or zero to
// test for.
const char* GamepadMapping_TargetName(int)
{
    std::abort();
}
GamepadMapping* GamepadMapping_Parse(const char*)
{
    std::abort();
}
void GamepadMapping_Delete(GamepadMapping*)
{
    std::abort();
}
char* GamepadMapping_ToText(const GamepadMapping*)
{
    std::abort();
}
int GamepadMappings_AddFromText(const char*, int)
{
    std::abort();
}
int GamepadMappings_AddFromFile(const char*)
{
    std::abort();
}
GamepadMapping* GamepadMappings_Find(const uint8_t*)
{
    std::abort();
}
GamepadMapping* GamepadMappings_Head()
{
    std::abort();
}
const char* GamepadMappings_BuiltinDatabase()
{
    std::abort();
}
void Gamepad_RegisterBuiltins()
{
    std::abort();
}
