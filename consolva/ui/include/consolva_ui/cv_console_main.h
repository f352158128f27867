// The console program: one per user; a second start ends at once.
#pragma once

namespace orv::consolva {

// Runs the console with its command line; the process's exit status.
int consoleMain(int argc, char** argv);

} // namespace orv::consolva
