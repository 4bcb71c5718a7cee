/*
 * Defines the storage behind the game's references and the two pointer tables the link record
 * hands to the loader. The row lists are expanded once into NameRef objects and again into
 * pointers to them, so an id written through a table is the id units read by name. Resetting walks
 * the same tables.
 */
#include "game/GameRefs.h"

// Variables start unresolved (-1), functions at 0; the loader writes the ids.
constexpr int32_t kUnresolvedVariableId = -1;
constexpr int32_t kUnresolvedFunctionId = 0;

#define ZK_GAME_VARIABLE_DEF(name) NameRef name = {#name, kUnresolvedVariableId};
#define ZK_GAME_FUNCTION_DEF(name) NameRef name = {#name, kUnresolvedFunctionId};
#define ZK_GAME_INTERNAL_FUNCTION_DEF(name, text) NameRef name = {text, kUnresolvedFunctionId};
// Stores the unit's name, not the script's: scr_windowSetup gets the text
// "vls_Script_scr_windowSetup".
#define ZK_GAME_SCRIPT_DEF(name) NameRef name = {"vls_Script_" #name, kUnresolvedFunctionId};
namespace GameVar
{
ZK_GAME_GLOBAL_VARIABLES(ZK_GAME_VARIABLE_DEF)
ZK_GAME_INSTANCE_VARIABLES(ZK_GAME_VARIABLE_DEF)
} // namespace GameVar
namespace GameBuiltinVar
{
ZK_GAME_BUILTIN_VARIABLES(ZK_GAME_VARIABLE_DEF)
}
namespace GameFn
{
ZK_GAME_FUNCTIONS(ZK_GAME_FUNCTION_DEF)
ZK_GAME_INTERNAL_FUNCTIONS(ZK_GAME_INTERNAL_FUNCTION_DEF)
ZK_GAME_SCRIPTS(ZK_GAME_SCRIPT_DEF)
} // namespace GameFn
#undef ZK_GAME_VARIABLE_DEF
#undef ZK_GAME_FUNCTION_DEF
#undef ZK_GAME_INTERNAL_FUNCTION_DEF
#undef ZK_GAME_SCRIPT_DEF

#define ZK_GAME_GLOBAL_PTR(name) &GameVar::name,
#define ZK_GAME_BUILTIN_PTR(name) &GameBuiltinVar::name,
#define ZK_GAME_FUNCTION_PTR(name) &GameFn::name,
#define ZK_GAME_INTERNAL_FUNCTION_PTR(name, text) &GameFn::name,
// Must expand the lists in the order their counts assume, globals first, since the link record
// marks the globals only by their number.
NameRef* g_GameVariableRefs[kGameVariableRefCount + 1] = {
    ZK_GAME_GLOBAL_VARIABLES(ZK_GAME_GLOBAL_PTR) ZK_GAME_INSTANCE_VARIABLES(ZK_GAME_GLOBAL_PTR)
        ZK_GAME_BUILTIN_VARIABLES(ZK_GAME_BUILTIN_PTR) nullptr};
NameRef* g_GameFunctionRefs[kGameFunctionRefCount + 1] = {ZK_GAME_FUNCTIONS(ZK_GAME_FUNCTION_PTR)
                                                              ZK_GAME_INTERNAL_FUNCTIONS(ZK_GAME_INTERNAL_FUNCTION_PTR)
                                                                  ZK_GAME_SCRIPTS(ZK_GAME_FUNCTION_PTR) nullptr};
#undef ZK_GAME_INTERNAL_FUNCTION_PTR
#undef ZK_GAME_GLOBAL_PTR
#undef ZK_GAME_BUILTIN_PTR
#undef ZK_GAME_FUNCTION_PTR

void GameRefs_Reset()
{
    // The closing null ends the walk, so no count is needed.
    for (NameRef** ref = g_GameVariableRefs; *ref != nullptr; ++ref)
        (*ref)->id = kUnresolvedVariableId;
    for (NameRef** ref = g_GameFunctionRefs; *ref != nullptr; ++ref)
        (*ref)->id = kUnresolvedFunctionId;
}
