#pragma once
// Marks the steps of a start or a channel switch with the wall-clock time, so that
// scripts/bench-viewer --timeline can say where each millisecond of a switch goes. Off unless the
// environment variable SATLYX_TIMELINE names a file; then every module that marks (the viewer,
// the capture filter, the test filters) appends its lines "<ms since 1970> <step>" to it. While
// off, a mark costs one test of a flag.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace satlyx::timeline {

inline constexpr char kEnvironmentVariable[] = "SATLYX_TIMELINE";

bool Enabled();
void Mark(std::string_view step);

// Writes into `path` (empty: off) with `clock` (null: the wall clock), instead of what the
// environment says; for tests.
void Configure(const std::string& path, std::function<int64_t()> clock = {});

}  // namespace satlyx::timeline
