#pragma once
// The screen saver and the low-power display modes are switched off for the run and restored at
// exit, without touching the user profile.

namespace satlyx::viewer {

struct SavedPowerState {
    bool screenSaverWasActive = false;
    bool lowPowerWasActive = false;
};

SavedPowerState SwitchOffScreenSaverAndLowPower();
void RestoreScreenSaverAndLowPower(const SavedPowerState& saved);

}  // namespace satlyx::viewer
