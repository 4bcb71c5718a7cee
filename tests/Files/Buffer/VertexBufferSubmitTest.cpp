// Submission into the batch, recorded at the reservations: splitting of
// lists, refusal of large strips, the checks and their messages; release
// mode's unchecked handlers.
#include "VertexBufferTestSupport.h"

#include "Files/Buffer/VertexBufferBuiltins.h"
#include "Files/Function/Zekko_FunctionsInternal.h"

#include <string>
#include <vector>

// One call of the batch's reserve function, as the submission made it; a submission split into
// pieces leaves one entry per piece, in order.
struct Reservation
{
    int primitive;
    int layout;
    int count;
};

std::vector<Reservation> s_Reservations;
std::vector<uint8_t> s_Room;

// Stands in for the batch. Submission copies its vertices into the returned memory, which is
// s_Room and is refilled by the next call, so after a split only the last piece can be inspected.
// A format's stride must not exceed kVertexStrideNormal, or the copy would run past the room.
void* RecordReservation(int primitive, GPUTexture*, int layout, int count)
{
    s_Reservations.push_back({primitive, layout, count});
    s_Room.assign(size_t(count) * kVertexStrideNormal, 0);
    return s_Room.data();
}

class VertexBufferSubmit : public VertexBufferFixture
{
  protected:
    void SetUp() override
    {
        VertexBufferFixture::SetUp();
        s_Reservations.clear();
        VertexBuffer_SetBatchReserve(RecordReservation);
    }
    void TearDown() override
    {
        // The handler binding outlives a test, so the checking handlers are put back here for
        // whatever runs next. In VertexBuffer_SetReleaseMode, true selects the checking handlers
        // and false the unchecked ones.
        VertexBuffer_SetReleaseMode(true);
        VertexBufferFixture::TearDown();
    }

    // A finished buffer of `count` vertices of a stride-24 format (position
    // 3D, colour, float2), filled through the direct writers.
    static int32_t Filled(int count, int32_t* format = nullptr)
    {
        const int32_t id = Build({"vertex_format_add_position_3d", "vertex_format_add_colour",
                                  "vertex_format_add_textcoord"});
        if (format != nullptr)
            *format = id;
        const int32_t vb = Opened(id);
        for (int i = 0; i < count; i++)
        {
            // The x coordinate carries the vertex's index, so a test can tell from the copied
            // bytes where a piece began.
            VertexBuffer_Position3D(vb, float(i), 0, 0);
            VertexBuffer_Colour(vb, 0xFF, 1);
            VertexBuffer_TexCoord(vb, 0, 0);
        }
        // vertex_submit refuses a buffer that is still being built, so the helper has to end it.
        Call("vertex_end", {double(vb)});
        return vb;
    }

    static std::vector<int> Counts()
    {
        std::vector<int> counts;
        for (const Reservation& r : s_Reservations)
            counts.push_back(r.count);
        return counts;
    }
};

TEST_F(VertexBufferSubmit, LargeTriangleListIsSplitIntoWholeTriangles)
{
    int32_t format = 0;
    const int32_t vb = Filled(20000, &format);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 20000);
    Call("vertex_submit", {double(vb), kPrimitiveTriangleList, -1});
    // 16383 is 3 x 5461, so no triangle is cut at the boundary. The rest, 20000 - 16383 = 3617, is
    // passed on as it is, including the last two vertices that make no whole triangle.
    EXPECT_EQ(Counts(), (std::vector<int>{16383, 3617}));
    EXPECT_EQ(s_Reservations[1].layout, format);
    // The second piece starts at vertex 16383.
    float x = 0;
    std::memcpy(&x, s_Room.data(), sizeof(x));
    EXPECT_EQ(x, 16383.0f);
}

TEST_F(VertexBufferSubmit, LargeStripIsRefusedWithAConsoleLine)
{
    const int32_t vb = Filled(20000);
    // A strip's triangles share vertices with their neighbours, so it cannot be cut into separate
    // pieces as a list can. The call prints a line and returns without raising an error.
    Call("vertex_submit", {double(vb), kPrimitiveTriangleStrip, -1});
    EXPECT_TRUE(s_Reservations.empty());
    EXPECT_EQ(m_Console.text, "vertex_submit()::size exceeds maximum allowable size\n");
}

