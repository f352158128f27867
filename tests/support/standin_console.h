// A stand-in console for tests of the companions: the notification poster
// holding the console's bus name until its input is closed, so the
// companions believe the console runs and post their start and finish.
#pragma once

#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "qt_test_wait.h"

#include <QProcess>

namespace orv::test {

// Starts `poster` (the test notification poster) as the console; true once
// the console's name is on the session bus. End it with closeWriteChannel().
inline bool startStandInConsole(QProcess& console, const QString& poster) {
    console.start(poster, {"announce", QString::fromStdString(app::MainUIAppIdentifier), "hold"});
    return console.waitForStarted(5000) &&
           waitFor([] { return app::AppsOperator::isTargetAppRunning(app::MainUIAppIdentifier); });
}

} // namespace orv::test
