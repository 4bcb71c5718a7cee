// Writing the saved-game record, and game_save / game_save_buffer. Both
// write the record whole into a grow buffer of their own first: game_save
// then writes it to the file, game_save_buffer copies it into the script's
// buffer only where it fits whole, so that no save leaves a cut record.
#include "Files/Run/SavedGame.h"
#include "Files/Run/SavedGameInternal.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/BufferManager.h"
#include "Files/Code/SharedString.h"
#include "Files/Code/ValueSerialise.h"
#include "Files/Graphics/Camera.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Room/Room.h"
#include "Files/Run/Frame.h"
#include "Files/Run/GameState.h"
#include "Files/Run/InstanceCheck.h"
#include "Files/Run/Runner.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Assert.h"

namespace
{

SavedGameRoomState s_roomState = {};

void WriteI32(IBuffer* buffer, int32_t value)
{
    const RValue item = RValue_MakeReal(value);
    buffer->Write(kBufferS32, &item);
}

void WriteF64(IBuffer* buffer, double value)
{
    const RValue item = RValue_MakeReal(value);
    buffer->Write(kBufferF64, &item);
}

void WriteCaption(IBuffer* buffer, const RValue& caption)
{
    const char* text = RValue_StringText(&caption);
    buffer->WriteString(text != nullptr ? text : "");
}

void WriteGameState(IBuffer* buffer)
{
    const GameState& state = g_GameState;
    WriteI32(buffer, kSavedGameMark);
    WriteI32(buffer, state.gameId);
    WriteI32(buffer, Room_CurrentIndex());
    WriteI32(buffer, SavedGame_CarriedRoomChange(Runner_RoomChangeCode()));
    WriteI32(buffer, state.transitionKind);
    WriteI32(buffer, state.score);
    // The record has room for two score-display flags; show_score sets both.
    WriteI32(buffer, state.showScore ? 1 : 0);
    WriteI32(buffer, state.showScore ? 1 : 0);
    WriteCaption(buffer, state.captionScore);
    WriteI32(buffer, state.lives);
    WriteI32(buffer, state.showLives ? 1 : 0);
    WriteCaption(buffer, state.captionLives);
    WriteF64(buffer, state.health);
    WriteI32(buffer, state.showHealth ? 1 : 0);
    WriteCaption(buffer, state.captionHealth);
    WriteI32(buffer, state.cursorSprite);
    WriteI32(buffer, static_cast<int32_t>(state.stepCount));
    WriteI32(buffer, state.automaticDraw ? 1 : 0);
}

bool WriteRooms(IBuffer* buffer)
{
    const int32_t count = RoomLive_Count();
    WriteI32(buffer, count);
    WriteI32(buffer, Room_GetInstanceIdCounter());
    WriteI32(buffer, Room_GetTileIdCounter());
    for (int32_t i = 0; i < count; ++i)
    {
        CRoomRecord* room = RoomLive_Get(i);
        WriteI32(buffer, room != nullptr ? 1 : 0);
        if (room == nullptr)
            continue;
        if (s_roomState.save == nullptr)
        {
            g_pConsole->Output("%s", kSavedGameNoRoomStateWarning);
            return false;
        }
        if (!s_roomState.save(room, buffer))
            return false;
    }
    return true;
}

// Copies the record's bytes to the buffer at its next aligned position, as
// writing the record there would have put them (the record was written
// with the buffer's alignment from an aligned start), when they fit before
// its end (a grow buffer grows to them). False, with the buffer as it was,
// when they do not: a fixed, fast or wrap buffer too small for the record
// keeps no cut record.
bool PutRecord(IBuffer* buffer, const IBuffer& record)
{
    const int32_t position = buffer->m_Position;
    const int32_t wrapOffset = buffer->m_WrapOffset;
    const int64_t end = int64_t(buffer->AlignPosition()) + record.m_UsedSize;
    const bool fits = end <= buffer->m_Size || (buffer->m_Type == kBufferGrow && end <= kBufferMaxSize);
    if (fits && buffer->WriteBlock(record.m_pData, 1, record.m_UsedSize) == record.m_UsedSize)
        return true;
    buffer->m_Position = position;
    buffer->m_WrapOffset = wrapOffset;
    return false;
}

// Deletes the buffer when it goes out of scope, also when a room's refusal
// unwinds the save.
struct BufferDeleter
{
    int32_t index;
    ~BufferDeleter() { Buffer_Delete(index); }
};

} // namespace

void SavedGame_SetRoomState(const SavedGameRoomState* state)
{
    s_roomState = state != nullptr ? *state : SavedGameRoomState{};
}

const SavedGameRoomState& SavedGame_RoomState()
{
    return s_roomState;
}

bool SavedGame_Write(IBuffer* buffer)
{
    ZK_VALIDATE(Run_CheckInstances());
    WriteGameState(buffer);
    Variable_SaveGlobals(buffer);
    g_CameraManager.SaveState(buffer);
    if (!WriteRooms(buffer))
        return false;
    VirtualKeys_Save(buffer);
    return true;
}

bool SavedGame_SaveBuffer(int32_t index)
{
    if (SavedGameHold_Keep(nullptr, index))
        return true;
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr)
        return false;
    Buffer_Standard record(kSavedGameFileBufferSize, kBufferGrow, buffer->m_Alignment);
    if (!SavedGame_Write(&record))
        return false;
    if (!PutRecord(buffer, record))
    {
        g_pConsole->Output(kSavedGameNoRoomInBufferWarning, record.m_UsedSize, index);
        return false;
    }
    SavedGame_NotifyDebugger(kSavedGameSaveMessage);
    return true;
}

void SavedGame_Save(const char* name)
{
    if (name != nullptr && SavedGameHold_Keep(name, kBufferNoIndex))
        return;
    const int32_t index = Buffer_Create(kSavedGameFileBufferSize, kBufferGrow, 1);
    if (index < 0)
        return;
    BufferDeleter deleter{index};
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr || !SavedGame_Write(buffer))
        return;
    if (LoadSave_WriteSaveFile(name, buffer->m_pData, buffer->m_UsedSize) == 0)
        g_pConsole->Output(kSavedGameFileNotWrittenWarning, name != nullptr ? name : "");
}

int32_t SavedGame_CarriedRoomChange(int32_t code)
{
    return code >= 0 ? code : kRoomChangeNone;
}

void SavedGame_NotifyDebugger(const char* text)
{
    const FrameServices& frame = Frame_Services();
    if (GameData_IsMajorVersion2() && GameHeader_DebugByte() == 0 && frame.debuggerMessage != nullptr)
        frame.debuggerMessage(kDebuggerMessageSavedGame, text);
}
