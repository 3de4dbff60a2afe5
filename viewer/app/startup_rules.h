#pragma once
// Small decisions of the startup and exit sequences, kept apart from the Win32 calls that act on
// them.

#include <cstdint>

namespace satlyx::viewer {

enum class PriorityChange { Unchanged, High, Realtime };

// The process priority class the Priority setting asks for at startup: 1 high, 2 realtime,
// anything else leaves the class alone.
PriorityChange StartupPriority(int32_t prioritySetting);

}  // namespace satlyx::viewer
