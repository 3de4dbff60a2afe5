#pragma once
// The settings dialog's rules apart from its controls: the check of the port while it is typed,
// and what confirming applies, in which order, through the effects the program carries out.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "viewer/settings/viewer_settings.h"

namespace satlyx::viewer {

enum class PortEntry { Accepted, Empty, OutOfRange };

// The port box's text as typed: empty passes silently (so that it can be retyped), 0 and numbers
// of 65536 or more are out of range.
PortEntry CheckPortEntry(std::string_view text);

// What the controls hold when the dialog is confirmed.
struct SettingsDialogValues {
    bool portEnabled = true;
    std::string portText;
    // The IP address control's text, and whether all four of its fields are empty.
    std::string addressText;
    bool addressBlank = false;
    std::string username;
    std::string password;
    bool alwaysOnTop = false;
    bool snapDesktop = false;
    bool deInterlacer = false;
    bool quickEpg = false;
    int priority = 0;
};

enum class ProcessPriority { Normal, High, Realtime };

// What confirming does outside the settings record.
class SettingsDialogEffects {
   public:
    virtual ~SettingsDialogEffects() = default;
    virtual void SetCaptureWebPort(int32_t port) = 0;
    virtual void SetCaptureAddress(const std::string& address) = 0;
    // Hide the dialog, stop and start the graph again, refresh the service texts and the audio
    // menu.
    virtual void RestartStreaming() = 0;
    virtual void ApplyAlwaysOnTop(bool on) = 0;
    // The deinterlacer's call and the status bar's part for it.
    virtual void ApplyDeinterlacer(bool on) = 0;
    virtual void ApplyPriority(ProcessPriority priority) = 0;
    virtual void WriteSettings(std::span<const std::string_view> names) = 0;
};

// Confirm: the port and the address to the capture filter when they changed (an empty port box
// and a blank address leave them as they are), the restart when either did, the options with
// their immediate effects, then the registry writes. `filterAddress` is the address the capture
// filter held when the dialog opened.
void ConfirmSettings(ViewerSettings& settings, const SettingsDialogValues& values,
                     std::string_view filterAddress, SettingsDialogEffects& effects);

}  // namespace satlyx::viewer
