// The printer driver's print monitor, present or not: a stand-in program at
// its place below a maker folder of the test's own, which ORVANE_MAKER_ROOT
// names from here on. The maker's media tables stay reachable there.
#pragma once

#include "printmonitor/print_monitor_prefs.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>

namespace orv::test {

inline void installFakePrintMonitor(bool installed) {
    static const std::string root = [] {
        const std::string made = makeTempDir("maker");
        const QString frameworks =
            QString::fromStdString(orv::defaults::makerRoot()) + QStringLiteral("/VOLQ/Frameworks");
        QDir().mkpath(QString::fromStdString(made) + QStringLiteral("/VOLQ"));
        QFile::link(frameworks, QString::fromStdString(made) + QStringLiteral("/VOLQ/Frameworks"));
        return made;
    }();
    setenv("ORVANE_MAKER_ROOT", root.c_str(), 1);
    const QString monitor = QString::fromStdString(printmonitor::executablePath());
    QFile::remove(monitor);
    if (installed) {
        QDir().mkpath(QFileInfo(monitor).absolutePath());
        QFile f(monitor);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace orv::test
