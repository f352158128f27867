// Binding the two plug-ins as a program finishes launching: a plug-in that
// cannot be bound completely is given up, the alert "WID628" is shown and
// the program is told to quit.
#pragma once

#include <QString>

#include <functional>
#include <string>

namespace orv::app {

// Text key of the alert about a plug-in that cannot be bound.
inline constexpr const char* kPlugInNotLoadedAlert = "WID628";

// Shows the alert of a text key; tests pass one that records it instead of
// the modal dialog.
using LaunchAlert = std::function<void(const QString& key)>;

// The modal alert of `key`, localised, with one button.
void showLaunchAlert(const QString& key);

// Binds the printer controller plug-in at `bundlePath` (the console, the
// wizard and the calibration runner); false after the alert when it cannot.
bool launchPrinterControllerPlugIn(const std::string& bundlePath,
                                   const LaunchAlert& alert = showLaunchAlert);
// Binds the colour data plug-in at `bundlePath` (the console and the
// wizard); false after the alert when it cannot.
bool launchColourDataPlugIn(const std::string& bundlePath,
                            const LaunchAlert& alert = showLaunchAlert);

} // namespace orv::app
