// buffer_get_surface and buffer_set_surface on a real GL context.
#include <gtest/gtest.h>

#include "Files/Buffer/BufferManager.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Graphics/GraphicsStart.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/TextureTable.h"
#include "Files/Graphics_API/CommonOpenGL/GLState.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsBackEnd.h"
#include "Platform/MemoryManager.h"
#include "support/GraphicsTestContext.h"

#include "BuiltinArgs.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Pixels are moved between a small surface and a buffer through the two built-ins, and the side
// that was written is then inspected. One GL context serves the whole suite, while each test gets
// a fresh surface cleared to red and empty buffer and function tables. Call runs a built-in by
// name, buffers are checked through their fields, and SurfaceBytes reads the surface back from the
// GPU. A change from red to green, or its absence, tells whether a transfer took place.
constexpr int kWindowSize = 32;
constexpr int kSurfaceWidth = 4;
constexpr int kSurfaceHeight = 2;
// At four bytes a pixel, a row takes 16 bytes and the surface 32. The offsets and buffer sizes in
// the tests are chosen around these two numbers.
constexpr int kRowBytes = kSurfaceWidth * 4;
constexpr int kSurfaceBytes = kRowBytes * kSurfaceHeight;
// Draw_Clear takes 0xAABBGGRR; in memory that is R, G, B, A.
constexpr uint32_t kRed = 0xFF0000FFu;
const uint8_t kRedBytes[4] = {0xFF, 0x00, 0x00, 0xFF};
const uint8_t kGreenBytes[4] = {0x00, 0xFF, 0x00, 0xFF};

class BufferSurfaceBuiltins : public ::testing::Test
{
  protected:
    // The outcome is only stored here; SetUp asserts it, so each test reports the start error
    // itself instead of running without a context.
    static void SetUpTestSuite()
    {
        s_gl = new TestGraphics();
        s_started = s_gl->Start(kWindowSize, kWindowSize);
    }
    static void TearDownTestSuite()
    {
        delete s_gl;
        s_gl = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_started) << s_gl->Error();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        Buffer_RegisterBuiltins();
        m_surface = Surface_Create(kSurfaceWidth, kSurfaceHeight, -1);
        ASSERT_GE(m_surface, 0);
        // The clear goes to the current target, so the surface is bound for it and released
        // afterwards. The built-ins then run with the surface no longer set as the target.
        ASSERT_TRUE(Surface_SetTarget(0, m_surface));
        Draw_Clear(kRed);
        ASSERT_TRUE(Surface_ResetTarget());
    }
    void TearDown() override
    {
        // Surfaces are freed per test while the suite's context still exists, as it is deleted
        // only after the last test.
        Surface_FreeAll();
        Buffer_DeleteAll();
        Builtin_FreeAll();
        Error_SetRaised(false);
    }

    // It returns a value, so the lookups use EXPECT, which does not leave the function, and the
    // null test keeps a failed lookup from being called. The result is then undefined. Nothing
    // here releases the returned value, so this suits built-ins whose result holds no reference.
    static RValue Call(const char* name, std::initializer_list<RValue> values)
    {
        Args args(values);
        int32_t id = kFunctionIdNone;
        BuiltinRecord* entry = nullptr;
        RValue result = RValue_MakeUndefined();
        EXPECT_TRUE(Function_FindByName(name, &id)) << name;
        EXPECT_TRUE(Builtin_Get(id, &entry, nullptr, nullptr)) << name;
        if (entry != nullptr)
            Builtin_Call(entry, result, nullptr, nullptr, args.Count(), args.Data());
        return result;
    }

    static std::string ErrorOf(const char* name, std::initializer_list<RValue> values)
    {
        try
        {
            Call(name, values);
        }
        catch (const ZkVLSException& exception)
        {
            return exception.Message();
        }
        return "<none>";
    }

    // Reads the number straight from the value, which relies on buffer_create returning a real.
    static double NewBuffer(int size, int type) { return Call("buffer_create", {R(size), R(type), R(1)}).val; }

    // The surface's pixels as RGBA bytes, rows in memory order.
    std::vector<uint8_t> SurfaceBytes() const
    {
        // The texture is looked up from the surface on each call, so the bytes show its state at
        // that moment. If the lookup or the read fails the vector is empty, which is why a size
        // check belongs before its data is used.
        GPUTexture* texture = Texture_GetObject(Surface_GetTexture(m_surface));
        uint8_t* block =
            texture != nullptr ? Surface_ReadPixels(texture, 0, 0, kSurfaceWidth, kSurfaceHeight) : nullptr;
        std::vector<uint8_t> bytes;
        // The block belongs to this function, so the pixels are copied out before it is freed.
        if (block != nullptr)
            bytes.assign(block, block + kSurfaceBytes);
        ZK_FREE(block);
        return bytes;
    }

    // The count is in pixels, not bytes: the caller must supply count * 4 readable bytes.
    static bool AllPixels(const uint8_t* bytes, int count, const uint8_t pixel[4])
    {
        for (int i = 0; i < count; ++i)
        {
            if (std::memcmp(bytes + i * 4, pixel, 4) != 0)
                return false;
        }
        return true;
    }

    int32_t m_surface = -1;
    static TestGraphics* s_gl;
    static bool s_started;
};

