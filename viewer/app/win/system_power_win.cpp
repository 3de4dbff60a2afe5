/*
 * Switches the screen saver and the low-power display mode off and returns a record of which were
 * on. The caller keeps that record and passes it back at exit.
 */
#include "viewer/app/win/system_power_win.h"

#include <windows.h>

namespace satlyx::viewer {

namespace {

// A query that fails counts as inactive, so that feature is neither switched off nor restored.
bool IsActive(UINT query)
{
    BOOL active = FALSE;
    return ::SystemParametersInfoA(query, 0, &active, 0) && active;
}

// With zero flags the change is not stored, yet it outlasts the process within the session, hence
// the restore.
void Set(UINT action, bool on)
{
    ::SystemParametersInfoA(action, on ? 1 : 0, nullptr, 0);
}

}  // namespace

SavedPowerState SwitchOffScreenSaverAndLowPower()
{
    SavedPowerState saved;
    if (IsActive(SPI_GETSCREENSAVEACTIVE)) {
        saved.screenSaverWasActive = true;
        Set(SPI_SETSCREENSAVEACTIVE, false);
    }
    if (IsActive(SPI_GETLOWPOWERACTIVE)) {
        saved.lowPowerWasActive = true;
        Set(SPI_SETLOWPOWERACTIVE, false);
        Set(SPI_SETPOWEROFFACTIVE, false);
    }
    return saved;
}

void RestoreScreenSaverAndLowPower(const SavedPowerState& saved)
{
    if (saved.screenSaverWasActive) Set(SPI_SETSCREENSAVEACTIVE, true);
    if (saved.lowPowerWasActive) {
        Set(SPI_SETLOWPOWERACTIVE, true);
        Set(SPI_SETPOWEROFFACTIVE, true);
    }
}

}  // namespace satlyx::viewer
