/*
 * Holds the one game-state record and moves it between two conditions: ready for a run, with fresh
 * caption strings, and released, with no caption held. Both paths first let go of the old captions
 * and then reset the plain fields, so either call can be repeated. The captions are kept apart
 * from the plain fields because they own strings.
 */
#include "Files/Run/GameState.h"

#include "Files/Code/SharedString.h"

GameState g_GameState = {};

namespace
{

constexpr int32_t kInitialLives = -1;
constexpr double kInitialHealth = 100.0;
constexpr int32_t kNoCursorSprite = -1;
constexpr const char* kCaptionScore = "Score: '";
constexpr const char* kCaptionLives = "Lives: ";
constexpr const char* kCaptionHealth = "Health: ";

void SetInitialValues()
{
    g_GameState.score = 0;
    g_GameState.lives = kInitialLives;
    g_GameState.health = kInitialHealth;
    g_GameState.showScore = true;
    g_GameState.showLives = false;
    g_GameState.showHealth = false;
    g_GameState.cursorSprite = kNoCursorSprite;
    g_GameState.transitionKind = 0;
    g_GameState.gameId = 0;
    g_GameState.stepCount = 0;
    g_GameState.automaticDraw = true;
    g_GameState.running = false;
    g_GameState.debuggerPaused = false;
}

void FreeCaptions()
{
    // Undefined goes in through RValue_Assign, not by overwriting the fields, so that strings held
    // from before are released.
    const RValue none = RValue_MakeUndefined();
    RValue_Assign(&g_GameState.captionScore, &none);
    RValue_Assign(&g_GameState.captionLives, &none);
    RValue_Assign(&g_GameState.captionHealth, &none);
}

} // namespace

void GameState_Init()
{
    FreeCaptions();
    SetInitialValues();
    RValue_SetString(&g_GameState.captionScore, kCaptionScore);
    RValue_SetString(&g_GameState.captionLives, kCaptionLives);
    RValue_SetString(&g_GameState.captionHealth, kCaptionHealth);
}

void GameState_Release()
{
    FreeCaptions();
    SetInitialValues();
}
