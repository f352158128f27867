// The intro page's steps and help, and the connecting panel's modal run: a
// worker's YES shows it until the worker's NO; with an alert already up the
// panel stays hidden and its NO leaves the alert and its answer alone.
#include "scripted_interaction.h"
#include "wizmora_ui/wz_small_panels.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <atomic>

#include <thread>

using namespace orv::wizard;

TEST(WizardIntroPage, FiveStepsAndItsHelpPage) {
    orv::test::uiTestApplication({"WID174", "WID175", "WID176", "WID177", "WID178", "WID179",
                                  "WID180", "WID186", "WID187", "WID183", "WID192", "WID193",
                                  "WID606", "WID195", "WID196"});
    OrderInfoMeasureViewController intro;
    for (int step = 1; step <= OrderInfoMeasureViewController::kSteps; ++step) {
        SCOPED_TRACE(step);
        const auto* keys = OrderInfoMeasureViewController::stepKeys(step);
        ASSERT_TRUE(keys);
        const QString n = QString::number(step);
        for (auto [outlet, key] :
             {std::pair{"oStep" + n + "Label", keys->label},
              std::pair{"oStep" + n + "NameLabel", keys->name},
              std::pair{"oStep" + n + "ExplanationLabel", keys->explanation}}) {
            auto* label = intro.view()->findChild<QLabel*>(outlet);
            ASSERT_TRUE(label) << outlet.toStdString();
            EXPECT_EQ(key, label->text());
        }
    }
    EXPECT_EQ(nullptr, OrderInfoMeasureViewController::stepKeys(6));

    orv::test::ScriptedInteraction ui;
    intro.helpAction();
    const auto help = ui.shown(orv::test::Shown::Kind::Help);
    ASSERT_EQ(1u, help.size());
    EXPECT_EQ("about/abt000098050.html", help[0].text);
    EXPECT_EQ("", help[0].anchor);

    // The content box may go before the page: the view is deleted once.
    auto early = std::make_unique<OrderInfoMeasureViewController>();
    {
        QStackedWidget box;
        box.addWidget(early->view());
    }
    EXPECT_EQ(nullptr, early->view());
}

TEST(WizardConnectingPanel, ShownOnlyWhenNothingElseIsModal) {
    orv::test::uiTestApplication({"WID062"});
    for (bool alertUp : {false, true}) {
        SCOPED_TRACE(alertUp ? "an alert is up" : "nothing else is modal");
        auto panel = makeConnectingPanel();
        PrinterConnectViewController& connecting = *panel;
        EXPECT_EQ("WID062", connecting.findChild<QLabel*>("oConnectLabel")->text());
        bool shownWhileConnecting = false;
        bool spinning = false;
        std::atomic<bool> done{false};
        // The worker reads the printer while the main thread serves whatever
        // modal loop is up; its NO waits until the panel is down.
        std::thread worker([&] {
            connecting.setStatusFromWorker(true);
            QMetaObject::invokeMethod(
                &connecting,
                [&] {
                    shownWhileConnecting = connecting.isVisible();
                    spinning = connecting.isSpinning();
                },
                Qt::BlockingQueuedConnection);
            connecting.setStatusFromWorker(false);
            done = true;
        });
        if (alertUp) {
            QDialog alert;
            alert.setModal(true);
            bool alertStillUp = false;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, &alert, [&] {
                if (done) {
                    watch.stop();
                    alertStillUp = alert.isVisible();
                    alert.done(7);
                }
            });
            watch.start(1);
            EXPECT_EQ(7, alert.exec()) << "the alert keeps its own answer";
            EXPECT_TRUE(alertStillUp) << "the panel's NO left the alert alone";
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        }
        worker.join();
        EXPECT_EQ(!alertUp, shownWhileConnecting);
        EXPECT_TRUE(spinning);
        EXPECT_FALSE(connecting.isSpinning());
        EXPECT_FALSE(connecting.isVisible());
    }
}
