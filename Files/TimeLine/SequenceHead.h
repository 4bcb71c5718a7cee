// The play head of a sequence instance: loop modes, the advance of one step
// (CSequence::WrapHeadPosition and CSequenceInstance::AdvanceHead in
// Sequence.h), and their place in the evaluation's services.
#pragma once

// Sets the evaluation's wrapHeadPosition service to the sequence's own loop
// handling; the other services are kept as they are.
void SequenceHead_InstallEvalServices();
