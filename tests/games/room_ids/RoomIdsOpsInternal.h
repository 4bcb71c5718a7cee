// What the op files of the room_ids test program share: one op's call, the
// argument readers and the ops kept outside RoomIdsOps.cpp.
#pragma once

#include "games/room_ids/RoomIdsOps.h"

#include <string>

class CInstance;

struct OpCall
{
    CInstance* self;
    bool inHook; // self is the obj_hook instance running armed ops
    const PlanOp& op;
    WalkState* walk;
    RecordSeries* records;
    OpOutcome* out;
};

std::string IdOp_Printed(const char* format, double value);
// The room argument at `at`; -1 with the op marked bad when it names none.
double IdOp_RoomArg(OpCall& c, size_t at);
// The object argument at `at`; -1 with the op marked bad when it names none.
double IdOp_ObjectArg(OpCall& c, size_t at);
// The instance a T argument names (RoomIdsOps.h); null with a note when the
// current room has none, null with the op marked bad when it names nothing.
CInstance* IdOp_TargetArg(OpCall& c, size_t at);
double IdOp_Score(CInstance* self);
void IdOp_SetScore(CInstance* self, double score);

// Ops on instances (RoomIdsOpsInstances.cpp).
void IdOp_CreateOnLayer(OpCall& c);
void IdOp_Copy(OpCall& c);
void IdOp_Change(OpCall& c);
void IdOp_PersistentVariable(OpCall& c);
void IdOp_DeactivateRegion(OpCall& c);
void IdOp_ActivateLayer(OpCall& c);
void IdOp_DeactivateLayer(OpCall& c);
void IdOp_ActivateController(OpCall& c);
void IdOp_Placed(OpCall& c);

// Ops on rooms, buffers and the game (RoomIdsOpsGame.cpp).
void IdOp_Assign(OpCall& c);
void IdOp_SaveSmallBuffer(OpCall& c);
void IdOp_DeleteBuffer(OpCall& c);
void IdOp_Bump(OpCall& c);
void IdOp_GameRestart(OpCall& c);
void IdOp_GameEnd(OpCall& c);

// The layer expectation of actlayer / deactlayer, checked by the next step.
void IdOp_CheckLayer(const LayerExpectation& expected, std::vector<std::string>* missing);
