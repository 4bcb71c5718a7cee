// Fixture of the object tests: object data made by the game-data writer, a
// small compiled-code table the event entries bind to, and OBJT loaded
// in-process. Everything the loader made is freed in TearDown.
#pragma once

#include "Files/Code/CodeRecord.h"
#include "Files/Code/CompiledCode.h"
#include "Files/Code/FunctionRegistry.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceServices.h"
#include "Files/Code/Variables.h"
#include "Files/Object/Object.h"
#include "Files/Run/Wiring.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameDataServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Linux/Timing.h"
#include "tests/support/GameDataLoadWiring.h"
#include "tools/gamedata/GameDataWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace objload
{

inline void UnitA(CInstance*, CInstance*) {}
inline void UnitB(CInstance*, CInstance*) {}
inline void UnitC(CInstance*, CInstance*) {}
inline void UnitD(CInstance*, CInstance*) {}

inline CompiledCodeEntry g_Units[] = {
    {"vls_Event_A", CompiledFunction_FromEvent(UnitA), nullptr},
    {"vls_Event_B", CompiledFunction_FromEvent(UnitB), nullptr},
    {"vls_Event_C", CompiledFunction_FromEvent(UnitC), nullptr},
    {"vls_Event_D", CompiledFunction_FromEvent(UnitD), nullptr},
};
constexpr int32_t kUnitCount = 4;

inline std::vector<std::string> UnitNames()
{
    std::vector<std::string> names;
    for (const CompiledCodeEntry& unit : g_Units)
        names.emplace_back(unit.name);
    return names;
}

// An object description with a name and a parent.
inline GameDataObject Obj(const std::string& name, int32_t parent = -1)
{
    GameDataObject object;
    object.name = name;
    object.parent = parent;
    return object;
}

// Adds the event (type, number) bound to a unit (or no code).
inline void AddEvent(GameDataObject& object, int32_t type, int32_t number, const std::string& unit = "")
{
    if (object.events.size() <= size_t(type))
        object.events.resize(size_t(type) + 1);
    object.events[size_t(type)].push_back(
        {number, unit.empty() ? GameDataCodeRef::None() : GameDataCodeRef::Unit(unit)});
}

class ObjectLoadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_savedLoop = Instance_GameLoop();
        m_savedTables = GameData_TableServices();
        m_savedPrepare = GameData_PrepareServices();
        m_link.codeCount = kUnitCount;
        m_link.codeTable = g_Units;
        CompiledCode_Install(&m_link);
        Object_ResetTable();
        TestWire_ObjectLoading();
        Wire_InstanceGameLoopServices();
    }

    void TearDown() override
    {
        ObjectEventLists_Free();
        Object_FreeAll();
        CompiledCode_Install(nullptr);
        g_GameDataImage = {nullptr, 0};
        GameHeader_Reset();
        Builtin_FreeAll();
        Variable_SetByteCodeVersionFlag(false);
        FrameTimer_Init(&g_GameTimer, 0);
        Instance_SetGameLoopServices(&m_savedLoop);
        GameData_SetTableServices(&m_savedTables);
        GameData_SetPrepareServices(&m_savedPrepare);
    }

    // Builds the image with the writer, makes it the loaded image and loads
    // its OBJT chunk with that format's layout.
    bool Load(const GameDataObjects& objects, uint8_t format = kGameDataWriterFormatVersion)
    {
        CGameDataWriter writer;
        writer.SetCodeUnits(UnitNames());
        GameDataHeader header;
        header.formatVersion = format;
        header.featureMask = m_featureMask;
        writer.SetHeader(header);
        writer.SetObjects(objects);
        m_image = writer.Build();
        m_objt = writer.ChunkOffset("OBJT");
        // The header gives the feature mask the collision pairs read.
        const uint32_t gen8 = writer.ChunkOffset("GEN8");
        g_GameDataImage.base = m_image.data();
        g_GameDataImage.size = uint32_t(m_image.size());
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "GEN8", 4);
        chunk.dataOffset = gen8 + kGameDataChunkHead;
        chunk.length = Word(gen8 + 4);
        if (!GameHeader_FirstPass(chunk) || !GameHeader_LoadGen8(chunk))
            return false;
        return LoadImage(format);
    }

    // Loads the OBJT chunk of the current image (after a test changed it).
    bool LoadImage(uint8_t format = kGameDataWriterFormatVersion) { return LoadImageCut(format, Word(m_objt + 4)); }

    // The same with the chunk's length cut to `length`.
    bool LoadImageCut(uint8_t format, uint32_t length)
    {
        g_GameDataImage.base = m_image.data();
        g_GameDataImage.size = uint32_t(m_image.size());
        GameDataChunk chunk = {};
        std::memcpy(chunk.tag, "OBJT", 4);
        chunk.dataOffset = m_objt + kGameDataChunkHead;
        chunk.length = length;
        return Object_LoadLayout(chunk, format);
    }

    uint32_t Word(uint32_t at) const
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | m_image.at(at + uint32_t(i));
        return value;
    }

    void PutWord(uint32_t at, uint32_t value)
    {
        for (uint32_t i = 0; i < 4; ++i)
            m_image.at(at + i) = uint8_t(value >> (8 * i));
    }

    // File offset of object i's record.
    uint32_t RecordOffset(uint32_t i) const { return Word(m_objt + kGameDataChunkHead + 4 + 4 * i); }

    // The unit a handler's code is bound to, "" for none.
    static std::string UnitOf(const CEventHandler* handler)
    {
        if (handler == nullptr || handler->code == nullptr || handler->code->compiledEntry == nullptr)
            return "";
        return handler->code->compiledEntry->name;
    }

    // Owner of the handler for (type, number) in object `index`; -2 when none.
    static int32_t OwnerOf(int32_t index, int32_t type, int32_t number)
    {
        const CObjectDefinition* definition = Object_Get(index);
        const CEventHandler* handler = definition != nullptr ? definition->FindEvent(type, number) : nullptr;
        return handler != nullptr ? handler->ownerObjectIndex : -2;
    }

    InstanceGameLoopServices m_savedLoop = {};
    GameDataTableServices m_savedTables = {};
    GamePrepareServices m_savedPrepare = {};
    CompiledCodeLink m_link = {};
    // The header's feature mask (bit 57: the game uses physics).
    uint64_t m_featureMask = 0;
    std::vector<uint8_t> m_image;
    uint32_t m_objt = 0;
};

} // namespace objload
