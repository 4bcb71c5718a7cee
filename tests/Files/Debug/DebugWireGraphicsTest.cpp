// The debugger's texture and surface section on a real graphics context:
// every texture slot in use, then every surface with its texture.
#include "Files/Debug/DebugWire.h"

#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "support/GraphicsTestContext.h"

#include "DebugWireReader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using dbgtest::WireReader;

namespace
{

// One graphics context serves the whole suite; a failed start is remembered and reported by SetUp
// with the context's own error text.
class DebugWireGraphicsTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(64, 64);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << s_gl->Error(); }
    // Runs before the suite's teardown, so surfaces are freed while the context still exists.
    void TearDown() override { Surface_FreeAll(); }

    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* DebugWireGraphicsTest::s_gl = nullptr;
bool DebugWireGraphicsTest::s_started = false;

TEST_F(DebugWireGraphicsTest, TexturesInUseThenEverySurfaceWithItsTexture)
{
    const int32_t kept = Surface_Create(8, 8, -1);
    const int32_t freed = Surface_Create(8, 8, -1);
    const int32_t other = Surface_Create(4, 4, -1);
    ASSERT_GE(other, 0);
    // Read before the free, while the surface still has its texture.
    const int32_t freedTexture = Surface_GetTexture(freed);
    Surface_Free(freed, false);

    // The expected ids come from the texture table itself, since textures other than those of
    // these surfaces may be in use.
    std::set<int32_t> inUse;
    for (int32_t id = 0; id < Texture_Count(); ++id)
    {
        if (Texture_Exists(id))
            inUse.insert(id);
    }

    std::unique_ptr<IBuffer> reply(dbgtest::NewReply());
    Debug_WriteTextures(reply.get(), true);
    WireReader reader(*reply);
    // Both counts come first, then the texture ids, then the pairs of surface and texture.
    const uint32_t textures = reader.U32();
    const uint32_t surfaces = reader.U32();
    std::set<int32_t> sent;
    for (uint32_t i = 0; i < textures; ++i)
        sent.insert(reader.S32());
    EXPECT_EQ(sent, inUse);
    EXPECT_EQ(sent.count(freedTexture), 0u) << "a freed surface's texture is no longer in use";

    std::map<int32_t, int32_t> pairs;
    for (uint32_t i = 0; i < surfaces; ++i)
    {
        const int32_t id = reader.S32();
        pairs[id] = reader.S32();
    }
    // No bytes left over means the two counts cover the whole section.
    EXPECT_EQ(reader.Left(), 0u);
    EXPECT_EQ(surfaces, uint32_t(Surface_CountLive()));
    // These must be fatal: the lookups below would otherwise insert a missing id with texture 0.
    ASSERT_EQ(pairs.count(kept), 1u);
    ASSERT_EQ(pairs.count(other), 1u);
    EXPECT_EQ(pairs.count(freed), 0u);
    EXPECT_EQ(pairs[kept], Surface_GetTexture(kept));
    EXPECT_EQ(pairs[other], Surface_GetTexture(other));
}

} // namespace
