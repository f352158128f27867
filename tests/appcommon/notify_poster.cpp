// Test companion: posts the notifications named on its command line, in
// order, as the wizard or the calibration runner would.
//   start TYPE PRINTER | finish TYPE PRINTER [RECORDSIZE] | history PRINTER |
//   finish-file TYPE PRINTER FILE (the record is the file's bytes) |
//   forge-start TYPE PRINTER (names its parent as the process) |
//   announce BUNDLEID | quit | hold (waits until stdin closes or it is killed) |
//   hold-fifo PATH (makes a named pipe there and waits until a writer has
//   opened and closed it)
//
// Placed at a companion's path and started by the console, it is a
// recording stub: its command line is the console's arguments, which it
// writes NUL-separated to "<pid>.argv" in $NOTIFY_POSTER_ARGV_DIR, and its
// commands come from $NOTIFY_POSTER_SCRIPT_<program name>, split at spaces,
// with "@id" standing for the printer id the console passed ("-id" or
// "-f") and "@pid" for the stub's process id.
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace orv::app;

namespace {

// Writes the command line to "<dir>/<pid>.argv", complete or not at all.
void recordArguments(int argc, char** argv, const char* dir) {
    QByteArray bytes;
    for (int i = 1; i < argc; ++i) {
        bytes.append(argv[i]);
        bytes.append('\0');
    }
    const QString path =
        QStringLiteral("%1/%2.argv").arg(QString::fromLocal8Bit(dir)).arg(getpid());
    QFile f(path + QStringLiteral(".part"));
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) {
        f.close();
        QFile::rename(path + QStringLiteral(".part"), path);
    }
}

// The stub's commands from its environment, with @id and @pid filled in.
std::vector<std::string> scriptedCommands(int argc, char** argv) {
    std::string id;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "-id") || !std::strcmp(argv[i], "-f")) {
            id = argv[i + 1];
        }
    }
    const std::string name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
    const char* script = std::getenv(("NOTIFY_POSTER_SCRIPT_" + name).c_str());
    std::vector<std::string> out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) {
            return;
        }
        for (auto [key, value] :
             {std::pair<std::string, std::string>{"@id", id}, {"@pid", std::to_string(getpid())}}) {
            for (size_t at; (at = word.find(key)) != std::string::npos;) {
                word.replace(at, key.size(), value);
            }
        }
        out.push_back(word);
        word.clear();
    };
    for (const char* c = script ? script : ""; *c; ++c) {
        if (*c == ' ') {
            flush();
        } else {
            word += *c;
        }
    }
    flush();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> storage;
    std::vector<char*> commands{argv[0]};
    if (argc > 1 && argv[1][0] == '-') {
        // Started by the console with a companion's arguments.
        if (const char* dir = std::getenv("NOTIFY_POSTER_ARGV_DIR")) {
            recordArguments(argc, argv, dir);
        }
        storage = scriptedCommands(argc, argv);
        for (auto& s : storage) {
            commands.push_back(s.data());
        }
        argc = int(commands.size());
        argv = commands.data();
    }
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
        } else if (!std::strcmp(cmd, "finish-file") && i + 3 < argc) {
            QFile f(arg(3));
            QByteArray record;
            if (f.open(QIODevice::ReadOnly)) {
                record = f.readAll();
            }
            ok = f.isOpen() && AppsOperator::postFinished(arg(1).toInt(), arg(2), &record);
            i += 3;
        } else if (!std::strcmp(cmd, "hold-fifo") && i + 1 < argc) {
            ok = mkfifo(argv[i + 1], 0600) == 0;
            const int fd = ok ? open(argv[i + 1], O_RDONLY) : -1;
            char buf[64];
            while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
            }
            if (fd >= 0) {
                close(fd);
            }
            i += 1;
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
