// The network built-ins that send, resolve names, destroy rows and change
// settings, and the datagram send they share.
#include "Files/Function/Function_Network.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/SharedString.h"
#include "Files/Networking/Network.h"
#include "Files/Networking/ReliableUdp.h"
#include "Files/Networking/Sockets/zkSocket.h"
#include "Platform/MemoryManager.h"

namespace
{
constexpr const char* kIllegalArgCountText = "Illegal argument count";
constexpr const char* kIllegalBufferText = "Illegal Buffer ID";
constexpr const char* kCombinedOptionsText =
    "network_send_raw() - Invalid combined use of network_send_binary and network_send_text";
constexpr const char* kBadOptionsText = "network_send_raw() - Invalid 'options' parameter";
constexpr const char* kBinaryOptionText =
    "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket";
constexpr const char* kTextOptionText =
    "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket";
constexpr const char* kReliableOnServerText = "unable to enable reliable UDP on a server it must be a socket";
constexpr const char* kReliableOffServerText = "unable to disable reliable UDP on a server it must be a socket";
constexpr const char* kUnknownConfigText = "network_set_config : unknown parameter";
constexpr const char* kInvalidRowFormat = "FreeSocket: Specified socket %d invalid\n";
// Both option bits together, 1 | 2 = 3. SendRawOptions uses the mask to find the two set at once
// and, inverted, to find a bit that is neither.
constexpr int32_t kSendOptionBits = kNetworkSendBinary | kNetworkSendText;
// The options argument may be left out, so this count is both the number that makes SendRawOptions
// read it and the size of the handler's argument list.
constexpr int kSendRawOptionsArgCount = 4;
constexpr int kBroadcastArgCount = 4;

constexpr int kArgSocket = 0;
constexpr int kArgBuffer = 1;
constexpr int kArgSize = 2;
constexpr int kArgOptions = 3;
// A broadcast takes its port second, which moves buffer and size one place up from kArgBuffer and
// kArgSize.
constexpr int kArgBroadcastPort = 1;
constexpr int kArgBroadcastBuffer = 2;
constexpr int kArgBroadcastSize = 3;
constexpr int kArgUdpHost = 1;
constexpr int kArgUdpPort = 2;
constexpr int kArgUdpBuffer = 3;
constexpr int kArgUdpSize = 4;
constexpr int kArgTimeoutRead = 1;
constexpr int kArgTimeoutWrite = 2;
constexpr int kArgConfigOption = 0;
constexpr int kArgConfigValue = 1;

void SetReal(RValue& result, double x)
{
    NetworkBuiltin_SetReal(result, x);
}

// The row's slot when the row is valid (0 to 63 and in use), else null.
SocketSlot* ValidSlot(int32_t row)
{
    // The range tests come first, so a row such as -1 or 64 is turned away before it can index the
    // table.
    if (row < 0 || row >= kSocketRows || !Network_Slots()[row].inUse)
        return nullptr;
    return &Network_Slots()[row];
}

// network_send_raw's options when four arguments are passed (0 without);
// false after raising for a combination no socket takes.
bool SendRawOptions(int argc, const RValue* args, int32_t* options)
{
    *options = argc >= kSendRawOptionsArgCount ? ZkGI32(args, kArgOptions) : 0;
    // This test runs first, so 3 and also 7 (7 & 3 = 3) give the combined-use text. A value such
    // as 5 passes here and fails the next test, because 5 & ~3 = 4.
    if ((*options & kSendOptionBits) == kSendOptionBits)
    {
        RaiseRuntimeError("%s", kCombinedOptionsText);
        return false;
    }
    if ((*options & ~kSendOptionBits) != 0)
    {
        RaiseRuntimeError("%s", kBadOptionsText);
        return false;
    }
    // From here the options are 0, 1 or 2, and the handler relies on that when it picks its error
    // text.
    return true;
}

// Switches reliable UDP of a valid socket row; a server row raises.
void SetReliable(int32_t row, bool on)
{
    // A row out of range or not in use is ignored without an error; only a server row raises.
    SocketSlot* slot = ValidSlot(row);
    if (slot == nullptr)
        return;
    if (slot->server != nullptr)
    {
        RaiseRuntimeError("%s", on ? kReliableOnServerText : kReliableOffServerText);
        return;
    }
    // The flag alone is changed here. Network_SendUDP looks at it on each framed send, so a change
    // applies from the next one.
    if (slot->socket != nullptr)
        slot->socket->m_reliableUdp = on;
}
} // namespace

