// Alerts by text key with their "%@" filled, the common alert's types by
// name, and work a worker hands to the main thread.

#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "ac_main_thread.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>

using namespace orv::app;
using orv::test::ScriptedInteraction;
using orv::test::Shown;

namespace {

QApplication& englishApp() {
    QApplication& app = orv::test::uiTestApplication({});
    installStringTable({}); // the shipped English texts
    return app;
}

// The three former helpers filled different placeholders: the wizard's only
// "%@", the runner's "%@" or else "%1", the console's "%@", "%d" or "%1".
// One rule now fills the first kind a text holds, so no text shows a bare
// placeholder; without an argument the text stays as it is.
TEST(KeyedText, FillsThePlaceholderTheTextHolds) {
    englishApp();
    const struct {
        const char* key;
        QString argument;
        const char* shown;
    } cases[] = {
        {"WID310", "Weekly", "A favourite named \"Weekly\" exists. Replace it?"},
        {"WID467", "30", "This model already has 30 favourites; delete one first."},
        {"WID420", "4", "No more than 4 measurement wizards can run at a time."},
        {"WID290", "90", "90 seconds"},
        {"WID004", "ignored", "OK"},
        {"WID310", QString(), "A favourite named \"%@\" exists. Replace it?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.shown), keyedText(c.key, c.argument)) << c.key;
    }
}

TEST(KeyedText, AlertShowsTheFilledTextWithItsTypeAndAnswers) {
    englishApp();
    ScriptedInteraction ui;
    ui.answerAlerts({kAlertFirstButtonReturn});
    EXPECT_EQ(kAlertFirstButtonReturn, alertWithKey("WID310", kDialogQuestion, "Weekly"));
    const auto alerts = ui.shown(Shown::Kind::Alert);
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ("A favourite named \"Weekly\" exists. Replace it?", alerts[0].text);
    EXPECT_EQ(QStringList({"Yes", "No"}), alerts[0].buttons);
}

// From a worker the work runs in the main thread and the worker goes on only
// after it; without waiting it runs once the main thread takes its events.
// In the main thread it runs at once.
TEST(MainThread, WorkerHandsWorkToTheMainThread) {
    QApplication& app = englishApp();
    QObject window;
    QThread* ranIn = nullptr;
    bool ranBeforeReturn = false;
    runInThreadOf(&window, [&] { ranIn = QThread::currentThread(); });
    EXPECT_EQ(app.thread(), ranIn) << "at once in its own thread";

    ranIn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        runInThreadOf(&window, [&] { ranIn = QThread::currentThread(); });
        ranBeforeReturn = ranIn != nullptr;
    }));
    worker->start();
    while (!worker->isFinished()) {
        app.processEvents();
    }
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(app.thread(), ranIn);

    bool ran = false;
    std::unique_ptr<QThread> poster(QThread::create([&] {
        runInThreadOf(
            nullptr, [&] { ran = true; }, false);
    }));
    poster->start();
    poster->wait(); // the main thread takes no events meanwhile
    EXPECT_FALSE(ran);
    app.processEvents();
    EXPECT_TRUE(ran);
}

} // namespace
