#include "UnitState.h"

#include <algorithm>

namespace grisp {

namespace {

UnitState initialState()
{
    UnitState state{};
    std::copy(std::begin(wav::HeaderTemplate), std::end(wav::HeaderTemplate), state.WavHeader);
    return state;
}

} // namespace

UnitState& unitState()
{
    static UnitState state = initialState();
    return state;
}

} // namespace grisp
