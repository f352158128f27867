// The print settings page's read of the roll and medium loaded in the
// printer: a worker thread asks the printer, the main thread refills the
// media popups and selects what is loaded.
#include "ac_dvk_operator.h"
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "mivo_accessor.h"
#include "run_measurable_media.h"
#include "wizmora_ui/wz_print_config.h"
#include "wizmora_ui/wz_small_panels.h"
#include "wz_page_helpers.h"

#include <QComboBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>

namespace orv::wizard {

using wizmora::TaskDataManager;

// Runs one read at a time. reading_ is raised before the thread starts, so a call made during a
// read returns at once, as does a call with no dvk_. The worker lowers the flag as its last step,
// so the join here waits only for the thread to exit.
void PrintConfigViewController::collectMediaInfo() {
    if (!dvk_ || reading_.load()) {
        return;
    }
    // A finished std::thread stays joinable until it is joined, and assigning over a joinable one
    // ends the program.
    joinMediaRead();
    reading_.store(true);
    reader_ = std::thread([this] { threadProc(); });
}

void PrintConfigViewController::joinMediaRead() {
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Uses two printer sessions: the first lists the media types, the second reads what is loaded. rc
// runs through both, so a failure in the first skips the second and ends in the error message,
// though the refill in between still happens.
void PrintConfigViewController::threadProc() {
    auto onMain = [this](const char* method, Qt::ConnectionType type, auto... args) {
        QMetaObject::invokeMethod(this, method, type, args...);
    };
    onMain("setResourceStatus", Qt::QueuedConnection, Q_ARG(bool, true));
    connecting_->setStatusFromWorker(true);
    loadMediaName_.clear();

    // The session is closed before every hop to the main thread, which may
    // wait on the user, and opened again after it.
    PrinterResultCode rc = dvk_->executeAdminOpen();
    QVariantList types;
    bool haveTypes = false;
    if (rc == kPrinterResultSuccess) {
        s_mit_media_info* list = nullptr;
        int32_t count = 0;
        rc = dvk_->mitMediaInfo(&list, &count, false);
        if (rc == kPrinterResultSuccess) {
            for (uint16_t t : wizmora::measurableMediaTypes(list, count)) {
                types.append(int(t));
            }
            // If no measurable type comes back, the stored ids are used instead, but rc stays a
            // success and the loaded medium is still read.
            haveTypes = !types.isEmpty();
        }
        // The ids are already copied into types, so the list can be released. This also runs when
        // mitMediaInfo failed.
        dvk_->disposeMitMediaInfo();
        dvk_->executeAdminClose();
    }
    if (!haveTypes) {
        // The refill keeps the list of the last read.
        for (uint16_t t : TaskDataManager::sharedDataManager().MitMediaArray()) {
            types.append(int(t));
        }
    }
    // types is captured by reference, so it must outlive the refill. The refill comes before the
    // selection, which looks ids up in the popup arrays.
    app::runInThreadOf(this, [this, &types] { changeAllMivoInfo(types); });

    s_media media{};
    if (rc == kPrinterResultSuccess) {
        rc = dvk_->executeAdminOpen();
        if (rc == kPrinterResultSuccess) {
            rc = dvk_->loadedMediaInfo(&media, false);
            if (rc == kPrinterResultSuccess) {
                s_calibration info{};
                rc = dvk_->calibrationInfo(media.mediumCode, app::DVKOperator::langCode(), 1, false,
                                           &info);
                if (rc == kPrinterResultSuccess) {
                    // Ends the fixed-size name inside its array, so fromUtf8 cannot read past it.
                    info.mediaLcdName[sizeof(info.mediaLcdName) - 1] = '\0';
                    loadMediaName_ = QString::fromUtf8(info.mediaLcdName);
                }
            }
            dvk_->executeAdminClose();
        }
    }
    connecting_->setStatusFromWorker(false);
    onMain("setResourceStatus", Qt::QueuedConnection, Q_ARG(bool, false));

    if (rc != kPrinterResultSuccess) {
        onMain("showErrFromTargetPrinter", Qt::QueuedConnection,
               Q_ARG(bool, rc == kPrinterResultNoMedia));
    } else if (app::DVKOperator::isLoadedRollTray(media)) {
        onMain("changeRollWidthAndMedia", Qt::QueuedConnection, Q_ARG(int, media.mediumSizeID),
               Q_ARG(int, media.mediumCode));
    } else {
        onMain("showErrFromTargetPrinter", Qt::QueuedConnection, Q_ARG(bool, true));
    }
    reading_.store(false);
}

void PrintConfigViewController::setResourceStatus(bool connecting) {
    mediaInfoProgress_->setVisible(connecting);
    mediaInfoBtn_->setEnabled(!connecting);
}

void PrintConfigViewController::changeAllMivoInfo(const QVariantList& mitMedia) {
    TaskDataManager& task = TaskDataManager::sharedDataManager();
    std::vector<uint16_t> ids;
    for (const QVariant& v : mitMedia) {
        ids.push_back(uint16_t(v.toUInt()));
    }
    // Stored because threadProc falls back on these ids when a later read gets no types from the
    // printer.
    task.setMitMediaArray(ids);
    if (mivo_) {
        mivo_->setModelAndList(QString::fromStdString(task.PrinterModel()), mediaListFolder_,
                               &mitMedia);
    }
    setMivoObject(mivo_);
}

// Looks up both ids before touching a popup, so a failed search leaves the selection as it was.
// With hrmpid values 3, 5 and 7, id 5 gives index 1, used directly as the popup index; arrays and
// popups must keep the same order. If both ids are missing, only the width message is shown.
void PrintConfigViewController::changeRollWidthAndMedia(int rollWidthHrmp, int mediaHrmp) {
    int roll = -1;
    for (int i = 0; i < rollWidthArray_.size() && roll < 0; ++i) {
        if (rollWidthArray_.at(i).toMap().value("hrmpid").toLongLong() == rollWidthHrmp) {
            roll = i;
        }
    }
    int media = -1;
    for (int i = 0; i < mediaTypeArray_.size() && media < 0; ++i) {
        if (mediaTypeArray_.at(i).toMap().value("hrmpid").toLongLong() == mediaHrmp) {
            media = i;
        }
    }
    if (roll < 0) {
        alertWithKey("WID610", app::kDialogCritical);
        return;
    }
    if (media < 0) {
        alertWithKey("WID368", app::kDialogCritical, loadMediaName_);
        return;
    }
    rollWidthPopup_->setCurrentIndex(roll);
    mediaTypePopup_->setCurrentIndex(media);
    selectRollWidth(true);
    selectMediaType();
}

void PrintConfigViewController::showErrFromTargetPrinter(bool noMedia) {
    app::ErrorMessageDialog::displayErrorMessage(
        app::localizedString(noMedia ? "WID353" : "WID352"), app::kDialogCritical);
}

} // namespace orv::wizard
