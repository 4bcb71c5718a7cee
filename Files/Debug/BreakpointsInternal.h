// Shared by the breakpoint table, the code handles and the break
// instruction.
#pragma once

#include <cstdint>
#include <cstring>

// Code words are read and written whole but may sit anywhere a buffer puts
// them, so through memcpy.
inline uint32_t Breakpoint_LoadWord(const uint32_t* address)
{
    uint32_t word;
    std::memcpy(&word, address, sizeof(word));
    return word;
}
inline void Breakpoint_StoreWord(uint32_t* address, uint32_t word)
{
    std::memcpy(address, &word, sizeof(word));
}

// The code's own word at `address`: the saved word when the break word
// stands there for a breakpoint of the table, else the word itself.
uint32_t Breakpoints_OriginalWord(const uint32_t* address);

// Whether the 4 bytes at `address` still belong to code: the loaded game
// data, or the byte code of a code record on the code list. A breakpoint
// whose code went away is neither planted nor put back.
bool Debug_CodeWordIsLive(const uint32_t* address);
