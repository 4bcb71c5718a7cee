// The compiled units of the high-score test program. One object's Create
// event logs the ten places of the table as "scores: <place> [<name>]
// <score>"; when the table is fresh (a score of 0 at place 1) it then adds
// entries, an empty name among them, which the runner writes to
// "hiscore.dat" when the game ends. Its first Step ends the game. Run twice
// on one save area, the second run logs what the first one wrote.
#include "Files/Base/Console.h"
#include "games/support/ScriptCalls.h"
#include "games/support/TestGameLink.h"

#include <string>

namespace
{

constexpr double kPlaces = 10.0;

struct Added
{
    const char* name;
    double score;
};

constexpr Added kAdded[] = {
    {"ann", 300.0}, {"", 200.0}, {"bob", 100.0}, {"carol smith", 150.0}, {"dave", 100.0}, {"eve", -1.0},
};

void Scores_Create(CInstance*, CInstance*)
{
    for (double place = 1.0; place <= kPlaces; ++place)
        g_pConsole->Output("scores: %g [%s] %g\n", place, Text("highscore_name", {place}).c_str(),
                           Number("highscore_value", {place}));
    if (Number("highscore_value", {1.0}) != 0.0)
        return;
    for (const Added& added : kAdded)
        Call("highscore_add", {added.name, added.score});
    g_pConsole->Output("scores: added\n");
}

void Scores_Step(CInstance*, CInstance*)
{
    EndGame(0.0);
}

ZK_EVENT_UNIT(Scores_Create)
ZK_EVENT_UNIT(Scores_Step)

CompiledCodeEntry s_CodeTable[] = {
    ZK_UNIT_ROW(Scores_Create),
    ZK_UNIT_ROW(Scores_Step),
};

} // namespace

CompiledCodeLink* GameCode_FillLinkRecord(CompiledCodeLink* record)
{
    return TestGame_FillLinkRecord(record, s_CodeTable, "scores");
}
