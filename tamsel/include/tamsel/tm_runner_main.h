// The runner's program: the application object, the controller, the quit
// on SIGTERM and the finish notification at the end.
#pragma once

namespace orv::tamsel {

int runnerMain(int argc, char** argv);

} // namespace orv::tamsel
