// Reliable UDP through the per-frame update: datagrams of a socket with
// reliable delivery on reach the script as data events holding only their
// payload, once; the update's pump acknowledges them, which clears the
// sender's packet.
#include "NetTestSupport.h"
#include "ReliableUdpFixture.h"

namespace
{

constexpr const char* kLoopback = "127.0.0.1";

class ReliableUdpEventTest : public NetTest
{
  protected:
    void SetUp() override
    {
        NetTest::SetUp();
        Rely_FreeAll();
        RelyTest_Now() = 100 * kRelyTestSecond;
        Rely_SetClock(RelyTest_Clock);
    }
    void TearDown() override
    {
        Rely_FreeAll();
        Rely_SetClock(nullptr);
        NetTest::TearDown();
    }

    // Sends the bytes as one raw datagram from the row.
    static void SendRawBytes(int row, int port, const RelyBytes& bytes)
    {
        const int32_t buffer = Buffer_Create(int(bytes.size()), kBufferFast, 1);
        Buffer_Get(buffer)->WriteBytes(kBufferU8, bytes.data(), int(bytes.size()));
        EXPECT_EQ(Rely_SendRaw(row, kLoopback, port, buffer, -1), int(bytes.size()));
        Buffer_Delete(buffer);
    }

    static bool IsPending(int32_t number)
    {
        for (const RelyPacket& packet : Rely_PendingPackets())
            if (packet.number == number)
                return true;
        return false;
    }
};

TEST_F(ReliableUdpEventTest, PayloadIsPostedOnceAndTheUpdateAcknowledgesIt)
{
    int portA = 0;
    int portB = 0;
    const int a = RelyTest_OpenUdpRow(&portA, true);
    const int b = RelyTest_OpenUdpRow(&portB, true);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);

    ASSERT_EQ(Rely_SendReliable(a, kLoopback, portB, RelyTest_Text("hello").data(), 5), 5);
    const int32_t number = Rely_PendingPackets().back().number;
    const RelyBytes sent = RelyTest_BufferBytes(Rely_PendingPackets().back().buffer);
    ASSERT_TRUE(FramesUntilEvents(1));
    const NetEvent& data = NetTest_Events()[0];
    EXPECT_EQ(data.Real("type"), kNetEventData);
    EXPECT_EQ(data.Real("id"), b);
    EXPECT_EQ(data.Real("size"), 5);
    EXPECT_EQ(data.Text(), "hello");
    EXPECT_EQ(data.strings.at("ip"), kLoopback);
    EXPECT_EQ(data.Real("port"), portA);

    // The same packet again: logged, not posted. A plain packet is posted
    // without its 8-byte header.
    SendRawBytes(a, portB, sent);
    SendRawBytes(a, portB, RelyTest_Packet(kRelyKindPlain, 0, RelyTest_Text("hi")));
    ASSERT_TRUE(FramesUntilEvents(2));
    EXPECT_EQ(NetTest_Events()[1].Text(), "hi");
    EXPECT_TRUE(Logged("Already received packet " + std::to_string(number) +
                       " from 127.0.0.1:" + std::to_string(portA) + "\n"));

    // A second later B's update lists the number to A, whose update takes
    // the list: the packet is no longer pending, and no list was posted.
    RelyTest_Now() += kRelyTestSecond + kRelyTestSecond / 10;
    EXPECT_TRUE(FramesUntil([number] { return !IsPending(number); }));
    Frames(3);
    EXPECT_EQ(NetTest_Events().size(), 2u);
}

} // namespace
