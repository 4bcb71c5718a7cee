// Networking as the running game has it wired: the step's sockets phase runs
// the per-frame update, and the runner's release at shutdown frees every row
// and every kept reliable packet.
#include "tests/Files/Networking/NetworkBuiltinsFixture.h"

#include "Files/Function/Function_Network.h"
#include "Files/Networking/ReliableUdpState.h"
#include "Files/Run/RunnerServices.h"
#include "Files/Run/Step.h"
#include "Files/Run/Wiring.h"

namespace netbuiltins
{
namespace
{

TEST_F(NetworkBuiltinsTest, TheStepRunsTheNetworkUpdate)
{
    const StepServices saved = Step_Services();
    Wire_StepServices();
    EXPECT_EQ(Step_Services().networkUpdate, Network_Update);
    Step_SetServices(&saved);
}

TEST_F(NetworkBuiltinsTest, ShutdownReleaseFreesEveryRowAndEveryKeptPacket)
{
    const RunnerServices saved = Runner_Services();
    Wire_RunnerServices();
    PlainSocket peer(SOCK_DGRAM);
    const int32_t buffer = MakeBuffer();
    const int row = CreateSocket(eSocketType_udp);
    Call("network_create_server", {N(0), N(NetTest_FreePort()), N(4)});
    Call("network_set_config", {N(2), kRow}, row);
    Call("network_send_udp", {kRow, T("127.0.0.1"), N(peer.Port()), kBuffer, N(3)}, row, buffer);
    ASSERT_EQ(RowsInUse().size(), 2u);
    ASSERT_EQ(Rely_PendingPackets().size(), 1u);

    ASSERT_NE(Runner_Services().release[kReleaseSockets], nullptr);
    Runner_Services().release[kReleaseSockets]();
    EXPECT_TRUE(RowsInUse().empty());
    EXPECT_TRUE(Rely_PendingPackets().empty());
    Runner_Services() = saved;
}

} // namespace
} // namespace netbuiltins