TestGraphics* BufferSurfaceBuiltins::s_gl = nullptr;
bool BufferSurfaceBuiltins::s_started = false;

TEST_F(BufferSurfaceBuiltins, GetSurfaceWritesEveryRowAtTheOffset)
{
    // The buffer starts at 4 bytes, smaller than even the offset, so it has to grow to 8 + 32 =
    // 40. The position ends there as well, just past the last row.
    const double b = NewBuffer(4, kBufferGrow);
    const RValue result = Call("buffer_get_surface", {R(b), R(m_surface), R(8)});
    EXPECT_EQ(RValue_Kind(&result), kRValueUndefined);
    IBuffer* buffer = Buffer_Get(int32_t(b));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_Position, 8 + kSurfaceBytes);
    // A grow buffer may allocate more than it needs, so this is a lower bound; the used size is
    // exact.
    EXPECT_GE(buffer->m_Size, 8 + kSurfaceBytes);
    EXPECT_EQ(buffer->m_UsedSize, 8 + kSurfaceBytes);
    EXPECT_TRUE(AllPixels(buffer->m_pData + 8, kSurfaceWidth * kSurfaceHeight, kRedBytes));
}

TEST_F(BufferSurfaceBuiltins, GetSurfaceSkipsARowThatDoesNotFitAFixedBuffer)
{
    // 20 bytes hold the first row, 0 to 15, and leave 4 for a second row that needs 16. That row
    // is dropped whole, so the position stays at 16 and the size is unchanged.
    const double b = NewBuffer(kRowBytes + 4, kBufferFixed);
    Call("buffer_get_surface", {R(b), R(m_surface), R(0)});
    IBuffer* buffer = Buffer_Get(int32_t(b));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->m_Size, kRowBytes + 4);
    EXPECT_EQ(buffer->m_Position, kRowBytes);
    EXPECT_TRUE(AllPixels(buffer->m_pData, kSurfaceWidth, kRedBytes));
}

TEST_F(BufferSurfaceBuiltins, SetSurfaceSendsTheBytesFromTheOffset)
{
    constexpr int kOffset = 4;
    const double b = NewBuffer(kOffset + kSurfaceBytes, kBufferFixed);
    IBuffer* buffer = Buffer_Get(int32_t(b));
    ASSERT_NE(buffer, nullptr);
    for (int i = 0; i < kSurfaceWidth * kSurfaceHeight; ++i)
        std::memcpy(buffer->m_pData + kOffset + i * 4, kGreenBytes, 4);

    // One byte short: nothing is sent.
    Call("buffer_set_surface", {R(b), R(m_surface), R(kOffset + 1)});
    std::vector<uint8_t> before = SurfaceBytes();
    ASSERT_EQ(before.size(), size_t(kSurfaceBytes));
    EXPECT_TRUE(AllPixels(before.data(), kSurfaceWidth * kSurfaceHeight, kRedBytes));
    // A negative offset would start ahead of the buffer's storage, so this too must leave the
    // surface red.
    Call("buffer_set_surface", {R(b), R(m_surface), R(-4)});
    EXPECT_TRUE(AllPixels(SurfaceBytes().data(), kSurfaceWidth * kSurfaceHeight, kRedBytes));

    // 4 + 32 is exactly the buffer's 36 bytes, so a transfer that ends at the last byte is
    // accepted.
    Call("buffer_set_surface", {R(b), R(m_surface), R(kOffset)});
    std::vector<uint8_t> after = SurfaceBytes();
    ASSERT_EQ(after.size(), size_t(kSurfaceBytes));
    EXPECT_TRUE(AllPixels(after.data(), kSurfaceWidth * kSurfaceHeight, kGreenBytes));
}

// Each call has one bad argument, so the message shows which lookup failed. The test creates a
// single buffer, so the index 7 above it names none.
TEST_F(BufferSurfaceBuiltins, MissingSurfaceOrBufferRaises)
{
    const double b = NewBuffer(64, kBufferGrow);
    EXPECT_EQ(ErrorOf("buffer_get_surface", {R(b), R(999), R(0)}), "surface does not exist 999");
    EXPECT_EQ(ErrorOf("buffer_set_surface", {R(b), R(999), R(0)}), "surface does not exist 999");
    const std::string noBuffer = "Illegal Buffer Index " + std::to_string(int(b) + 7);
    EXPECT_EQ(ErrorOf("buffer_get_surface", {R(b + 7), R(m_surface), R(0)}), noBuffer);
    EXPECT_EQ(ErrorOf("buffer_set_surface", {R(b + 7), R(m_surface), R(0)}), noBuffer);
}

} // namespace
