// Vertex buffers made from binary buffers and binary buffers made from
// vertex buffers.
#include "VertexBufferTestSupport.h"

#include "Files/Buffer/BufferManager.h"

#include <string>
#include <vector>

// Empties the binary buffer table around each test, so that indices such as 77 or 99 name no
// buffer unless the test itself makes that many.
class VertexBufferBinary : public VertexBufferFixture
{
  protected:
    void SetUp() override
    {
        VertexBufferFixture::SetUp();
        Buffer_DeleteAll();
        Buffer_RegisterBuiltins();
    }
    void TearDown() override
    {
        Buffer_DeleteAll();
        VertexBufferFixture::TearDown();
    }

    // A binary buffer of `size` bytes 0, 1, 2, ... of the given type.
    static int32_t Bytes(int size, int type = kBufferFixed)
    {
        const int32_t index = Buffer_Create(size, type, 1);
        IBuffer* buffer = Buffer_Get(index);
        for (int i = 0; i < size; i++)
            buffer->m_pData[i] = uint8_t(i);
        // The bytes went in through m_pData, past the buffer's own write calls, so the used size
        // is set by hand to make them count as content.
        buffer->m_UsedSize = size;
        return index;
    }

    // A stride-20 format: position 2D and position 3D.
    static int32_t Stride20()
    {
        // Two floats and three floats: 8 + 12 = 20 bytes per vertex.
        return Build({"vertex_format_add_position", "vertex_format_add_position_3d"});
    }
};

TEST_F(VertexBufferBinary, UsedBytesBecomeVerticesAndComeBackUnchanged)
{
    const int32_t format = Stride20();
    const auto vb = int32_t(Call("vertex_create_buffer_from_buffer", {double(Bytes(100)), double(format)}));
    ASSERT_NE(VertexBuffer_Get(vb), nullptr);
    // 100 used bytes at stride 20 give 5 vertices. The capacity is larger than the 100 bytes
    // copied, so capacity says nothing about how much content there is.
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 5);
    EXPECT_EQ(VertexBuffer_Get(vb)->capacity, 256u);
    EXPECT_EQ(VertexBuffer_Get(vb)->contentFormatId, format);
    const auto copy = int32_t(Call("buffer_create_from_vertex_buffer", {double(vb), kBufferFixed, 1}));
    IBuffer* back = Buffer_Get(copy);
    ASSERT_NE(back, nullptr);
    // The way back is sized by the vertices, 5 x 20 = 100, and not by the capacity of 256.
    ASSERT_EQ(back->m_Size, 100);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(back->m_pData[i], uint8_t(i)) << i;
}

TEST_F(VertexBufferBinary, ExtTakesCountVerticesFromTheOffset)
{
    const int32_t format = Stride20();
    const auto vb = int32_t(Call("vertex_create_buffer_from_buffer_ext", {double(Bytes(100)), double(format), 10, 2}));
    ASSERT_NE(VertexBuffer_Get(vb), nullptr);
    // This call allocates exactly count x stride, 2 x 20 = 40, without the 256 bytes seen in the
    // call that takes no range. The offset counts bytes, not vertices: offset 10 copies source
    // bytes 10 to 49.
    EXPECT_EQ(VertexBuffer_Get(vb)->capacity, 40u);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 2);
    EXPECT_EQ(VertexBuffer_Get(vb)->pData[0], 10);
    EXPECT_EQ(VertexBuffer_Get(vb)->pData[39], 49);
}

// A count of 0 or less, or one whose size passes 32 bits (0x0CCCCCCD x 20
// wraps to 4), makes nothing.
TEST_F(VertexBufferBinary, ExtRefusesCountsThatMakeNoBuffer)
{
    const int32_t format = Stride20();
    const int32_t source = Bytes(100);
    // The last count also passes 32 bits: 2147483647 x 20 wraps to 4294967276. The size has to be
    // worked out in a wider type before it is compared with anything.
    for (const double count : {0.0, -3.0, double(0x0CCCCCCD), 2147483647.0})
    {
        EXPECT_EQ(ErrorOf("vertex_create_buffer_from_buffer_ext", {double(source), double(format), 0, count}),
                  "vertex_create_buffer_from_buffer_ext: could not create vertex buffer")
            << count;
    }
    // A refused creation must not leave an entry behind in the vertex buffer table.
    EXPECT_EQ(VertexBuffer_Count(), 0);
}

