// Filling vertex buffers with the checking writers: where each value lands,
// the element search and its messages, growth and the buffer table.
#include "VertexBufferTestSupport.h"

#include "support/FailingAllocations.h"

#include <string>

class VertexBufferBuilder : public VertexBufferFixture
{
};

// The format puts the position at 0 and the colour at 8, stride 12. A writer finds its place from
// the format, not from the order of calls, so the vertex counts as complete once both elements are
// in, whichever came last.
TEST_F(VertexBufferBuilder, OutOfOrderColourWarnsOnceAndBothLandAtTheirOffsets)
{
    const int32_t vb = Opened(PositionColour());
    Call("vertex_colour", {double(vb), 255, 1.0});
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 0);
    Call("vertex_position", {double(vb), 3.5, -2});
    const std::string warning = "warning - vertex_colour - vertex buffer is being filled out of order, should be "
                                "filled in same order as format declaration\n";
    // The whole console text is compared, so the position that follows the early colour must not
    // print a second warning.
    EXPECT_EQ(m_Console.text, warning);
    EXPECT_EQ(At<float>(vb, 0), 3.5f);
    EXPECT_EQ(At<float>(vb, 4), -2.0f);
    EXPECT_EQ(At<uint32_t>(vb, 8), 0xFF0000FFu);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 1);
    EXPECT_EQ(VertexBuffer_Get(vb)->writeOffset, 12);
}

TEST_F(VertexBufferBuilder, ElementSearchErrors)
{
    const int32_t vb = Opened(PositionColour());
    Call("vertex_position", {double(vb), 1, 2});
    // The colour is still missing, so the vertex is not finished and its position counts as taken;
    // a second one is an error instead of an overwrite.
    EXPECT_EQ(ErrorOf("vertex_position", {double(vb), 1, 2}),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    const int32_t vb3d = Opened(Build({"vertex_format_add_position_3d"}));
    EXPECT_EQ(ErrorOf("vertex_position", {double(vb3d), 1, 2}),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    // A failed search must mark nothing as written, or the vertex could later look complete
    // without its data.
    EXPECT_EQ(VertexBuffer_Get(vb3d)->writtenMask, 0u);
}

TEST_F(VertexBufferBuilder, CheckMessages)
{
    const int32_t format = PositionColour();
    const auto closed = int32_t(Call("vertex_create_buffer"));
    // The checks run in a fixed order: this buffer is also not begun, yet the argument count is
    // reported first. With the right count, the same buffer gives the vertex_begin() message.
    EXPECT_EQ(ErrorOf("vertex_position", {double(closed), 1}), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(ErrorOf("vertex_position", {99, 1, 2}), "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(ErrorOf("vertex_position", {double(closed), 1, 2}),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    EXPECT_EQ(ErrorOf("vertex_begin", {99, double(format)}), "Illegal vertex buffer specified");
    EXPECT_EQ(ErrorOf("vertex_begin", {double(closed), 12345}), "Illegal vertex format specified");
}

TEST_F(VertexBufferBuilder, EndAfterHalfAVertexRefusesAndStaysOpen)
{
    const int32_t format = PositionColour();
    const int32_t vb = Opened(format);
    Call("vertex_position", {double(vb), 1, 2});
    EXPECT_EQ(ErrorOf("vertex_end", {double(vb)}), "Must finish writing vertex before end.");
    // A refused vertex_end changes no state: the builder still names its format, so the missing
    // colour can be written and the end repeated. When it succeeds, the builder format is cleared
    // and the format is recorded as that of the content.
    EXPECT_EQ(VertexBuffer_Get(vb)->builderFormatId, format);
    Call("vertex_colour", {double(vb), 0, 1});
    Call("vertex_end", {double(vb)});
    EXPECT_EQ(VertexBuffer_Get(vb)->builderFormatId, kVertexBufferNoFormat);
    EXPECT_EQ(VertexBuffer_Get(vb)->contentFormatId, format);
}

TEST_F(VertexBufferBuilder, TwoTexcoordsTakeTwoCallsInDeclarationOrder)
{
    const int32_t vb = Opened(
        Build({"vertex_format_add_position", "vertex_format_add_texcoord", "vertex_format_add_texcoord"}));
    Call("vertex_position", {double(vb), 0, 0});
    // With two elements of one type, each call takes the first that is not yet written: offset 8,
    // then offset 16. The second call is therefore neither a repeat nor out of order.
    Call("vertex_texcoord", {double(vb), 1, 2});
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 0);
    Call("vertex_texcoord", {double(vb), 3, 4});
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 1);
    EXPECT_EQ(At<float>(vb, 8), 1.0f);
    EXPECT_EQ(At<float>(vb, 16), 3.0f);
    EXPECT_EQ(m_Console.text, "");
}

TEST_F(VertexBufferBuilder, ValuesWritten)
{
    const int32_t vb = Opened(Build({"vertex_format_add_colour", "vertex_format_add_colour",
                                     "vertex_format_add_position"}));
    Call("vertex_colour", {double(vb), 255, 0.5});
    Call("vertex_argb", {double(vb), double(0x80FF0000u)});
    Call("vertex_position", {double(vb), 0, 0});
    // Alpha 0.5 x 255 = 127.5 is cut to 127, 0x7F. The argb value has red in its third byte while
    // the stored form has it in the lowest, so 0x80FF0000 becomes 0x800000FF.
    EXPECT_EQ(At<uint32_t>(vb, 0), 0x7F0000FFu);
    EXPECT_EQ(At<uint32_t>(vb, 4), 0x800000FFu);
    // The top byte of the colour, 0x12, is replaced by the alpha, which is clamped to 0 to 1
    // first; the lower three bytes pass through.
    EXPECT_EQ(VertexColour_FromColourAlpha(0x12345678u, 7.0f), 0xFF345678u);
    EXPECT_EQ(VertexColour_FromColourAlpha(0x12345678u, -1.0f), 0x00345678u);
}

TEST_F(VertexBufferBuilder, GrowsByHalfPlusAStrideAtTheVertexThatDoesNotFit)
{
    // Five floats: stride 20.
    const int32_t format = Build({"vertex_format_add_position", "vertex_format_add_position_3d"});
    const auto vb = int32_t(Call("vertex_create_buffer_ext", {10}));
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(vb)}), 256);
    Call("vertex_begin", {double(vb), double(format)});
    // Twelve vertices take 240 of the 256 bytes, the least that vertex_create_buffer_ext gives
    // even when asked for 10.
    for (int i = 0; i < 12; i++)
    {
        Call("vertex_position", {double(vb), 0, 0});
        Call("vertex_position_3d", {double(vb), 0, 0, 0});
    }
    EXPECT_EQ(VertexBuffer_Get(vb)->capacity, 256u);
    // The 8 bytes of this position would still fit (240 + 8 = 248), but room is checked for the
    // whole vertex: 240 + 20 = 260. The new capacity is 256 + 128 + 20 = 404.
    Call("vertex_position", {double(vb), 0, 0});
    EXPECT_EQ(VertexBuffer_Get(vb)->capacity, 404u);
}

