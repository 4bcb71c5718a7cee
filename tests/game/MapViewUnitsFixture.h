// In-process fixture for the controller's drawing, link, dungeon and view
// units, the map, the name box and the boss picture: the game's link record
// bound as the loader binds it, real instances with the engine's own built-in
// variables (the mouse, the room and sprite sizes given by the fixture), the
// engine's own `string`, and recording stand-ins for the built-ins that draw,
// play sound, open links, touch the window or make and destroy instances.
// The controller's navigation methods are recording stand-ins as well.
#pragma once

#include "Files/Code/RValue.h"
#include "tests/game/UnitRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class CInstance;

// The controller's id, and the first id the instance stand-in hands out.
constexpr int32_t kFixtureControllerId = 100001;
constexpr int32_t kFixtureFirstCreatedId = 100100;

class MapViewUnitsTest : public UnitRecorderTest
{
  public:
    void SetUp() override;
    void TearDown() override;

    // A live instance of `object`, found by its id.
    static CInstance* NewInstance(int32_t id, int32_t object, double x = 0, double y = 0);
    static void RunEvent(int32_t unit, CInstance* self);
    // Runs a method unit with `self` as self and `argc` zero arguments.
    static void RunMethod(int32_t unit, CInstance* self, int32_t argc = 0);

    // The texts show_debug_message wrote, in order.
    static std::vector<std::string> Log();
    // The first argument of every url_open_ext, in order.
    static std::vector<std::string> Opened();

    // Fixture state the stand-ins read.
    static double& MouseX();
    static double& MouseY();
    static double& SpriteWidth();
    static double& SpriteHeight();
    static bool& Fullscreen();

    // Variables of an instance.
    static double Real(CInstance* instance, const NameRef& variable);
    static std::string Text(CInstance* instance, const NameRef& variable);
    static uint32_t Kind(CInstance* instance, const NameRef& variable);
    static void Set(CInstance* instance, const NameRef& variable, const RValue& value);
    static void SetText(CInstance* instance, const NameRef& variable, const char* text);
    // An array of the dungeon names (or links) 1..9, as the controller holds it.
    static void SetDungeonTable(CInstance* instance, const NameRef& variable, bool links);
    static double Builtin(CInstance* instance, const NameRef& variable);
    // The instance the stand-in made with this id (destroyed ones included).
    static CInstance* Created(int32_t id);

    CInstance* m_ctrl = nullptr;
};
