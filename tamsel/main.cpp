// The calibration runner: one calibration or colour check on one printer,
// started by the console with its command line.
#include "tamsel/tm_runner_main.h"

int main(int argc, char** argv) {
    return orv::tamsel::runnerMain(argc, argv);
}
