// The calibration runner: one calibration or colour check on one printer,
// started by the console with its command line.
#include "tamsel/tm_runner_main.h"

#include "leakcheck/lc_leak_check.h"

int main(int argc, char** argv) {
    const int rc = orv::tamsel::runnerMain(argc, argv);
    // The program's objects are gone; Qt's bus thread still stands.
    orv::leakcheck::checkLeaksBeforeExit();
    return rc;
}