TEST_F(VertexBufferBuilder, GrowthThatWouldPassTheLimitIsRefused)
{
    struct Case
    {
        uint32_t capacity;
        uint64_t needed;
        int32_t stride;
        bool grows;
        uint32_t next;
    };
    // The next capacity is capacity + half + stride, or the needed size if that is larger: 0 + 0 +
    // 12 is below 16, so 16. 0x55555555 grows to 0x80000013, past the signed 32-bit limit, and is
    // refused although the needed size would fit. For 0xB0000000 the sum passes 32 bits and would
    // wrap to the small 0x08000014, so it needs 64-bit arithmetic.
    const Case cases[] = {
        {256, 276, 20, true, 404},
        {0, 16, 12, true, 16},
        {0x55555540u, 0x55555550u, 20, true, 0x7FFFFFF4u},
        {0x55555555u, 0x55555560u, 20, false, 0},
        {0x60000000u, 0x60000010u, 20, false, 0},
        {0xB0000000u, 0xB0000010u, 20, false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t next = 0;
        EXPECT_EQ(VertexBuffer_NextCapacity(c.capacity, c.needed, c.stride, &next), c.grows) << c.capacity;
        if (c.grows)
        {
            EXPECT_EQ(next, c.next) << c.capacity;
        }
    }
}

TEST_F(VertexBufferBuilder, ABufferThatCannotGrowRaisesAndWritesNothing)
{
    const int32_t format = Build({"vertex_format_add_position"});
    const auto vb = int32_t(Call("vertex_create_buffer_ext", {256}));
    Call("vertex_begin", {double(vb), double(format)});
    // At stride 8, 32 vertices fill the 256 bytes exactly, so the next one must grow to 256 + 128
    // + 8 = 392, above the 300 given to FailingAllocations.
    for (int i = 0; i < 32; i++)
        Call("vertex_position", {double(vb), 1, 1});
    FailingAllocations failing(300);
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest open.
    EXPECT_EQ(ErrorOf("vertex_position", {double(vb), 1, 1}).rfind("Memory allocation failed", 0), 0u);
    EXPECT_EQ(VertexBuffer_Get(vb)->capacity, 256u);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 32);
}

TEST_F(VertexBufferBuilder, TableReusesSlotsAndQueriesAnswer)
{
    EXPECT_EQ(ErrorOf("vertex_create_buffer", {1}), "vertex_create_buffer: Illegal argument count");
    const auto a = int32_t(Call("vertex_create_buffer"));
    const auto b = int32_t(Call("vertex_create_buffer"));
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(a)}), 32768);
    Call("vertex_delete_buffer", {double(a)});
    EXPECT_EQ(Call("vertex_create_buffer"), a);
    EXPECT_EQ(ErrorOf("vertex_delete_buffer", {77}), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(ErrorOf("vertex_get_number", {77}), "vertex_get_number: specified vertex buffer doesn't exists");
    EXPECT_EQ(ErrorOf("vertex_get_buffer_size", {77}), "Vertex Buffer index is out of range");
    EXPECT_EQ(Call("vertex_get_number", {double(b)}), 0);
    for (int i = 0; i < 40; i++)
        Call("vertex_create_buffer_ext", {1});
    // The two buffers a and b plus the 40 made here. The slot freed by deleting a was taken again,
    // and the refused creation added nothing.
    EXPECT_EQ(VertexBuffer_Count(), 42);
}

// A format deleted while the builder names it: the writers find no format.
TEST_F(VertexBufferBuilder, DeletedBuilderFormatIsNotReadThrough)
{
    const int32_t format = PositionColour();
    const int32_t vb = Opened(format);
    Call("vertex_position", {double(vb), 1, 2});
    Call("vertex_format_delete", {double(format)});
    EXPECT_EQ(ErrorOf("vertex_colour", {double(vb), 0, 1}), "VERTEX BUILDER: vertex format invalid\n\n");
}