TEST_F(VertexBufferSubmit, SmallBufferIsOneReservation)
{
    const int32_t vb = Filled(3);
    Call("vertex_submit", {double(vb), kPrimitiveTriangleFan, -1});
    ASSERT_EQ(Counts(), (std::vector<int>{3}));
    EXPECT_EQ(s_Reservations[0].primitive, kPrimitiveTriangleFan);
}

TEST_F(VertexBufferSubmit, CheckMessages)
{
    const int32_t vb = Filled(3);
    const int32_t open = Opened(PositionColour());
    // Each call breaks one check. The reservation list must stay empty at the end, which shows
    // that the checks come before any batch memory is taken.
    EXPECT_EQ(ErrorOf("vertex_submit", {double(vb), 4}), "vertex_submit: Illegal argument count");
    EXPECT_EQ(ErrorOf("vertex_submit", {99, 4, -1}), "vertex_submit: Illegal vertex buffer specified.");
    EXPECT_EQ(ErrorOf("vertex_submit", {double(open), 4, -1}),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    EXPECT_EQ(ErrorOf("vertex_submit", {double(vb), 7, -1}), "vertex_submit: Primitive type error.");
    EXPECT_EQ(ErrorOf("vertex_freeze", {double(open)}), "vertex_freeze: must end the vertex builder first");
    EXPECT_EQ(ErrorOf("vertex_freeze", {99}), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_TRUE(s_Reservations.empty());
}

TEST_F(VertexBufferSubmit, FrozenBufferRefusesFans)
{
    const int32_t vb = Filled(3);
    // A fan is accepted from an unfrozen buffer, so the flag alone turns it into an error. Setting
    // the flag by hand avoids the need for a GL context.
    VertexBuffer_Get(vb)->frozen = 1;
    EXPECT_EQ(ErrorOf("vertex_submit", {double(vb), kPrimitiveTriangleFan, -1}), "vertex_submit: Primitive type error.");
    VertexBuffer_Get(vb)->frozen = 0;
}

// The content's format deleted: no reservation, the format message.
TEST_F(VertexBufferSubmit, DeletedContentFormatRaises)
{
    int32_t format = 0;
    const int32_t vb = Filled(3, &format);
    Call("vertex_format_delete", {double(format)});
    EXPECT_EQ(ErrorOf("vertex_submit", {double(vb), 4, -1}), "vertex_submit: vertex format invalid");
    // The unchecked handlers drop many checks but must keep this one: without a format there is no
    // stride to copy by.
    VertexBuffer_SetReleaseMode(false);
    EXPECT_EQ(ErrorOf("vertex_submit", {double(vb), 4, -1}), "vertex_submit: vertex format invalid");
    EXPECT_TRUE(s_Reservations.empty());
}

TEST_F(VertexBufferSubmit, CreateExtHoldsAtLeast256Bytes)
{
    // 10 is raised to the minimum of 256, while 1000 is kept as asked and not rounded up.
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {10})}), 256);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Call("vertex_create_buffer_ext", {1000})}), 1000);
}

// Inherits the recording reserve function and the TearDown that restores the checking handlers,
// which these tests rely on after switching to the unchecked ones.
class VertexBufferRelease : public VertexBufferSubmit
{
};

// Calls the built-in as a script would. Its flag runs opposite to VertexBuffer_SetReleaseMode: 1
// here selects the unchecked handlers, 0 the checking ones.
void VlsReleaseMode(double flag)
{
    RValue result = RValue_MakeUndefined();
    RValue argument = RValue_MakeReal(flag);
    F_VlsReleaseMode(result, nullptr, nullptr, 1, &argument);
}

// Through vls_release_mode, whose re-binding the wiring installed.
TEST_F(VertexBufferRelease, EndAfterHalfAVertexSucceeds)
{
    const int32_t format = PositionColour();
    const int32_t vb = Opened(format);
    VlsReleaseMode(1);
    Call("vertex_position", {double(vb), 1, 2});
    // Only 8 of the 12 bytes are written, which the checking vertex_end refuses. The unchecked one
    // still closes the buffer and records the content format.
    Call("vertex_end", {double(vb)});
    VlsReleaseMode(0);
    EXPECT_EQ(VertexBuffer_Get(vb)->contentFormatId, format);
    EXPECT_EQ(At<float>(vb, 4), 2.0f);
}

