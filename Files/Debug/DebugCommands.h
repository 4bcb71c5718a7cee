// The remote debugger's commands and replies: the packet formats, the
// dispatch of every command and sub-command, and the evaluation of the
// compiled expressions that watches and breakpoint conditions carry.
//
// Every count, length and offset of a request is checked against the
// request's length; a request that fails a check is logged and dropped.
#pragma once

#include <cstdint>
#include <string>

class IBuffer;
class zkSocket;
struct RValue;

constexpr uint32_t kDebugPacketMagicWord = 0xBE11C0DEu;
constexpr uint32_t kDebugRequestHeaderWord = 44;
constexpr int kDebugRequestHeaderSize = 16; // magic, 44, length, command

enum DebugCommand : uint32_t
{
    kDebugCmdStatus = 1,
    kDebugCmdGameData = 2,
    kDebugCmdPause = 3,
    kDebugCmdResume = 4,
    kDebugCmdStep = 6,
    kDebugCmdInstances = 7,
    kDebugCmdStructs = 8,
    kDebugCmdBreakpoints = 9,
    kDebugCmdWatches = 10,
    kDebugCmdState = 11,
    kDebugCmdArrays = 12,
    kDebugCmdDataStructures = 13,
    kDebugCmdRestart = 14,
    kDebugCmdPing = 15,
    kDebugCmdBuffers = 16,
    kDebugCmdSetDsElement = 17,
    kDebugCmdTextures = 18,
    kDebugCmdMany = 19,
    kDebugCmdQuit = 20,
    kDebugCmdDebugFile = 21,
    kDebugCmdToken = 22, // the connection's shared token (first packet)
};

// A bounds-checked reader over a request's bytes. Every read past the end
// fails and leaves the reader failed.
class DebugRequest
{
  public:
    DebugRequest(const uint8_t* data, int length) : m_data(data), m_length(length) {}
    bool ReadU32(uint32_t* value);
    bool ReadS32(int32_t* value);
    bool ReadU64(uint64_t* value);
    bool ReadF64(double* value);
    // Debug_ReadString: u32 n, then n bytes; the copy always ends with a NUL.
    bool ReadString(std::string* text);
    bool ReadBytes(const uint8_t** bytes, uint32_t count);
    bool Failed() const { return m_failed; }
    // A check of the caller's failed (a bad offset, code the verifier
    // refused): the request is dropped like one read past its end.
    void Fail() { m_failed = true; }
    int Position() const { return m_position; }
    int Remaining() const { return m_length - m_position; }

  private:
    const uint8_t* m_data;
    int m_length;
    int m_position = 0;
    bool m_failed = false;
};

// From the networking layer for each debugger packet of a connection.
void ProcessDebugPacket(zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length);
// A breakpoint condition: true when it breaks (an error also breaks).
bool Debugger_EvaluateCondition(const uint8_t* condition, uint32_t length);
void Debugger_ReplyCommand(uint32_t command, zkSocket* connection, IBuffer* reply, const uint8_t* packet, int length);
void Debug_ReadCommand(uint32_t subCommand, IBuffer* reply, DebugRequest* request);
void Debugger_ReplyPing(zkSocket* connection, IBuffer* reply);
void Debugger_SetBreakpoints(const uint8_t* packet, int length);

// interface settled
