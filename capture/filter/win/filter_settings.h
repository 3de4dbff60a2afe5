#pragma once
// The filter's persisted settings: six values in the property bag of its entry in the legacy
// filter category, read and written through its own parameter interface.

#include "capture/filter/win/satlyx_capture_interface.h"

namespace satlyx::capture::com {

// Applies every stored value of every entry named "SATLYX Capture"; missing pieces are skipped.
void LoadSettings(ISATLYXCapture& filter);
// Writes the six values into every entry named "SATLYX Capture"; the password protected.
void SaveSettings(ISATLYXCapture& filter);

}  // namespace satlyx::capture::com
