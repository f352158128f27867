// The simulated printer's settings, controls, measurement mode and calibration runs.

#include "simModel.h"

namespace printersim {

// Installs this part's answers.
void installControlModel(PrinterModel& model) {
    (void)model;
}

} // namespace printersim
