#include "consolva_ui/cv_console_lifecycle.h"

#include "ac_connect_panel.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "defaults/df_local_folders.h"
#include "registry/rg_printer_manager.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::consolva {

int64_t captureFilePid(const std::string& name) {
    const std::optional<defaults::CaptureFileName> parsed = defaults::parseCaptureFileName(name);
    return parsed ? parsed->pid : -1;
}

bool processRuns(int64_t pid) {
    if (pid <= 0 || pid > INT32_MAX) {
        return false;
    }
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

int removeLeftoverCaptureFiles(const std::string& folder,
                               const std::function<bool(int64_t)>& runs) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return 0;
    }
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const int64_t pid = captureFilePid(name);
        if (pid < 0 || runs(pid)) {
            continue;
        }
        // Relative to the folder and without following links: only a
        // regular file of that name goes.
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (unlinkat(dirFd, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

void waitForFreeDeviceGate(QVCAPrinterManager& registry, PrinterConnectViewController* panel) {
    if (!registry.DVKUsing()) {
        return;
    }
    const bool wasShown = panel && panel->isVisible();
    if (panel) {
        panel->setEndingAppResource();
        panel->show();
    }
    // Watched rather than waited for a close: the worker holding the gate
    // may already have closed its panel, or never does (the walk's).
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (!registry.DVKUsing()) {
            loop.quit();
        }
    });
    watch.start(100);
    loop.exec();
    if (panel && !wasShown && !panel->isRunningModal()) {
        panel->hide();
    }
}

bool applicationShouldTerminate(const QuitState& state) {
    const struct {
        int kind;
        const char* key;
    } companions[] = {{0, "WID019"}, {1, "WID020"}};
    for (const auto& c : companions) {
        if (state.companionRuns && state.companionRuns(c.kind) &&
            app::ErrorMessageDialog::displayErrorMessage(app::localizedString(QLatin1String(c.key)),
                                                         0) == app::kAlertFirstButtonReturn) {
            return false;
        }
    }
    if (state.stopDeviceWork) {
        state.stopDeviceWork();
    }
    if (state.registry) {
        waitForFreeDeviceGate(*state.registry, state.panel);
    }
    // The walk keeps its panel up from read to read and closes it at its
    // end; a walk stopped by the quit never does, and the console cannot end
    // inside the panel's loop.
    if (state.panel && state.panel->isRunningModal()) {
        state.panel->setStatusConnectingPrinter(false);
    }
    if (!state.workFolder.isEmpty()) {
        QDir(state.workFolder).removeRecursively(); // failures ignored
    }
    return true;
}

} // namespace orv::consolva
