/*
 * Script calls for the high-score table pass through here: each handler that takes arguments
 * unpacks them by position and forwards them to the table's own routines, which hold all the
 * state. The rows tie script names to handlers and take effect once the registration routine has
 * run.
 */
#include "Files/Function/Function_HighScore.h"

#include "Files/Code/ArgReaders.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/SharedString.h"
#include "Files/Run/Run_Score.h"

namespace
{

constexpr int kArgName = 0;
constexpr int kArgScore = 1;
// Shares index 0 with the name because it belongs to different calls, those taking a position
// alone.
constexpr int kArgPosition = 0;
// Sizes both the registered row and the handler's argument block, so the two counts cannot drift
// apart.
constexpr int kDrawArgs = 4;

constexpr BuiltinRow kRows[] = {
    {"highscore_clear", F_HighscoreClear, 0}, {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_value", F_HighscoreValue, 1}, {"highscore_name", F_HighscoreName, 1},
    {"draw_highscore", F_DrawHighscore, kDrawArgs},
};

} // namespace

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    HighScore_Reset();
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<2> given(argc, args);
    const char* name = ZkGS(given, kArgName);
    // A null name becomes empty text, so the table is never handed a null pointer.
    HighScore_Add(name != nullptr ? name : "", ZkGI32(given, kArgScore));
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    result = RValue_MakeReal(HighScore_Value(ZkGI32(given, kArgPosition)));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<1> given(argc, args);
    RValue_SetString(&result, HighScore_Name(ZkGI32(given, kArgPosition)));
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const BuiltinArgs<kDrawArgs> given(argc, args);
    HighScore_Draw(ZkGI32(given, 0), ZkGI32(given, 1), ZkGI32(given, 2), ZkGI32(given, 3));
}

void HighScore_RegisterBuiltins()
{
    Builtin_RegisterRows(kRows);
}
