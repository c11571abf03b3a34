/*
 * Keeps one function-local state and lends it by reference.
 */
#include "UnitState.h"

namespace grisp {

UnitState& unitState()
{
    // Creation is thread-safe; access to the members takes no lock.
    static UnitState state{};
    return state;
}

} // namespace grisp
