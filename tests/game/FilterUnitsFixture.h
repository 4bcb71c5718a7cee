// In-process fixture for the old-TV filter's units: the game's link record
// bound the way the loader binds it (globals, built-in variables, function
// references), with recording built-ins of the same names in place of the
// engine's graphics, and the engine-form calls traced. Scripts resolve by
// name through an SCPT chunk made by the game-data writer and loaded into the
// script table, at positions that differ from their table positions, so that
// no unit can get by with a constant id.
#pragma once

#include "Files/Code/RValue.h"
#include "tests/game/UnitRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CInstance;

// SCPT positions of the three filter scripts in the fixture game data.
constexpr int32_t kFixtureScriptSettings = 9;
constexpr int32_t kFixtureScriptSetup = 10;
constexpr int32_t kFixtureScriptDraw = 11;
// Texture values of sprite_get_texture: base + sprite index.
constexpr uintptr_t kFixtureTextureBase = 0x10000;
// Handles the look-ups hand out: shader x kFixtureHandleShaderStride + order.
constexpr int32_t kFixtureHandleShaderStride = 100;
constexpr int32_t kFixtureAppSurface = 0;

class FilterUnitsTest : public UnitRecorderTest
{
  public:
    void SetUp() override;
    void TearDown() override;

    // Runs a unit of the manifest with the fixture instance as self.
    void RunEvent(int32_t unit);
    void RunScript(int32_t unit);

    // The shader indices passed to shader_set, in order.
    static std::vector<int32_t> ShaderOrder();

    static RValue* Global(const NameRef& variable);
    static double GlobalReal(const NameRef& variable);

    // Fixture state read by the recording built-ins.
    static int32_t& WindowWidth();
    static int32_t& WindowHeight();
    static int32_t& AppWidth();
    static int32_t& AppHeight();
    static double& RoomSpeed();
    static std::set<int32_t>& LiveSurfaces();
    static double& SpriteIndex();
    // What gpu_get_blendenable, gpu_get_blendmode and draw_get_alpha answer
    // (1, 0 for the normal mode, 1 unless set).
    static double& BlendEnable();
    static double& BlendMode();
    static double& DrawAlpha();
    // The handle the fixture gave for (shader, name), or -9 when never asked.
    static double HandleOf(int32_t shader, const std::string& name, bool sampler);

    CInstance* m_self = nullptr;
};
