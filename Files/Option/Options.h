// The game options of the OPTN chunk: option flags, the window colour, a few
// stored values and the list of named constants. Some constants are consumed
// by the runner ("@@SleepMargin", "@@DrawColour"); the others are kept, and
// "VersionMajor" / "VersionMinor" also set the game's version numbers.
//
// Two layouts exist: the newer one (first word negative, second word 2), whose
// flags are bits of one word, and the older one (first word 0 or more), a run
// of 32-bit words each of which is one value or flag. Flags are kept in the
// newer layout's bit numbering whichever layout was read.
#pragma once

#include <cstdint>

#include "Files/Runner/GameData.h"

// ---- Flags (bit numbers of the newer layout) ---------------------------------------------

constexpr uint32_t kOptionFullScreen = 1u << 0;     // cleared by "-inawindow"; the window follows the header
constexpr uint32_t kOptionNewAudio = 1u << 2;       // the audio engine's newer system
constexpr uint32_t kOptionShowCursor = 1u << 4;     // the mouse cursor is shown
constexpr uint32_t kOptionErrorsEndGame = 1u << 21; // every runtime error ends the game
constexpr uint32_t kOptionFormat5Flag = 1u << 23;   // stored only, and only for format above 4
constexpr uint32_t kOptionOlderRounding = 1u << 27; // older collision and bounding-box rounding
constexpr uint32_t kOptionSandboxOff = 1u << 28;    // file names used unchanged
constexpr uint32_t kOptionArrayCopyOnWrite = 1u << 29;

// Every bit the newer layout stores: the flags above and the bits 1, 3, 5, 6,
// 8 to 18, 20, 22, 24 and 25 that are stored without being read.
constexpr uint32_t kOptionStoredBits = kOptionFullScreen | kOptionNewAudio | kOptionShowCursor | kOptionErrorsEndGame |
                                       kOptionFormat5Flag | kOptionOlderRounding | kOptionSandboxOff |
                                       kOptionArrayCopyOnWrite | (1u << 1) | (1u << 3) | (1u << 5) | (1u << 6) |
                                       (0x7FFu << 8) | (1u << 20) | (1u << 22) | (1u << 24) | (1u << 25);
// Formats up to this one do not store kOptionFormat5Flag (bit 23, old word 136).
constexpr int32_t kOptionsFormatWithoutFlag23 = 4;

// ---- Layouts ------------------------------------------------------------------------------

constexpr int32_t kOptionsNewLayoutVersion = 2;
constexpr uint32_t kOptionsNewVersion = 4;
constexpr uint32_t kOptionsNewFlags = 8;
constexpr uint32_t kOptionsNewWindowColour = 20;
constexpr uint32_t kOptionsNewConstantCount = 60;
constexpr uint32_t kOptionsOldWindowColour = 32;
constexpr uint32_t kOptionsOldFlag136 = 136;
constexpr uint32_t kOptionsOldConstantCount = 140;
// A constant is a pair {name offset, value offset}.
constexpr uint32_t kOptionsConstantSize = 8;

// Words of each layout's head before its constants count; the stored values
// are kept as these raw words.
constexpr int32_t kOptionsNewHeadWords = kOptionsNewConstantCount / 4;
constexpr int32_t kOptionsOldHeadWords = kOptionsOldConstantCount / 4;

// The older layout's words that set a flag, by the bit they set.
struct OptionsOldFlagWord
{
    uint32_t offset;
    uint32_t flag;
};
constexpr OptionsOldFlagWord kOptionsOldFlagWords[] = {
    {0, kOptionFullScreen},
    {8, kOptionNewAudio},
    {16, kOptionShowCursor},
    {128, kOptionErrorsEndGame},
};

// Defaults of the words that are stored without being read. Every other
// stored word starts at 0.
struct OptionsStoredDefault
{
    bool newLayout;
    uint32_t offset;
    int32_t value;
};
constexpr OptionsStoredDefault kOptionsStoredDefaults[] = {
    {true, 16, 100}, {false, 20, 100}, {false, 112, 255}, {false, 60, 1}, {false, 64, 1},  {false, 68, 1},
    {false, 72, 1},  {false, 76, 1},   {false, 80, 1},    {false, 92, 1}, {false, 116, 1},
};

// ---- Defaults --------------------------------------------------------------------------------

constexpr uint32_t kOptionsDefaultFlags = kOptionShowCursor;
constexpr uint32_t kOptionsDefaultWindowColour = 0xFFFFFF;
// The game's default draw colour, 0xAABBGGRR.
constexpr uint32_t kOptionsDefaultDrawColour = 0xFFFFFFFF;

// Constants the runner consumes instead of keeping.
constexpr const char* kOptionsConstantSleepMargin = "@@SleepMargin";
constexpr const char* kOptionsConstantDrawColour = "@@DrawColour";
constexpr const char* kOptionsConstantVersionMajor = "VersionMajor";
constexpr const char* kOptionsConstantVersionMinor = "VersionMinor";

// ---- State ------------------------------------------------------------------------------------

struct GameOptions
{
    uint32_t flags; // kOption* bits
    uint32_t windowColour;
    uint32_t drawColour; // the game's default draw colour
    int32_t versionMajor;
    int32_t versionMinor;
    bool newLayout; // the last chunk read had the newer layout
    // Raw words of each layout's head, kept for the values that are stored
    // without being read.
    int32_t newLayoutWords[kOptionsNewHeadWords];
    int32_t oldLayoutWords[kOptionsOldHeadWords];
    // The kept constants: parallel tables of owned texts (a null text stays
    // null), engine allocator.
    int32_t constantCount;
    char** constantNames;
    char** constantValues;
};

const GameOptions& Options_Get();

// Options_SetDefaults and Options_Load are declared with the other chunk
// loaders in GameData.h.

bool Options_IsFullScreen();
bool Options_UsesNewAudio();
bool Options_ShowsCursor();
bool Options_ErrorsEndGame();
bool Options_UsesOlderRounding();
uint32_t Options_WindowColour();
uint32_t Options_DrawColour();
int32_t Options_VersionMajor();
int32_t Options_VersionMinor();
// A stored word of either layout's head by its byte offset; 0 outside the head.
int32_t Options_StoredWord(bool newLayout, uint32_t offset);

int32_t Options_ConstantCount();
// Null outside the list (and for a constant whose text the data left out).
const char* Options_ConstantName(int32_t index);
const char* Options_ConstantValue(int32_t index);

// Frees the constants list (shutdown).
void Options_Free();

// ---- Services of neighbouring subsystems ------------------------------------------------------

// Filled by Wire_OptionsServices (Files/Run/Wiring.h); null means not there,
// and the value is only kept here.
struct OptionsServices
{
    // `Window_SetColour`: the colour the room drawer clears with.
    void (*windowSetColour)(uint32_t colour);
    // The current draw colour, set from "@@DrawColour".
    void (*drawSetColour)(uint32_t colour);
};
OptionsServices& Options_Services();

// interface settled
