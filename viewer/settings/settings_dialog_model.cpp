/*
 * Checks the port text and, on confirmation, moves the dialog's values into the settings record,
 * calling the effects interface for whatever lies outside it. Both entry points parse through
 * PortOf, so they agree on which ports are valid. The connection comes first, then the options,
 * and storing comes last because WriteSettings receives only names and the record must already
 * hold the new values.
 */
#include "viewer/settings/settings_dialog_model.h"

#include <optional>

#include "viewer/settings/settings_persistence.h"

namespace satlyx::viewer {

namespace {

constexpr uint32_t kHighestPort = 65535;

// The port as a number in 1 ... 65535; nullopt for an empty box or anything else.
std::optional<int32_t> PortOf(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Testing after each digit keeps value from wrapping however long the text is: "65536"
        // stops at its fifth digit. Leading zeros pass, so "0080" gives 80.
        if (value > kHighestPort) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<int32_t>(value);
}

ProcessPriority PriorityOf(int position)
{
    switch (position) {
        case 1:
            return ProcessPriority::High;
        case 2:
            return ProcessPriority::Realtime;
        default:
            return ProcessPriority::Normal;
    }
}

}  // namespace

PortEntry CheckPortEntry(std::string_view text)
{
    if (text.empty()) return PortEntry::Empty;
    return PortOf(text) ? PortEntry::Accepted : PortEntry::OutOfRange;
}

void ConfirmSettings(ViewerSettings& settings, const SettingsDialogValues& values,
                     std::string_view filterAddress, SettingsDialogEffects& effects)
{
    bool connectionChanged = false;
    if (values.portEnabled) {
        std::optional<int32_t> port = PortOf(values.portText);
        // Retyping the current port changes nothing and causes no restart.
        if (port && *port != settings.WebPort) {
            settings.WebPort = *port;
            effects.SetCaptureWebPort(*port);
            connectionChanged = true;
        }
    }
    // The IP address control holds at most "255.255.255.255".
    std::string address = values.addressText.substr(0, 15);
    if (!values.addressBlank && !address.empty() && address != filterAddress) {
        SetText(settings.Address, address);
        effects.SetCaptureAddress(address);
        connectionChanged = true;
    }
    // The restart reads the stream information: with the new credentials when they changed too.
    SetText(settings.Username, values.username);
    SetText(settings.Password, values.password);
    // New credentials alone are stored without a restart.
    if (connectionChanged) effects.RestartStreaming();

    settings.AlwaysOnTop.Set(values.alwaysOnTop);
    effects.ApplyAlwaysOnTop(values.alwaysOnTop);
    settings.SnapDesktop.Set(values.snapDesktop);
    settings.DeInterlacer.Set(values.deInterlacer);
    effects.ApplyDeinterlacer(values.deInterlacer);
    settings.QuickEPG.Set(values.quickEpg);
    // Clamped to 0..2, the positions PriorityOf tells apart: -1 becomes 0 and 7 becomes 2.
    int priority = values.priority < 0 ? 0 : values.priority > 2 ? 2 : values.priority;
    settings.Priority = priority;
    effects.ApplyPriority(PriorityOf(priority));
    effects.WriteSettings(kSettingsDialogValues);
}

}  // namespace satlyx::viewer
