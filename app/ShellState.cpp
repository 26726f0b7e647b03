/*
 * Holds one process-wide ShellState; resetting assigns a default-constructed value.
 */
#include "app/ShellState.h"

namespace {
ShellState state;
}

ShellState& shellState() {
    return state;
}

void resetShellState() {
    state = ShellState{};
}
