// The management console: keeps the user's printers and starts the wizard
// and the calibration runner for them.
#include "consolva_ui/cv_console_main.h"

#include "leakcheck/lc_leak_check.h"

int main(int argc, char** argv) {
    const int rc = orv::consolva::consoleMain(argc, argv);
    // The program's objects are gone; Qt's bus thread still stands.
    orv::leakcheck::checkLeaksBeforeExit();
    return rc;
}
