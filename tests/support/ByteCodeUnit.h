// A byte-code unit for test game data: assembled from the listing's text,
// with its source text for the debug companion. A listing that does not
// assemble fails the test that asked for it.
#pragma once

#include "tools/bytecode/BytecodeAssembler.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <string>

inline GameDataByteCodeUnit ByteCodeTest_Unit(const std::string& name, const std::string& source,
                                              const std::string& code)
{
    GameDataByteCodeUnit unit;
    unit.name = name;
    unit.source = source;
    std::string error;
    EXPECT_TRUE(Bytecode_Assemble(code, &unit.unit, &error)) << name << ": " << error;
    return unit;
}
