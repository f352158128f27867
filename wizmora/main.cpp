// The measurement wizard: one chart measurement task for one printer,
// started by the console with "-f" <printer id> "-m" "m" "-l" <location>.
#include "wizmora_ui/wz_main_controller.h"

#include "leakcheck/lc_leak_check.h"

int main(int argc, char** argv) {
    const int rc = orv::wizard::wizardMain(argc, argv);
    // The program's objects are gone; Qt's bus thread still stands.
    orv::leakcheck::checkLeaksBeforeExit();
    return rc;
}
