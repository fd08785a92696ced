#include "model/solver_state.h"

namespace voredira {

SolverState State;

}  // namespace voredira
