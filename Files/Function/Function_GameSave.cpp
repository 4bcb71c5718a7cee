// Saving and loading the game: game_save and game_save_buffer write the
// record at once (inside a room move, once the move is complete) and answer
// nothing; game_load and game_load_buffer queue a load for the start of the
// next step and answer whether they queued it.
#include "Files/Function/Function_GameInternal.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Run/SavedGame.h"

namespace
{

constexpr int kArgTarget = 0;

// The file name argument, null when there is none.
const char* NameArgument(int argc, RValue* args)
{
    return GameBuiltin_Have(argc, kArgTarget + 1) ? ZkGS(args, kArgTarget) : nullptr;
}

} // namespace

void F_GameSave(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (const char* name = NameArgument(argc, args))
        SavedGame_Save(name);
}

void F_GameSaveBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (GameBuiltin_Have(argc, kArgTarget + 1))
        SavedGame_SaveBuffer(ZkGI32(args, kArgTarget));
}

void F_GameLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, SavedGame_Load(NameArgument(argc, args)) ? 1.0 : 0.0);
}

void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GameBuiltin_SetReal(result, 0.0);
    if (GameBuiltin_Have(argc, kArgTarget + 1))
        GameBuiltin_SetReal(result, SavedGame_LoadBuffer(ZkGI32(args, kArgTarget)) ? 1.0 : 0.0);
}
