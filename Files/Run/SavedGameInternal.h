// What the saved-game files share.
#pragma once

// Queues the debugger message of a save or a load (newer data, debug byte 0).
void SavedGame_NotifyDebugger(const char* text);
