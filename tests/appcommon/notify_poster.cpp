// Test companion: posts the notifications named on its command line, in
// order, as the wizard or the calibration runner would.
//   start TYPE PRINTER | finish TYPE PRINTER [RECORDSIZE] | history PRINTER |
//   forge-start TYPE PRINTER (names its parent as the process) |
//   announce BUNDLEID | quit | hold (waits until stdin closes or it is killed)
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <QCoreApplication>
#include <QVariantMap>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace orv::app;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char* cmd = argv[i];
        auto arg = [&](int k) { return QString::fromLocal8Bit(argv[i + k]); };
        bool ok = true;
        if (!std::strcmp(cmd, "start") && i + 2 < argc) {
            ok = AppsOperator::postStarted(arg(1).toInt(), arg(2));
            i += 2;
        } else if (!std::strcmp(cmd, "finish") && i + 2 < argc) {
            bool withRecord =
                i + 3 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 3][0]));
            QByteArray record(withRecord ? arg(3).toInt() : 0, '\x5a');
            ok = AppsOperator::postFinished(arg(1).toInt(), arg(2), withRecord ? &record : nullptr);
            i += withRecord ? 3 : 2;
        } else if (!std::strcmp(cmd, "history") && i + 1 < argc) {
            ok = AppsOperator::postCreatedHistory(arg(1));
            i += 1;
        } else if (!std::strcmp(cmd, "forge-start") && i + 2 < argc) {
            QVariantMap info;
            info.insert(AppsProcessId, qint64(getppid()));
            info.insert(AppsProcessType, arg(1).toInt());
            info.insert(AppsProcessPrinterId, arg(2));
            ok = postDistributedNotification(StartTargetApplicationNotification, info);
            i += 2;
        } else if (!std::strcmp(cmd, "announce") && i + 1 < argc) {
            ok = AppsOperator::announceRunning(AppContext{"", argv[i + 1]});
            i += 1;
        } else if (!std::strcmp(cmd, "quit")) {
            ok = AppsOperator::quitApps();
        } else if (!std::strcmp(cmd, "hold")) {
            std::puts("holding");
            std::fflush(stdout);
            char buf[64];
            while (read(0, buf, sizeof buf) > 0) {
            }
        } else {
            std::fprintf(stderr, "poster: bad command %s\n", cmd);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "poster: %s failed\n", cmd);
            return 1;
        }
    }
    return 0;
}