// Nothing is copied: the pointer goes straight into the buffer's own memory, so the buffer must
// stay alive and unresized until the send is done. A size of 100 on a 40-byte buffer gives length
// 40, and a size of 0 succeeds with length 0. On false both outputs keep their old values.
bool NetworkBuiltin_SendBytes(IBuffer* buffer, int32_t size, const uint8_t** data, int* length)
{
    if (buffer == nullptr || size < 0)
        return false;
    *data = buffer->m_pData;
    *length = size < buffer->m_Size ? size : buffer->m_Size;
    return true;
}

int Network_SendUDP(int row, const char* host, int port, int32_t bufferId, int size, bool framed)
{
    // SendUdp already holds a NetworkLock when it calls this, so the lock must allow the same
    // thread to take it again. Taking it here covers callers that come in without it.
    NetworkLock lock;
    zkSocket* socket = NetworkBuiltin_RowSocket(row);
    const uint8_t* data = nullptr;
    int length = 0;
    if (socket == nullptr || !NetworkBuiltin_SendBytes(Buffer_Get(bufferId), size, &data, &length))
        return static_cast<int>(kNetworkFailed);
    // Raw sends skip the reliable layer even when the socket has it switched on. The layer is
    // given the row, not the socket pointer.
    if (framed && socket->m_reliableUdp)
        return Rely_SendReliable(row, host, port, data, length);
    return socket->SendTo(host, port, data, length, framed);
}

namespace
{
// The socket, buffer and size arguments of the stream sends: the row's
// socket and the bytes to send, or null when the row or the buffer is not
// there.
template <int N> zkSocket* StreamSendArgs(const BuiltinArgs<N>& a, const uint8_t** data, int* length)
{
    zkSocket* socket = NetworkBuiltin_RowSocket(ZkGI32(a, kArgSocket));
    IBuffer* buffer = Buffer_Get(ZkGI32(a, kArgBuffer));
    // The size argument is read only once the row has given a socket, and the two outputs are
    // filled only when the buffer and size are accepted.
    if (socket == nullptr || !NetworkBuiltin_SendBytes(buffer, ZkGI32(a, kArgSize), data, length))
        return nullptr;
    return socket;
}
} // namespace

void F_NetworkSendPacket(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    // The failure value is stored before anything can return, so every early exit below leaves -1
    // as the result.
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<3> a(argc, args);
    const uint8_t* data = nullptr;
    int length = 0;
    zkSocket* socket = StreamSendArgs(a, &data, &length);
    if (socket == nullptr)
        return;
    // On a WebSocket the bytes go out as a message, with a third argument of true here and false
    // in F_NetworkSendRaw. Other sockets take SendPacket here and plain Send there.
    if (Socket_IsWebSocketType(socket->m_type))
        SetReal(result, socket->SendWebSocketMessage(data, length, true, false));
    else
        SetReal(result, socket->SendPacket(data, length));
}

void F_NetworkSendRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    const BuiltinArgs<kSendRawOptionsArgCount> a(argc, args);
    int32_t options = 0;
    // Options are checked before the row and the buffer, so a bad value raises even when there is
    // no socket to send on.
    if (!SendRawOptions(argc, a, &options))
        return;
    const uint8_t* data = nullptr;
    int length = 0;
    zkSocket* socket = StreamSendArgs(a, &data, &length);
    if (socket == nullptr)
        return;
    if (Socket_IsWebSocketType(socket->m_type))
    {
        // Only option 2 sets the text flag; 0 and 1 send the same way on a WebSocket.
        SetReal(result, socket->SendWebSocketMessage(data, length, false, options == kNetworkSendText));
        return;
    }
    // The two options mean something only for WebSocket messages, so any other socket accepts just
    // 0. What is left here is 1 or 2, which is why two texts are enough.
    if (options != 0)
    {
        RaiseRuntimeError("%s", options == kNetworkSendBinary ? kBinaryOptionText : kTextOptionText);
        return;
    }
    SetReal(result, socket->Send(data, length));
}

