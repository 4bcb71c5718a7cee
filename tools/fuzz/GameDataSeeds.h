// The seeds of the game-data fuzz target, made with the game-data writer:
// small valid images that between them carry every chunk the loader reads,
// in the newest and the older layouts, so that the fuzzer starts deep inside
// each loader. One family per file; gamedata_make_corpus writes them all.
#pragma once

#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameDataSeed
{
    std::string name; // file name in the corpus
    std::vector<uint8_t> bytes;
};

// Helpers the families share (GameDataSeedsCode.cpp).
// A header of `format` ordering room 0; below format 8 without the fields
// the room order covers there.
GameDataHeader GameDataSeed_Header(uint8_t format);
// A compiled game's header, options, variables, functions and code: three
// code units, the first an object event, then a script and a global script.
CGameDataWriter GameDataSeed_CompiledGame();
// The unit names of GameDataSeed_CompiledGame, in code-table order.
std::vector<std::string> GameDataSeed_Units();
// A sequence with every track type and key kind, embedded curves, tags, own
// curves, messages, moments and event handlers (GameDataSeedsSequences.cpp);
// SEQN and the sprites' sequence blocks carry it.
GameDataSequence GameDataSeed_Sequence();

// Headers of each tag and layout, options, languages, variables, functions,
// code, scripts, global init and game end.
std::vector<GameDataSeed> GameDataSeeds_Code();
// Texture pages and entries, sprites, backgrounds and tilesets, fonts,
// embedded images and texture groups.
std::vector<GameDataSeed> GameDataSeeds_Assets();
// Objects, rooms with every layer type, paths and tags.
std::vector<GameDataSeed> GameDataSeeds_World();
// Animation curves, sequences and timelines.
std::vector<GameDataSeed> GameDataSeeds_Sequences();
// Shaders, effects, sounds, audio groups and audio, and the chunks the loader
// accepts without reading.
std::vector<GameDataSeed> GameDataSeeds_Media();
