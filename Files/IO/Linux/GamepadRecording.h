// Device recordings in the evemu text format: a description of the device
// and the events it sent.
//
//   # comment (also after a value)
//   N: <device name>
//   I: <bus> <vendor> <product> <version>            (hexadecimal)
//   B: <type> <byte> <byte> ...                      (hexadecimal; the bit
//                                                     mask of the codes of an
//                                                     event type, continued
//                                                     by further B: lines)
//   A: <code> <min> <max> <fuzz> <flat> [<res>]       (code hexadecimal)
//   E: <sec>.<usec> <type> <code> <value>            (type, code hexadecimal)
//
// Other line kinds ("P:" properties and the like) are skipped. "N:" and "I:"
// are required; a malformed line is an error naming its line number.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <string>
#include <vector>

constexpr int kRecordingTypeCount = EV_CNT;
constexpr int kRecordingBitBytes = KEY_CNT / 8; // the largest mask (keys)
constexpr int kRecordingAbsCount = ABS_CNT;

struct GamepadRecording
{
    std::string name;
    input_id id = {};
    uint8_t bits[kRecordingTypeCount][kRecordingBitBytes] = {};
    int bitBytes[kRecordingTypeCount] = {}; // bytes given per type
    bool hasAbs[kRecordingAbsCount] = {};
    input_absinfo abs[kRecordingAbsCount] = {};
    std::vector<input_event> events;
};

// Parses a recording; false with a message in *error.
bool GamepadRecording_Parse(const std::string& text, GamepadRecording* recording, std::string* error);
