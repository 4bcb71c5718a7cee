// The game-state globals that scripts read and write through built-in
// variables and that saved games keep: score, lives, health, what the caption
// shows, the cursor sprite, the room transition and the step counter.
#pragma once

#include "Files/Code/RValue.h"

#include <cstdint>

struct GameState
{
    int32_t score;         // 0
    int32_t lives;         // -1
    double health;         // 100
    bool showScore;        // on
    bool showLives;        // off
    bool showHealth;       // off
    RValue captionScore;   // "Score: '"
    RValue captionLives;   // "Lives: "
    RValue captionHealth;  // "Health: "
    int32_t cursorSprite;  // -1
    int32_t transitionKind; // 0
    int32_t gameId;        // 0
    int64_t stepCount;     // 0
    bool automaticDraw;    // on
    bool running;          // clear
    bool debuggerPaused;   // clear
};
extern GameState g_GameState;

// Gives every field its initial value (the captions new strings with one
// reference each); releases captions held from before.
void GameState_Init();
// Releases the captions and returns every field to its initial value with
// no captions held.
void GameState_Release();

// interface settled
