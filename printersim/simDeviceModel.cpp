// The simulated printer's device facts: identity, inks, media and trays.

#include "simModel.h"

namespace printersim {

// Installs this part's answers.
void installDeviceModel(PrinterModel& model) {
    (void)model;
}

} // namespace printersim
