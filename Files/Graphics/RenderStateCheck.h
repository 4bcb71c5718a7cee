// The validator of the GPU state stack and the render state's pending masks
// at the end of a frame (see Platform/Assert.h): the frame bracket runs it in
// builds with assertions; tests run it on broken states.
#pragma once

// Notes what the frame starts with (Start_Frame).
void RenderState_BeginFrameCheck();

// Null when the render state keeps its rules at the end of a frame, else the
// text of the first rule found broken. The rules:
// - the stack depth lies within 0..kGPUStateStackMaxDepth;
// - the engine's pushes and pops balance over the frame: its drawing pops
//   every push it makes and nothing else (the game's own pushes may stay
//   from one frame to the next; RenderState_PushForGame);
// - a requested value that GL does not hold is pending, so the next flush
//   applies it;
// - the summary is the pending-states mask with bit 0 also set while any
//   sampler state is pending (the vertex batch joins draws only when it is
//   zero).
// The frame's push count is compared only after RenderState_BeginFrameCheck,
// once per frame.
const char* RenderState_CheckFrameEnd();
