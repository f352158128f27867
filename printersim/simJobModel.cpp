// The simulated printer's jobs, their documents and the file boxes.

#include "simModel.h"

namespace printersim {

// Installs this part's answers.
void installJobModel(PrinterModel& model) {
    (void)model;
}

} // namespace printersim
