// Copies of the square saved before every letter, restored by an undo.
#pragma once

#include "model/solver_state.h"

namespace voredira {

// Generic bounded stack; trouble is reported through State.StackFull and
// State.StackEmpty, which these never clear.
void StackPush(SquareGrid Entry, SquareStack& Stack);
void StackPop(SquareGrid& Entry, SquareStack& Stack);

// Saves Square on UndoStack. On a full stack it says so and leaves
// StackFull set: the caller then ends the run.
void PushSquare();
// Restores the last saved Square, or reports that none is left.
void PopSquare();

}  // namespace voredira