void F_NetworkSendBroadcast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, kNetworkFailed);
    Network_InitSockets();
    // Registered with three arguments, but the size is always the fourth.
    if (argc < kBroadcastArgCount)
    {
        RaiseRuntimeError("%s", kIllegalArgCountText);
        return;
    }
    const BuiltinArgs<kBroadcastArgCount> a(argc, args);
    // The buffer is looked up before the row, and a missing one raises. The stream sends return -1
    // quietly in the same case.
    IBuffer* buffer = Buffer_Get(ZkGI32(a, kArgBroadcastBuffer));
    if (buffer == nullptr)
    {
        RaiseRuntimeError("%s", kIllegalBufferText);
        return;
    }
    zkSocket* socket = NetworkBuiltin_RowSocket(ZkGI32(a, kArgSocket));
    const uint8_t* data = nullptr;
    int length = 0;
    // The buffer is known to exist by now, so only a row without a socket or a negative size ends
    // here, with -1 and no error.
    if (socket == nullptr || !NetworkBuiltin_SendBytes(buffer, ZkGI32(a, kArgBroadcastSize), &data, &length))
        return;
    const int sent = socket->Broadcast(ZkGI32(a, kArgBroadcastPort), data, length);
    // Success reports the payload length, not the number Broadcast returned; a negative return is
    // passed on unchanged. Asking for 100 bytes of a 40-byte buffer therefore gives 40.
    SetReal(result, sent < 0 ? sent : length);
}

namespace
{
// Shared body of the two UDP handlers, which differ only in `framed`. No failure value is stored
// first, because Network_SendUDP returns -1 itself.
void SendUdp(RValue& result, int argc, RValue* args, bool framed)
{
    NetworkLock lock;
    const BuiltinArgs<5> a(argc, args);
    SetReal(result, Network_SendUDP(ZkGI32(a, kArgSocket), ZkGS(a, kArgUdpHost), ZkGI32(a, kArgUdpPort),
                                    ZkGI32(a, kArgUdpBuffer), ZkGI32(a, kArgUdpSize), framed));
}
} // namespace

void F_NetworkSendUdp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SendUdp(result, argc, args, true);
}

void F_NetworkSendUdpRaw(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SendUdp(result, argc, args, false);
}

void F_NetworkResolve(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    const BuiltinArgs<1> a(argc, args);
    Network_InitSockets();
    char* text = Network_ResolveToText(ZkGS(a, 0));
    // A name that does not resolve gives the script an empty string, not an error.
    RValue_InitString(&result, text != nullptr ? text : "");
    // The resolved text belongs to this handler, so it is released only after the result has been
    // made from it.
    ZK_FREE(text);
}

void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    const BuiltinArgs<1> a(argc, args);
    const int32_t row = ZkGI32(a, kArgSocket);
    // Only the range is checked. A row from 0 to 63 that is not in use still goes to FreeSocket.
    if (row < 0 || row >= kSocketRows)
    {
        g_pConsole->Output(kInvalidRowFormat, row);
        return;
    }
    FreeSocket(row);
}

void F_NetworkSetTimeout(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    // 0 stays as the result when the row has no socket, unlike the sends, which answer -1.
    SetReal(result, 0.0);
    const BuiltinArgs<3> a(argc, args);
    zkSocket* socket = NetworkBuiltin_RowSocket(ZkGI32(a, kArgSocket));
    if (socket != nullptr)
        SetReal(result, socket->SetTimeouts(ZkGI32(a, kArgTimeoutRead), ZkGI32(a, kArgTimeoutWrite)));
}

void F_NetworkSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NetworkLock lock;
    SetReal(result, 0.0);
    const BuiltinArgs<2> a(argc, args);
    // The option decides what the second argument is: a timeout, a flag or a socket row. It is
    // therefore read inside each case with the matching reader.
    const int32_t option = ZkGI32(a, kArgConfigOption);
    switch (option)
    {
    case kNetworkConfigConnectTimeout:
        // This setting and the async one are global, not tied to a socket, and leave the result at
        // 0.
        g_network_connect_timeout.store(ZkGI32(a, kArgConfigValue));
        return;
    case kNetworkConfigAsyncConnect:
        g_network_async_connect.store(ZkGB(a, kArgConfigValue));
        return;
    case kNetworkConfigReliableOn:
    case kNetworkConfigReliableOff:
        // Both cases share this call, and the option itself says on or off. The second argument is
        // the row.
        SetReliable(ZkGI32(a, kArgConfigValue), option == kNetworkConfigReliableOn);
        return;
    case kNetworkConfigClearLinger:
    {
        // The one option whose result can come from the socket; a row without one leaves 0.
        zkSocket* socket = NetworkBuiltin_RowSocket(ZkGI32(a, kArgConfigValue));
        if (socket != nullptr)
            SetReal(result, socket->ClearLinger());
        return;
    }
    default:
        // An unknown option replaces the 0 stored above with -1 before the error is raised.
        SetReal(result, kNetworkFailed);
        RaiseRuntimeError("%s", kUnknownConfigText);
        return;
    }
}
