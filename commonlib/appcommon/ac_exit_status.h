// How the suite's programs end: the exit status a caller reads (a script,
// a person's shell; the console itself does not wait for its companions),
// and the one call that ends a program's event loop.
#pragma once

namespace orv::app {

// The status of a program that ended as it should.
enum ExitStatus : int {
    kExitSuccess = 0,
};

// Ends the application's event loops with `status`, once the program has
// decided to end. Unlike QCoreApplication::quit(), which first asks every
// window to close and gives up when one refuses (a progress window always
// refuses while it runs its own close path), this cannot be undone.
void exitApplication(int status);

} // namespace orv::app
