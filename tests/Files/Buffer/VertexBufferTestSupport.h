// The vertex buffer tests' fixture: the vertex format fixture's empty table
// and registry, with the vertex buffer built-ins added, the batch's format
// lookup pointed at the table, an empty buffer table and a capturing console.
#pragma once

#include "Files/Run/Wiring.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/VertexBuffer.h"
#include "VertexFormatTestSupport.h"
#include "support/CapturingConsole.h"

#include <cstring>
#include <vector>

class VertexBufferFixture : public VertexFormatBuiltinsFixture
{
  protected:
    void SetUp() override
    {
        VertexFormatBuiltinsFixture::SetUp();
        VertexBuffer_DeleteAll();
        VertexBuffer_RegisterBuiltins();
        Wire_VertexFormatHooks(); // the format lookup and the release-mode binder
        m_OldConsole = g_pConsole;
        g_pConsole = &m_Console;
    }

    void TearDown() override
    {
        g_pConsole = m_OldConsole;
        VertexBuffer_SetBatchReserve(nullptr);
        VertexBuffer_DeleteAll();
        g_VertexFormat_FindHook = nullptr;
        VertexFormatBuiltinsFixture::TearDown();
    }

    // A format of (position 2D, colour): stride 12.
    static int32_t PositionColour() { return Build({"vertex_format_add_position", "vertex_format_add_colour"}); }

    // A new buffer opened on `format`.
    static int32_t Opened(int32_t format)
    {
        const auto index = int32_t(Call("vertex_create_buffer"));
        Call("vertex_begin", {double(index), double(format)});
        return index;
    }

    template <typename T> static T At(int32_t index, int offset)
    {
        T value;
        std::memcpy(&value, VertexBuffer_Get(index)->pData + offset, sizeof(T));
        return value;
    }

    CapturingConsole m_Console;
    tagIConsole* m_OldConsole = nullptr;
};
