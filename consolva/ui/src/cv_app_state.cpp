/*
 * Holds two menu switches and emits statusChanged on each set, even for an unchanged value.
 */
#include "consolva_ui/cv_app_state.h"

namespace orv::consolva {

void StatusManager::setAllMenusSataus(bool on) {
    allMenus_ = on;
    emit statusChanged();
}

void StatusManager::setPrinterMenuStatus(bool on) {
    printerMenu_ = on;
    emit statusChanged();
}

} // namespace orv::consolva