TEST_F(VertexBufferRelease, WritersAppendInCallOrderAndCountVertices)
{
    const int32_t vb = Opened(PositionColour());
    VertexBuffer_SetReleaseMode(false);
    Call("vertex_colour", {double(vb), 255, 1});
    Call("vertex_position", {double(vb), 5, 6});
    // Unchecked writers ignore the format's element list, so a ubyte4 it does not contain is
    // appended too: colour at 0, position at 4, this at 12. Of 260 the low byte, 4, is kept.
    // Vertices are counted by bytes: 16 written at stride 12 make one.
    Call("vertex_ubyte4", {double(vb), 1, 2, 3, 260});
    EXPECT_EQ(At<uint32_t>(vb, 0), 0xFF0000FFu);
    EXPECT_EQ(At<float>(vb, 4), 5.0f);
    EXPECT_EQ(At<uint32_t>(vb, 12), 0x04030201u);
    EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 1);
    EXPECT_EQ(VertexBuffer_Get(vb)->writeOffset, 16);
    EXPECT_EQ(m_Console.text, "");
}

// Index 999, an unopened buffer, a buffer whose builder format is gone: the
// unchecked writers and the direct writers change nothing and print nothing;
// nor do the unchecked submit and freeze with an index naming no buffer.
TEST_F(VertexBufferRelease, WritersWithoutATargetDoNothing)
{
    const int32_t format = PositionColour();
    const auto closed = int32_t(Call("vertex_create_buffer_ext", {256}));
    const int32_t gone = Opened(format);
    Call("vertex_format_delete", {double(format)});
    VertexBuffer_SetReleaseMode(false);
    // Four ways to have no target: two indices that name no buffer, a buffer never begun, and one
    // whose builder still names a deleted format.
    for (const double index : {999.0, -1.0, double(closed), double(gone)})
    {
        Call("vertex_position", {index, 1, 2});
        Call("vertex_float4", {index, 1, 2, 3, 4});
        VertexBuffer_Position(int64_t(index), 1, 2);
        VertexBuffer_UByte4(int64_t(index), 1, 2, 3, 4);
    }
    // The closed and gone buffers are left out here because they do exist; this loop covers
    // indices that name no buffer, for which freeze must return -1.
    for (const double index : {999.0, -1.0})
    {
        Call("vertex_submit", {index, 4, -1});
        EXPECT_EQ(Call("vertex_freeze", {index}), -1);
    }
    for (const int32_t vb : {closed, gone})
    {
        EXPECT_EQ(VertexBuffer_Get(vb)->writeOffset, 0);
        EXPECT_EQ(VertexBuffer_Get(vb)->vertexCount, 0);
        EXPECT_EQ(VertexBuffer_Get(vb)->frozen, 0);
    }
    EXPECT_EQ(m_Console.text, "");
    EXPECT_TRUE(s_Reservations.empty());
}

TEST_F(VertexBufferRelease, UncheckedWritersGrowPerElement)
{
    const int32_t vb = Opened(Build({"vertex_format_add_position"}));
    VertexBuffer_SetReleaseMode(false);
    // Each float4 takes 16 bytes while the format's stride is 8, so room must be made for the
    // element being written, not for one stride. The total is 33 x 16 = 528 bytes, and the last
    // float sits at 524.
    for (int i = 0; i < 33; i++)
        Call("vertex_float4", {double(vb), 1, 2, 3, 4});
    EXPECT_EQ(VertexBuffer_Get(vb)->writeOffset, 33 * 16);
    EXPECT_GE(VertexBuffer_Get(vb)->capacity, 33u * 16u);
    EXPECT_EQ(At<float>(vb, 32 * 16 + 12), 4.0f);
}

TEST_F(VertexBufferRelease, CheckingHandlersComeBack)
{
    const int32_t vb = Opened(PositionColour());
    VertexBuffer_SetReleaseMode(false);
    VertexBuffer_SetReleaseMode(true);
    Call("vertex_position", {double(vb), 1, 2});
    // The unchecked vertex_end would accept this half vertex, so the error shows that the checking
    // handler is bound again.
    EXPECT_EQ(ErrorOf("vertex_end", {double(vb)}), "Must finish writing vertex before end.");
}
