// The audio built-ins: the script face of the audio engine. Each handler
// reads its arguments, calls one engine operation and turns the answer into
// a script value.
#pragma once

// Registers the sound family in its fixed order (the order fixes the ids).
// The rows of recording, sync groups, streams and the audio debug overlay
// are not registered: those operations do not exist
// in this engine yet, and a row that answered for them would claim work that
// never happens.
void Sound_RegisterBuiltins();
