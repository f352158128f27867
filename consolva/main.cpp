// The management console: keeps the user's printers and starts the wizard
// and the calibration runner for them.
#include "consolva_ui/cv_console_main.h"

int main(int argc, char** argv) {
    return orv::consolva::consoleMain(argc, argv);
}
