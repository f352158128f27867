/*
 * Binds each plug-in in two steps, looking up its addresses and then asking whether the set was
 * accepted; one helper raises the alert on failure and passes the verdict through.
 */
#include "ac_plugin_launch.h"

#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"

namespace orv::app {

namespace {

// Shows the alert when `bound` is false; `bound` either way.
bool alertUnlessBound(bool bound, const LaunchAlert& alert) {
    // An empty alert function is allowed; the failure then shows only in the result.
    if (!bound && alert) {
        alert(QString::fromLatin1(kPlugInNotLoadedAlert));
    }
    return bound;
}

} // namespace

void showLaunchAlert(const QString& key) {
    ErrorMessageDialog::displayErrorMessage(localizedString(key), kDialogInformational);
}

bool launchPrinterControllerPlugIn(const std::string& bundlePath, const LaunchAlert& alert) {
    BDLWRAP_initProcAddressFromBunlde(bundlePath);
    return alertUnlessBound(BDLWRAP_acceptProcAddress(), alert);
}

bool launchColourDataPlugIn(const std::string& bundlePath, const LaunchAlert& alert) {
    LMXCDLWRAP_initProcAddressFromCLDPlugin(bundlePath);
    const bool bound = LMXCDLWRAP_acceptProcAddress();
    if (!bound) {
        // Disposed before the alert, so the release does not wait for a modal dialog to close.
        LMXCDLWRAP_disposeProcAddressFromCLDPlugin();
    }
    return alertUnlessBound(bound, alert);
}

} // namespace orv::app
