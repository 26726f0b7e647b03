/*
 * One process-wide InputState; resetInputState restores every default.
 */
#include "app/InputState.h"

namespace {
InputState state;
}

InputState& inputState() {
    return state;
}

void resetInputState() {
    state = InputState{};
}
