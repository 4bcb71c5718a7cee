// The frame while no room runs: until the running game starts its rooms, each
// frame takes input, runs the asynchronous phase and shows a cleared window,
// so the window stays responsive and closes normally.
#pragma once

// Lets the event loop run cleared frames at the fixed rate: sets GameRunning.
void Runner_StartClearedFrames();
// A frame while no room runs (Runner_Frame runs it until the game starts):
// the input step, the asynchronous phase, a cleared picture, and the
// graphics reset a size request asked for.
void Runner_ClearedFrame();
