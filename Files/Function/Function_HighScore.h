// The high-score built-ins of the interaction family, over the table of
// Files/Run/Run_Score.h.
#pragma once

#include "Files/Code/RValue.h"

class CInstance;

#define ZK_HIGHSCORE_HANDLER(name)                                                                                     \
    void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

ZK_HIGHSCORE_HANDLER(F_HighscoreClear);
ZK_HIGHSCORE_HANDLER(F_HighscoreAdd);
ZK_HIGHSCORE_HANDLER(F_HighscoreValue);
ZK_HIGHSCORE_HANDLER(F_HighscoreName);
ZK_HIGHSCORE_HANDLER(F_DrawHighscore);

#undef ZK_HIGHSCORE_HANDLER

// Registers highscore_clear, highscore_add, highscore_value, highscore_name
// and draw_highscore, in that order.
void HighScore_RegisterBuiltins();
