#include "model/undo_stack.h"

#include "textio/text_stream.h"

namespace voredira {

void StackPush(SquareGrid Entry, SquareStack& Stack) {
  if (Stack.Count == kUndoCapacity) {
    WriteText(StdOut(), "ERROR: Attempt to push an entry onto a full stack");
    EndLine(StdOut());
    State.StackFull = true;
    return;
  }
  ++Stack.Count;
  Stack.Entries[Stack.Count - 1] = Entry;
}

void StackPop(SquareGrid& Entry, SquareStack& Stack) {
  if (Stack.Count == 0) {
    WriteText(StdOut(), "ERROR: Attempt to pop an entry from an empty stack");
    EndLine(StdOut());
    State.StackEmpty = true;
    return;
  }
  Entry = Stack.Entries[Stack.Count - 1];
  --Stack.Count;
}

void PushSquare() {
  StackPush(State.Square, State.UndoStack);
  if (State.StackFull) {
    WriteText(StdOut(), "Exiting program because stack is full!");
    EndLine(StdOut());
    return;
  }
  State.StackEmpty = false;
}

void PopSquare() {
  SquareGrid Saved;
  StackPop(Saved, State.UndoStack);
  if (State.StackEmpty) {
    WriteText(StdOut(), "No more undos possible");
    EndLine(StdOut());
    RingBell();
    return;
  }
  State.StackFull = false;
  State.Square = Saved;
}

}  // namespace voredira
