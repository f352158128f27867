// How the suite's programs end: the exit status a caller reads (a script,
// a person's shell; the console itself does not wait for its companions),
// and the one call that ends a program's event loop.
#pragma once

namespace orv::app {

// One status per kind of end; the README of each program lists them.
enum ExitStatus : int {
    // The job is done, or the person (or SIGTERM) ended the program.
    kExitSuccess = 0,
    // The command line is not the one the program takes ("WID628").
    kExitArgumentsRefused = 2,
    // Something the program needs could not be set up: a plug-in, the
    // printer's queue or address, its media list.
    kExitStartFailed = 3,
    // Another console already runs for this user.
    kExitAlreadyRunning = 4,
    // The printer check or the run itself failed.
    kExitRunFailed = 5,
};

// Runs the application's event loop (QCoreApplication::exec) until
// exitApplication ends it; its status.
int runEventLoop();

// Ends the event loop of runEventLoop, and every loop nested in it (an open
// alert), with `status`, once the program has decided to end. Unlike
// QCoreApplication::quit(), which first asks every window to close and
// gives up when one refuses (a progress window always refuses while it runs
// its own close path), this cannot be undone. Outside runEventLoop (code
// driven by a test) it does nothing, as quit() does before exec().
void exitApplication(int status);

} // namespace orv::app
