#pragma once
// The filter's persisted settings: six values in the user's key "Software\SATLYX Capture",
// read and written through its own parameter interface. Settings of older versions, kept in the
// property bag of the filter's entry in the legacy filter category, are read while the user has
// no key yet.

#include "capture/filter/win/satlyx_capture_interface.h"

namespace satlyx::capture::com {

// Applies every stored value; missing pieces are skipped.
void LoadSettings(ISATLYXCapture& filter);
// Writes the six values into the user's key; the password protected.
void SaveSettings(ISATLYXCapture& filter);

}  // namespace satlyx::capture::com
