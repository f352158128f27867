// A program of the suite started without its arguments refuses with an alert
// before its event loop runs. A SIGTERM while that is up (a logout) must end
// it through the program's own path, not the signal's default.
#pragma once

#include "qt_test_wait.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <csignal>

namespace orv::test {

inline ::testing::AssertionResult sigtermEndsStartUpRefusal(const QString& program) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, {});
    if (!p.waitForStarted(5000)) {
        return ::testing::AssertionFailure() << "did not start";
    }
    // Once its own handler is in, the signal takes the program's path.
    if (!waitFor([&] { return catchesSignal(pid_t(p.processId()), SIGTERM); })) {
        return ::testing::AssertionFailure() << "SIGTERM is not handled while the alert is up";
    }
    p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return ::testing::AssertionFailure() << "it stays at its alert";
    }
    if (p.exitStatus() != QProcess::NormalExit) {
        return ::testing::AssertionFailure() << "ended by the signal's default";
    }
    return ::testing::AssertionSuccess();
}

} // namespace orv::test
