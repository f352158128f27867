// The application object of a test program that drives Qt code.
#pragma once

namespace orv::test {

// The application of a test program (QCoreApplication or QApplication),
// kept to the end of the process: destroyed among the statics at exit, it
// would go after Qt's own per-thread font caches and leave them behind.
template <class Application>
Application& processApplication() {
    static int argc = 1;
    static char name[] = "orvane_test";
    static char* argv[] = {name, nullptr};
    static Application* app = new Application(argc, argv);
    return *app;
}

} // namespace orv::test