TEST_F(VertexBufferBinary, CreationChecks)
{
    const int32_t format = Stride20();
    const int32_t source = Bytes(100);
    // The messages are compared whole, so their exact wording and spelling are part of what
    // scripts see and must not drift.
    EXPECT_EQ(ErrorOf("vertex_create_buffer_from_buffer", {double(source)}),
              "vertex_create_buffer_from_buffer: Illegal argument count");
    EXPECT_EQ(ErrorOf("vertex_create_buffer_from_buffer", {77, double(format)}),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(ErrorOf("vertex_create_buffer_from_buffer_ext", {double(source), 123, 0, 1}),
              "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
}

TEST_F(VertexBufferBinary, FrozenOrEmptyVertexBuffersGiveTheirMessages)
{
    const int32_t format = Stride20();
    // Opened and ended without a write: the buffer is closed properly but holds no vertices, which
    // is what the empty check looks for.
    const int32_t empty = Opened(format);
    Call("vertex_end", {double(empty)});
    const auto full = int32_t(Call("vertex_create_buffer_from_buffer", {double(Bytes(100)), double(format)}));
    const int32_t destination = Bytes(8);
    EXPECT_EQ(ErrorOf("buffer_create_from_vertex_buffer", {double(empty), 0, 1}),
              "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    EXPECT_EQ(ErrorOf("buffer_create_from_vertex_buffer", {99, 0, 1}),
              "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.");
    EXPECT_EQ(ErrorOf("buffer_create_from_vertex_buffer", {double(full), 0, 2000}),
              "buffer_create_from_vertex_buffer: Illegal alignment size");
    // The arguments after the buffer are type, alignment, start and count. The buffer holds
    // vertices 0 to 4, so start 5 is the first one out of range.
    EXPECT_EQ(ErrorOf("buffer_create_from_vertex_buffer_ext", {double(full), 0, 1, 5, 1}),
              "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    EXPECT_EQ(ErrorOf("buffer_copy_from_vertex_buffer", {double(full), 0, 0, double(destination), 0}),
              "buffer_copy_from_vertex_buffer: Specified number of verts invalid.");
    EXPECT_EQ(ErrorOf("buffer_copy_from_vertex_buffer", {double(full), 0, 1, 99, 0}),
              "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
    // The flag is set directly instead of through vertex_freeze, so the frozen checks are reached
    // without creating a GL buffer object. It is cleared again before the fixture tears down.
    VertexBuffer_Get(full)->frozen = 1;
    EXPECT_EQ(ErrorOf("buffer_create_from_vertex_buffer", {double(full), 0, 1}),
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    EXPECT_EQ(ErrorOf("buffer_copy_from_vertex_buffer", {double(full), 0, 1, double(destination), 0}),
              "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.");
    VertexBuffer_Get(full)->frozen = 0;
}

TEST_F(VertexBufferBinary, RangesAreCutToTheVerticesThatRemain)
{
    const int32_t format = Stride20();
    const auto vb = int32_t(Call("vertex_create_buffer_from_buffer", {double(Bytes(100)), double(format)}));
    // Ten vertices are asked for from vertex 3, but only 3 and 4 remain, so the result is 2 x 20 =
    // 40 bytes. Its first byte is source byte 3 x 20 = 60.
    const auto tail = int32_t(Call("buffer_create_from_vertex_buffer_ext", {double(vb), kBufferFixed, 1, 3, 10}));
    ASSERT_NE(Buffer_Get(tail), nullptr);
    EXPECT_EQ(Buffer_Get(tail)->m_Size, 40);
    EXPECT_EQ(Buffer_Get(tail)->m_pData[0], 60);
    // The destination starts with size 0, so the copy has to enlarge it. One vertex remains from
    // vertex 4: bytes 80 to 99 land at offsets 2 to 21, which needs at least 22 bytes. The size is
    // asserted before the data is read.
    const int32_t destination = Buffer_Create(0, kBufferGrow, 1);
    Call("buffer_copy_from_vertex_buffer", {double(vb), 4, 3, double(destination), 2});
    ASSERT_EQ(Buffer_Get(destination)->m_Size >= 22, true);
    EXPECT_EQ(Buffer_Get(destination)->m_pData[2], 80);
    EXPECT_EQ(Buffer_Get(destination)->m_pData[21], 99);
}
