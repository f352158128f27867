// The connecting panel of the console and the wizard: its modal run ends
// only when its owner stops it, it stays hidden under another modal window
// only when asked to, and a search under it can be given up while the
// search itself runs on to its end.
#include "ac_connect_panel.h"
#include "ac_exit_status.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using orv::app::PrinterConnectViewController;

namespace {

template <class T>
T* child(QWidget* w, const char* name) {
    auto* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Keeps a picture of `w` among the build's artefacts for a look.
void keepPicture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/appcommon";
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

struct CancelRecorder : orv::app::ProcCancelTarget {
    void setProcCancelFlag(bool cancel) override { flag = cancel; }
    bool flag = false;
};

} // namespace

// The two programs' panels behaved apart where the table says; each row is
// the answer both keep now.
TEST(ConnectPanel, ModalRunEndsOnlyByItsOwner) {
    orv::test::uiTestApplication();
    struct Case {
        const char* what;
        bool hiddenUnderOtherModal;
        bool otherModalUp;
        bool pressEscape; // during the run
        bool shown;
    } cases[] = {
        // Escape and the close box never end the run: the worker still
        // talks to the printer, and only its NO may take the panel down.
        {"alone, Escape pressed", false, false, true, true},
        {"alone, hidden-under-modal panel", true, false, true, true},
        // The console's panel comes up over whatever is modal ...
        {"over an alert", false, true, false, true},
        // ... the wizard's leaves the alert the user answers uncovered.
        {"under an alert", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrinterConnectViewController panel;
        panel.setHiddenUnderOtherModal(c.hiddenUnderOtherModal);
        panel.setCommonConnectingResouce(false);
        EXPECT_EQ("Printer", panel.windowTitle());
        EXPECT_EQ("Connecting to the printer...", child<QLabel>(&panel, "oConnectLabel")->text());
        EXPECT_FALSE(child<QPushButton>(&panel, "oCancelBtn")->isVisibleTo(&panel));
        EXPECT_FALSE(panel.isSpinning());

        bool shown = false, spinning = false, stillUp = false;
        // `then` runs once the run was told to stop, so what comes after
        // never depends on which of two timers the scheduler fires first.
        auto connectAndStop = [&](std::function<void()> then) {
            QTimer::singleShot(0, &panel, [&, then] {
                shown = panel.isVisible();
                if (shown && !c.pressEscape) {
                    keepPicture(&panel, "connecting_panel");
                }
                spinning = panel.isSpinning();
                if (c.pressEscape) {
                    QTest::keyClick(&panel, Qt::Key_Escape);
                    panel.close();
                }
                QTimer::singleShot(20, &panel, [&, then] {
                    stillUp = panel.isVisible();
                    panel.setStatusConnectingPrinter(false);
                    if (then) {
                        then();
                    }
                });
            });
            panel.setStatusConnectingPrinter(true);
        };
        if (c.otherModalUp) {
            QDialog alert;
            alert.setModal(true);
            QTimer::singleShot(0, &alert, [&] {
                // The panel's NO leaves the alert and its answer alone.
                connectAndStop([&] {
                    QTimer::singleShot(0, &alert, [&] {
                        EXPECT_TRUE(alert.isVisible());
                        alert.done(7);
                    });
                });
            });
            EXPECT_EQ(7, alert.exec());
        } else {
            connectAndStop(nullptr);
        }
        EXPECT_EQ(c.shown, shown);
        EXPECT_EQ(c.shown, stillUp);
        EXPECT_TRUE(spinning);
        EXPECT_FALSE(panel.isSpinning());
        EXPECT_FALSE(panel.isVisible());
        EXPECT_FALSE(panel.isRunningModal());
    }
}

TEST(ConnectPanel, CancelStopsTheDeviceWorkOrGivesUpTheSearch) {
    orv::test::uiTestApplication();
    PrinterConnectViewController panel;
    CancelRecorder procs;
    panel.setDVKThredProcs(&procs);
    panel.setCommonConnectingResouce(true);
    auto* cancel = child<QPushButton>(&panel, "oCancelBtn");
    QTimer::singleShot(0, &panel, [&] {
        EXPECT_TRUE(cancel->isVisible() && cancel->isEnabled());
        EXPECT_EQ("Cancel", cancel->text());
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_TRUE(procs.flag);
        EXPECT_FALSE(cancel->isEnabled()) << "pressed once";
        EXPECT_TRUE(panel.isVisible()) << "the worker takes it down at its next step";
        panel.setStatusConnectingPrinter(false);
    });
    panel.setStatusConnectingPrinter(true);

    // A search given up: the panel goes at once, the search runs on.
    procs.flag = false;
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> searchEnded{false};
    auto* owned = new PrinterConnectViewController;
    owned->seSearchPrinterDataResouce();
    QTimer::singleShot(0, owned, [&] {
        EXPECT_EQ("Searching for printers...", child<QLabel>(owned, "oConnectLabel")->text());
        EXPECT_TRUE(owned->isSpinning());
        QTest::mouseClick(child<QPushButton>(owned, "oCancelBtn"), Qt::LeftButton);
    });
    const bool ended = owned->searchPrinterProgress([&] {
        std::unique_lock g(m);
        cv.wait_for(g, std::chrono::seconds(20), [&] { return release; });
        searchEnded = true;
    });
    EXPECT_FALSE(ended);
    EXPECT_FALSE(owned->isVisible());
    EXPECT_FALSE(searchEnded.load());
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    delete owned; // waits for the search
    EXPECT_TRUE(searchEnded.load());

    // A search that answers: the panel goes when it ends.
    PrinterConnectViewController searching;
    searching.seSearchPrinterDataResouce();
    EXPECT_TRUE(searching.searchPrinterProgress([] {}));
    EXPECT_FALSE(searching.isVisible());
    EXPECT_FALSE(procs.flag);
}

// The application's quit (a SIGTERM, the session's end) ends every loop: the
// panel's modal run ends with it instead of starting over, so the program
// gets to its end while a worker still reads the printer.
TEST(ConnectPanel, TheApplicationsQuitEndsTheModalRun) {
    orv::test::uiTestApplication();
    PrinterConnectViewController panel;
    panel.setCommonConnectingResouce(false);
    std::atomic<bool> returned{false};
    // A panel that keeps its loop up past the quit never lets this test
    // return: end the process with the reason instead of hanging.
    std::thread watchdog([&] {
        for (int i = 0; i < 1000 && !returned; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!returned) {
            std::fprintf(stderr, "the panel's modal run outlived the application's quit\n");
            std::abort();
        }
    });
    bool wasUp = false;
    QTimer::singleShot(0, &panel, [&] {
        QTimer::singleShot(0, &panel, [&] {
            wasUp = panel.isRunningModal() && panel.isVisible();
            orv::app::exitApplication(3);
        });
        panel.setStatusConnectingPrinter(true);
    });
    EXPECT_EQ(3, orv::app::runEventLoop());
    returned = true;
    watchdog.join();
    EXPECT_TRUE(wasUp);
    EXPECT_FALSE(panel.isRunningModal());
    panel.setStatusConnectingPrinter(false);
    EXPECT_FALSE(panel.isVisible());
}
