/*
 * Counts nested restarts and holds what arrives meanwhile, handing it over when the outermost
 * ends.
 */
#include "viewer/playback/restart_guard.h"

namespace satlyx::viewer {

RestartGuard::Deferred RestartGuard::End()
{
    if (depth_ == 0) return {};
    if (--depth_ > 0) return {};
    // Copied, then cleared, so the next restart does not deliver these again.
    Deferred due = deferred_;
    deferred_ = {};
    return due;
}

bool RestartGuard::DeferGraphEvent()
{
    if (closing_) return true;
    if (depth_ == 0) return false;
    deferred_.graphEvent = true;
    return true;
}

bool RestartGuard::DeferClose()
{
    if (depth_ == 0) return false;
    deferred_.close = true;
    return true;
}

}  // namespace satlyx::viewer
