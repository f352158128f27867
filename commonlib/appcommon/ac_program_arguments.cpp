#include "ac_program_arguments.h"

namespace orv::app {

ProgramArguments::ProgramArguments(int argc, char** argv) {
    for (int i = 0; i < argc && argv && argv[i]; ++i) {
        // As QCoreApplication::arguments() decodes them.
        list_ << QString::fromLocal8Bit(argv[i]);
    }
    // A process started with an empty argument vector still has a name for
    // Qt; its own (empty) list is refused by the program's check.
    programPath_ = argc > 0 && argv && argv[0] ? argv[0] : "";
    qtArgv_ = {programPath_.data(), nullptr};
}

} // namespace orv::app
