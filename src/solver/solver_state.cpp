#include "solver/solver_state.h"

namespace voredira {

SolverState State;

}  // namespace voredira
