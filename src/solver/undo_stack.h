// Copies of the square saved before every letter, restored by an undo.
#pragma once

#include "solver/solver_state.h"

namespace voredira {

// Generic bounded stack; trouble is reported through State.StackFull and
// State.StackEmpty, which these never clear.
void StackPush(SquareGrid Entry, SquareStack& Stack);
void StackPop(SquareGrid& Entry, SquareStack& Stack);

// Saves Square on UndoStack; ends the run when the stack is full.
void PushSquare();
// Restores the last saved Square, or reports that none is left.
void PopSquare();

}  // namespace voredira
