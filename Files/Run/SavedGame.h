// Saved games: the whole running game written into a binary buffer at once
// (or, inside a room move, once the move is complete), and read back by a
// load that is queued and carried out at the start of the next step, so that
// no event runs while rooms and instances are replaced.
//
// The record, in order: the mark 852, game id, current room index, pending
// room change (a room to move to, or -1: never the game's end or restart),
// transition kind, score, the two score-display flags, score caption, lives,
// show-lives, lives caption, health (f64), show-health, health caption,
// cursor sprite, step counter, automatic-draw flag (all i32 or text unless
// named), the global variables, the camera manager, the number of stored
// rooms, the next instance id, the next tile id, for each stored room a
// present flag and its state, and last the virtual-key block (which starts
// with its own 852).
//
// A load reads and checks the whole record before it touches the running
// game: a refused load changes nothing. A record naming a room the saving
// game made at run time (room_add, room_duplicate; as its current room, its
// pending move or a stored room) loads only where the game has made that
// room again; elsewhere it is refused with a warning naming the room.
//
// Main thread only.
#pragma once

#include <cstdint>

class CRoomRecord;
class IBuffer;

constexpr int32_t kSavedGameMark = 852;
// The size the buffer game_save and game_save_buffer write the record into
// first starts at.
constexpr int kSavedGameFileBufferSize = 131072;
constexpr int32_t kDebuggerMessageSavedGame = 2;
constexpr const char* kSavedGameSaveMessage = "Save game";
constexpr const char* kSavedGameLoadMessage = "Load game";
constexpr const char* kSavedGameQueuedWarning = "WARNING: Load game being ignored due to load game already queued\n";
constexpr const char* kSavedGameNoBufferWarning = "WARNING: No buffer available for %d\n";
constexpr const char* kSavedGameNoCopyWarning = "WARNING: Game load failed, no memory to copy buffer %d\n";
constexpr const char* kSavedGameNullNameWarning = "WARNING: Game load failed, null filename passed\n";
constexpr const char* kSavedGameNotFoundWarning = "WARNING: Game load failed, %s not found\n";
constexpr const char* kSavedGameDamagedWarning = "WARNING: Game load failed, the saved game is damaged (%s)\n";
constexpr const char* kSavedGameUnmadeRoomWarning =
    "WARNING: Game load failed, room %d of the saved game was made at run time (room_add, room_duplicate) and this "
    "game has not made it\n";
constexpr const char* kSavedGameNoRoomInBufferWarning =
    "WARNING: Game save failed, the record (%d bytes) does not fit in buffer %d\n";
constexpr const char* kSavedGameNoRoomStateWarning = "WARNING: Game save failed, no room state writer\n";
constexpr const char* kSavedGameFileNotWrittenWarning = "WARNING: Game save failed, %s could not be written\n";
constexpr const char* kSavedGameHeldBufferGoneWarning =
    "WARNING: Game save failed, buffer %d was deleted before the room move was complete\n";

// How one stored room's state goes into the record and comes back (the
// rooms' own writer and reader, set by the wiring). The reader fills a
// freshly constructed room; with `registerInstances` its instances also go
// into the instance-id map, their objects' lists and their layers. It
// answers false for a damaged record; the writer answers false for a room
// that refuses to be saved (after its runtime error, when errors are
// suppressed). Without them no game with a stored room can be saved or
// loaded.
struct SavedGameRoomState
{
    bool (*save)(CRoomRecord* room, IBuffer* buffer);
    bool (*load)(CRoomRecord* room, IBuffer* buffer, bool registerInstances);
};
// Copies the pair; null sets "none".
void SavedGame_SetRoomState(const SavedGameRoomState* state);
const SavedGameRoomState& SavedGame_RoomState();

// Writes the record at the buffer's position. False, with the buffer's
// content undefined, when a stored room cannot be written (a warning when
// there is no room writer); a room that refuses to be saved raises its
// runtime error.
bool SavedGame_Write(IBuffer* buffer);
// Reads a record from the buffer's position into the running game: false,
// with one warning and nothing changed, for a damaged record. A changed
// number of global variables raises "Save game format has changed" before
// anything changes.
bool SavedGame_Read(IBuffer* buffer);

// game_save_buffer and game_save: the record is written at once, or, while
// a room move holds saves, once the move is complete. game_save_buffer
// writes the record at the buffer's position only when it fits whole (a
// grow buffer grows to it); else it warns and leaves the buffer as it was.
// False when nothing was written; a save a room move holds answers true
// (its write, at the move's end, warns as above when it cannot be made).
bool SavedGame_SaveBuffer(int32_t index);
void SavedGame_Save(const char* name);

// A room move (the end of one room and the start of the next, and the
// game's start or restart) is one change of the game. A save asked for
// inside it (in a Room End, Create, Game Start or Room Start event, or the
// room's creation code) would write a state the game never rests in: later
// placed instances not yet created, or the room being left with no move
// pending. So the room transitions open a hold for each move, and the saves
// asked for while one is open are written, in the order asked, when the
// outermost hold completes: the record holds the room the move went to,
// every placed instance created once. A hold that ends without completing
// (a runtime error unwinding the move) drops the saves it kept. Holds nest.
class SavedGameMoveHold
{
  public:
    SavedGameMoveHold();
    ~SavedGameMoveHold();
    SavedGameMoveHold(const SavedGameMoveHold&) = delete;
    SavedGameMoveHold& operator=(const SavedGameMoveHold&) = delete;
    // The move is complete: the outermost hold writes the kept saves.
    void Complete();

  private:
    bool m_open = true;
};
// game_load_buffer and game_load: queue a load; false (with a warning) when
// one is queued already or there is nothing to load. The load reads the
// buffer's record as it stands now (a copy is queued), whatever the script
// does with the buffer before the next step.
bool SavedGame_LoadBuffer(int32_t index);
bool SavedGame_Load(const char* name);
// Carries out the queued load (the step's first phase); nothing when none.
void SavedGame_PerformPendingLoad();
// A load is queued.
bool SavedGame_LoadQueued();
// Forgets the queued load (game end, tests).
void SavedGame_ClearQueue();
