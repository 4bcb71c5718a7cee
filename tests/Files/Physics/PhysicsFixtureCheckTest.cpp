// The validator of the table of fixture definitions: a table the fixture code
// built passes, a definition whose id no longer matches its place is named,
// and making a definition stops on a broken table where assertions are
// compiled in.
#include "Files/Physics/PhysicsFixtureCheck.h"

#include "Files/Physics/Physics.h"
#include "Platform/Assert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

// Three definitions that leave the table when the test ends.
class PhysicsFixtureCheckTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (CPhysicsFixture*& made : fixtures)
        {
            made = PhysicsFixture_Create();
            ASSERT_NE(made, nullptr);
        }
    }

    void TearDown() override
    {
        for (CPhysicsFixture* made : fixtures)
        {
            if (made != nullptr)
                PhysicsFixture_Delete(made->id);
        }
    }

    CPhysicsFixture* fixtures[3] = {};
};

TEST_F(PhysicsFixtureCheckTest, TablesTheFixtureCodeBuiltPass)
{
    EXPECT_STREQ(PhysicsFixture_CheckTable(), nullptr);
    // A delete from the middle of a run of ids, and one more made after it.
    const int32_t middle = fixtures[1]->id;
    ASSERT_EQ(PhysicsFixture_Delete(middle), 1);
    fixtures[1] = nullptr;
    EXPECT_STREQ(PhysicsFixture_CheckTable(), nullptr);
    fixtures[1] = PhysicsFixture_Create();
    ASSERT_NE(fixtures[1], nullptr);
    EXPECT_STREQ(PhysicsFixture_CheckTable(), nullptr);
}

// The id decides the bucket: a definition whose id changed behind the table
// sits in a bucket that is not its own, or carries an id never given.
TEST_F(PhysicsFixtureCheckTest, ADefinitionOutOfItsPlaceIsNamed)
{
    struct Case
    {
        const char* name;
        int32_t brokenId;
    };
    const Case cases[] = {
        {"the next definition's id", fixtures[2]->id},
        {"id zero", 0},
        {"an id not given yet", fixtures[2]->id + 1024},
    };
    CPhysicsFixture* moved = fixtures[0];
    const int32_t kept = moved->id;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        moved->id = c.brokenId;
        const char* broken = PhysicsFixture_CheckTable();
        ASSERT_NE(broken, nullptr);
        EXPECT_NE(std::string(broken).find("outside its bucket or the ids given"), std::string::npos) << broken;
        moved->id = kept;
        ASSERT_STREQ(PhysicsFixture_CheckTable(), nullptr) << "mended";
    }
}

using PhysicsFixtureCheckDeathTest = PhysicsFixtureCheckTest;

TEST_F(PhysicsFixtureCheckDeathTest, MakingADefinitionInABrokenTableStops)
{
    if (!kZkAssertions)
        GTEST_SKIP() << "assertions are compiled into the sanitizer build only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            fixtures[0]->id = 0;
            PhysicsFixture_Create();
        },
        "PhysicsFixtureTable.cpp:[0-9]+: assertion failed: a fixture entry's definition has an id outside its "
        "bucket");
}

} // namespace
