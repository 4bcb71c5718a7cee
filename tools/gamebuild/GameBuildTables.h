// The game data's header, options, scripts, global-script bodies and rooms.
#pragma once

#include "tools/gamedata/GameDataWriter.h"

#include <cstdint>
#include <string>
#include <vector>

// Header (GEN8).
constexpr int32_t kGameBuildViewWidth = 480;
constexpr int32_t kGameBuildViewHeight = 270;
constexpr uint32_t kGameBuildWindowFlagVsync = 1u << 1;
constexpr uint32_t kGameBuildWindowFlagKeepAspect = 1u << 4;
constexpr uint32_t kGameBuildWindowFlags = kGameBuildWindowFlagVsync | kGameBuildWindowFlagKeepAspect;
constexpr float kGameBuildGameSpeed = 60.0f;
constexpr uint8_t kGameBuildDebugByte = 1;     // 0 would start the profiler and debugger
constexpr uint32_t kGameBuildMajorVersion = 2; // the GPU-state built-ins need 2 or more
constexpr uint8_t kGameBuildFormatVersion = 17;
constexpr const char* kGameBuildGameName = "mapviewer";
constexpr const char* kGameBuildDisplayName = "Map Viewer";

// Options (OPTN): the newer audio engine (without it nothing sounds) and the
// pointer shown (the game is driven by clicks).
constexpr uint32_t kGameBuildOptionFlags = kGameDataOptionNewAudio | kGameDataOptionCursor;
constexpr uint32_t kGameBuildWindowColour = 0x000000;
constexpr const char* kGameBuildDrawColourName = "@@DrawColour";
constexpr const char* kGameBuildDrawColourValue = "0xFFFFFFFF";

// Rooms: 0 the start room (the pad object sends the game on at once), 1 the
// map room. Instance ids start at 100000 (lower numbers name objects).
constexpr int32_t kGameBuildRoomSpeed = 60;
constexpr int32_t kGameBuildRoomViews = 8;
constexpr int32_t kGameBuildStartPadId = 100000;
constexpr int32_t kGameBuildControllerId = 100001;
constexpr uint32_t kGameBuildLastInstanceId = 100001;
constexpr uint32_t kGameBuildRoomColour = 0x000000;

struct GameBuildRoomRow
{
    int32_t index;
    const char* name;
    int32_t object; // the one placed instance, at (0, 0)
    int32_t instanceId;
};
constexpr int32_t kGameBuildRoomCount = 2;
extern const GameBuildRoomRow kGameBuildRooms[kGameBuildRoomCount];

GameDataHeader GameBuild_Header();
GameDataOptions GameBuild_Options();
GameDataRooms GameBuild_Rooms();

// SCPT: every script unit that is not a method ("vls_Script_<name>" without
// "_vls_Object_"), named by its full unit name, at SCPT index = its table
// position. False with the reason when a script does not sit at its own
// position (then `script_execute` ids and the table would disagree).
bool GameBuild_Scripts(const std::vector<std::string>& units, GameDataScripts& scripts, std::string& error);
// GLOB: every "vls_GlobalScript_" unit, in table order.
std::vector<GameDataCodeRef> GameBuild_GlobalBodies(const std::vector<std::string>& units);
