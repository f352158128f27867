/*
 * Shows the registry's alerts in the application's error dialog, through one host object created
 * on first use.
 */
#include "consolva_ui/cv_registry_host.h"

#include "ac_error_dialog.h"

namespace orv::consolva {

void ConsoleRegistryHost::alert(const QString& text, int32_t type) {
    app::ErrorMessageDialog::displayErrorMessage(text, type);
}

RegistryHost& consoleRegistryHost() {
    static ConsoleRegistryHost host;
    return host;
}

} // namespace orv::consolva
