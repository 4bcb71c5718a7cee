// The frame while no room runs: until the running game starts its rooms, each
// frame takes input, runs the asynchronous phase and shows a cleared window,
// so the window stays responsive and closes normally.
#pragma once

// Lets the event loop run cleared frames at the fixed rate: sets GameRunning.
void Runner_StartClearedFrames();
