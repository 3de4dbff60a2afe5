#pragma once
// The capture command's two jobs: a live capture that writes the stream to a file or standard
// output, and the one-shot receiver queries. Both return the process exit code.

#include <atomic>

#include "tools/satlyx-capture/capture_options.h"

namespace satlyx::capture {

// Exit codes: 0 done (duration reached, interrupted, output closed), 1 the receiver could not be
// reached or the capture could not start or broke off.
int RunCapture(const CaptureOptions& options, const std::atomic<bool>& interrupted);
int RunQuery(const CaptureOptions& options);

}  // namespace satlyx::capture
