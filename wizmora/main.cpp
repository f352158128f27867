// The measurement wizard: one chart measurement task for one printer,
// started by the console with "-f" <printer id> "-m" "m" "-l" <location>.
#include "wizmora_ui/wz_main_controller.h"

int main(int argc, char** argv) {
    return orv::wizard::wizardMain(argc, argv);
}
