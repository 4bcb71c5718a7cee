// Debug mode's handler of the kit's failed checks: ignored by default, the
// runtime error "%ls %s" with the check and the context text once installed;
// bad script values never reach the library's own checks either way.
#include "tests/support/PhysicsTestWorld.h"
#include "tests/support/RuntimeErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace
{

using namespace physicstest;

constexpr int32_t kObj = 0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PhysicsWorldErrorHandler : public PhysicsTestWorld
{
  protected:
    void SetUp() override
    {
        PhysicsTestWorld::SetUp();
        LoadObjects({Obj("obj")});
        MakeWorld();
    }
};

TEST_F(PhysicsWorldErrorHandler, IgnoresAFailedCheckByDefault)
{
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"some check"); }), "<no error>");
    // The context is only taken while the handler is installed.
    Physics_SetErrorContext("ignored");
    Physics_InitErrorHandler();
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"some check"); }), "some check ");
}

TEST_F(PhysicsWorldErrorHandler, RaisesTheCheckAndTheContextTextOnceInstalled)
{
    Physics_InitErrorHandler();
    Physics_SetErrorContext("while binding");
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"b2IsValid(angle)"); }), "b2IsValid(angle) while binding");
    // Installing again empties the context.
    Physics_InitErrorHandler();
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"check"); }), "check ");
}

TEST_F(PhysicsWorldErrorHandler, ContextTextKeepsAtMost511Characters)
{
    Physics_InitErrorHandler();
    const std::string longText(600, 'x');
    Physics_SetErrorContext(longText.c_str());
    EXPECT_EQ(RuntimeErrorOf([] { PhysicsKit_Fail(L"c"); }), "c " + std::string(511, 'x'));
}

// Bad values a script can hand the world: ignored by default (the world
// goes on), a runtime error in debug mode; never an abort.
TEST_F(PhysicsWorldErrorHandler, BadValuesNeverAbortAndRaiseInDebugMode)
{
    CInstance* box = SpawnBox(kObj, 0.0f, 0.0f, b2_dynamicBody, 1.0f, 1.0f);
    b2Body* body = box->physicsObject->body;
    const std::function<void()> bad[] = {
        [&] { m_world->SetGravity(kNaN, 1.0f); },
        [&] { PhysicsKit_SetTransform(body, b2Vec2(0.0f, 0.0f), kNaN); },
        [&] { PhysicsKit_Step(m_world->world, kNaN, 10, 10); },
    };
    for (const auto& work : bad)
        EXPECT_EQ(RuntimeErrorOf(work), "<no error>");
    EXPECT_EQ(m_world->world->GetGravity().y, 10.0f);
    EXPECT_FALSE(std::isnan(body->GetAngle()));

    Physics_InitErrorHandler();
    for (const auto& work : bad)
        EXPECT_NE(RuntimeErrorOf(work), "<no error>");
    EXPECT_FALSE(std::isnan(body->GetAngle()));
}

} // namespace
