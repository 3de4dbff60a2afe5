/*
 * Holds a pointer to the caller's ShellState; UseShellState must run before Shell dereferences it,
 * and the state must outlive every use.
 */
#include "viewer/shell/win/shell_state_win.h"

namespace satlyx::viewer {

namespace {

ShellState* g_state = nullptr;

}  // namespace

void UseShellState(ShellState& state)
{
    g_state = &state;
}

ShellState& Shell()
{
    return *g_state;
}

}  // namespace satlyx::viewer
