// The WebSocket client's stream straight on the TCP socket.
#include "Files/Networking/Sockets/zkSocket.h"
#include "Files/Networking/WebSocketClient.h"

// Passes the client's stream calls straight to the TCP socket: with no handshake to run, Connect
// reports the stream open at once, and Read and Write hand back the socket's own results
// unchanged.
RawWebSocketClientPlaintextStream::RawWebSocketClientPlaintextStream(zkSocket* socket) : m_pSocket(socket) {}

int RawWebSocketClientPlaintextStream::Connect()
{
    return kWebSocketStepOpen;
}

int RawWebSocketClientPlaintextStream::Read(void* buffer, int size)
{
    return m_pSocket->Recv(buffer, size, 0);
}

bool RawWebSocketClientPlaintextStream::HasData()
{
    return m_pSocket->BytesPending() > 0;
}

int RawWebSocketClientPlaintextStream::Write(const void* data, int length)
{
    return m_pSocket->Send(data, length);
}
