// Game-data images for the process tests, made with the game-data writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata/GameDataWriter.h"

// The compiled units of the gamedata_minimal test game, in table order.
extern const std::vector<std::string> kMinimalGameUnits;
// The program of that game.
std::string FixtureGame_MinimalProgram();

// A game with no compiled code (what the runner program holds): the header
// with this window size and the options.
CGameDataWriter FixtureGame_Plain(int32_t windowWidth, int32_t windowHeight);
// The gamedata_minimal game: its units, variable counts, code names, the
// script scr_add and the global script scr_hello.
CGameDataWriter FixtureGame_Minimal();

// The image with one more chunk appended and the FORM length kept right.
std::vector<uint8_t> FixtureGame_AppendChunk(std::vector<uint8_t> image, const char tag[4],
                                             const std::vector<uint8_t>& data);
// The FORM length stored in an image.
uint32_t FixtureGame_FormLength(const std::vector<uint8_t>& image);
void FixtureGame_SetFormLength(std::vector<uint8_t>* image, uint32_t length);
