// Process coordination over a private session bus: real companion processes
// (the test poster) post to an AppsOperator playing the console; an impostor
// posts from a connection it left behind when it became the suite's wizard.
#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"
#include "qt_test_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::app;

namespace {

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "apps_operator_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

using orv::test::waitFor;

// One running test companion.
std::unique_ptr<QProcess> runPoster(const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral(NOTIFY_POSTER), args);
    EXPECT_TRUE(p->waitForStarted(5000));
    return p;
}

// The built suite's console bundle and its wizard's program.
std::string suiteConsole() {
    return qEnvironmentVariable("ORVANE_SUITE_DIR").toStdString() + "/Consolva.app";
}
QString suiteWizard() {
    return QString::fromStdString(suiteConsole() +
                                  "/Contents/Wizmora/Wizmora.app/Contents/MacOS/Wizmora");
}

// An impostor posting `what` ("finish" or "quit") from the connection it
// opened before it became the suite's wizard (without arguments, the wizard
// stays at its refusal alert); returns once the bus has passed it on.
std::unique_ptr<QProcess> runImpostor(const char* what) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(QStringLiteral(BUS_SPOOF), {QString::fromLatin1(what), suiteWizard()});
    EXPECT_TRUE(p->waitForStarted(5000));
    QByteArray out;
    EXPECT_TRUE(waitFor([&] {
        out += p->readAllStandardOutput();
        return out.contains("sent") || p->state() == QProcess::NotRunning;
    }));
    EXPECT_TRUE(out.contains("sent")) << p->readAllStandardError().toStdString();
    return p;
}

void end(QProcess& p) {
    p.kill();
    p.waitForFinished(5000);
}

// Lets a holding poster go on to its next commands and waits for its end.
void release(QProcess& p) {
    p.closeWriteChannel();
    EXPECT_TRUE(waitFor([&] { return p.state() == QProcess::NotRunning; }));
    EXPECT_EQ(0, p.exitCode());
}

class AppsOperatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus (run under the dbus fixture or dbus-run-session)";
        console = std::make_unique<AppsOperator>(AppContext{});
        console->addExpectedExecutable(QStringLiteral(NOTIFY_POSTER));
        QObject::connect(console.get(), &AppsOperator::changeMeasureResource,
                         [this] { events.push_back("measure"); });
        QObject::connect(console.get(), &AppsOperator::changeManagerResource,
                         [this](const QVariantMap& info) {
                             events.push_back(info.isEmpty() ? "manager" : "manager+info");
                             lastManagerInfo = info;
                         });
        QObject::connect(console.get(), &AppsOperator::changeHistory,
                         [this] { events.push_back("history"); });
    }

    std::unique_ptr<AppsOperator> console;
    std::vector<std::string> events;
    QVariantMap lastManagerInfo;
};

} // namespace

TEST_F(AppsOperatorTest, WizardStartThenFinish) {
    auto wizard = runPoster({"start", "0", "PRN1", "hold", "finish", "0", "PRN1"});
    ASSERT_TRUE(waitFor([&] { return console->appsDicts().size() == 1; }));
    EXPECT_EQ(1, console->ProcessCount(kProcessTypeWizard));
    EXPECT_EQ(0, console->ProcessCount(kProcessTypeCalibration));
    EXPECT_EQ(wizard->processId(), console->appsDicts()[0].value(AppsProcessId).toLongLong());
    release(*wizard);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"measure", "measure", "manager"}), events);
    EXPECT_TRUE(console->appsDicts().isEmpty());
}

TEST_F(AppsOperatorTest, RunnerFinishCarriesItsRecordOnlyWhenWholeSized) {
    auto runner = runPoster({"start", "1", "PRN2", "hold", "finish", "1", "PRN2", "388"});
    ASSERT_TRUE(waitFor([&] { return events.size() == 1; }));
    release(*runner);
    ASSERT_TRUE(waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"manager", "measure", "manager+info"}), events);
    EXPECT_EQ(388, lastManagerInfo.value(AppsProcessCalibInfo).toByteArray().size());
    EXPECT_EQ("PRN2", lastManagerInfo.value(AppsProcessPrinterId).toString());

    // A short record is not a record: the finish still counts, without it.
    events.clear();
    auto shortOne = runPoster({"finish", "1", "PRN2", "100", "hold"});
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
    EXPECT_EQ("manager+info", events[1]);
    EXPECT_FALSE(lastManagerInfo.contains(AppsProcessCalibInfo));
    release(*shortOne);
}

TEST_F(AppsOperatorTest, CountsCompanionsAndDropsGoneOnes) {
    auto first = runPoster({"start", "0", "PRN", "hold"});
    auto second = runPoster({"start", "0", "PRN", "hold", "finish", "0", "PRN"});
    auto runner = runPoster({"start", "1", "PRN", "hold"});
    ASSERT_TRUE(waitFor([&] { return console->appsDicts().size() == 3; }));
    release(*second);
    ASSERT_TRUE(waitFor([&] { return console->appsDicts().size() == 2; }));
    EXPECT_EQ(1, console->ProcessCount(kProcessTypeWizard));
    EXPECT_TRUE(console->isExistProcess("PRN", kProcessTypeWizard));
    EXPECT_FALSE(console->isExistProcess("OTHER", kProcessTypeWizard));

    // Killed companions post no finish; the next count drops them all.
    first->kill();
    runner->kill();
    ASSERT_TRUE(first->waitForFinished(5000));
    ASSERT_TRUE(runner->waitForFinished(5000));
    EXPECT_EQ(0, console->ProcessCount(kProcessTypeCalibration));
    EXPECT_TRUE(console->appsDicts().isEmpty());
    EXPECT_FALSE(console->isExistProcess("PRN", kProcessTypeWizard));
}

TEST_F(AppsOperatorTest, ForgedSendersAreIgnored) {
    // A companion naming another process (here: us) as the poster.
    auto forger = runPoster({"forge-start", "0", "FORGED", "hold"});
    // A process that is no companion executable, posting truthfully.
    ASSERT_TRUE(AppsOperator::postStarted(kProcessTypeWizard, "STRANGER"));
    ASSERT_TRUE(AppsOperator::postCreatedHistory("STRANGER"));
    // Then a genuine one; everything before it has been delivered by then.
    auto genuine = runPoster({"start", "0", "REAL", "history", "REAL", "hold"});
    ASSERT_TRUE(waitFor([&] { return events.size() == 2; }));
    ASSERT_EQ(1, console->appsDicts().size());
    EXPECT_EQ("REAL", console->appsDicts()[0].value(AppsProcessPrinterId).toString());
    EXPECT_EQ((std::vector<std::string>{"measure", "history"}), events);
    release(*forger);
    release(*genuine);
}

// Any program on the bus may send a signal of the notification's name; ones
// whose arguments are not a name and a dictionary are dropped unread (taking
// a dictionary of strings for one of variants crashed the listener).
TEST_F(AppsOperatorTest, MalformedNotificationsAreDropped) {
    const QString name = QString::fromStdString(kVendorPrefix) + ".SomeNotification";
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> strings{{"key", "value"}};
    const std::vector<QVariantList> malformed = {
        {name, QVariant::fromValue(strings)},                // a{ss}
        {name},                                              // s
        {42, QVariantMap{{"key", 1}}},                       // ia{sv}
        {name, QVariantMap{{"key", 1}}, QStringLiteral("")}, // sa{sv}s
        {QStringList{name}, QVariantMap{}},                  // asa{sv}
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QVariantList& args : malformed) {
        QDBusMessage m = QDBusMessage::createSignal(notificationPath(), notificationInterface(),
                                                    QStringLiteral("notification"));
        m.setArguments(args);
        ASSERT_TRUE(bus.send(m)) << m.signature().toStdString();
    }
    auto genuine = runPoster({"start", "0", "REAL", "hold"});
    ASSERT_TRUE(waitFor([&] { return !events.empty(); }));
    EXPECT_EQ((std::vector<std::string>{"measure"}), events);
    release(*genuine);
}

TEST_F(AppsOperatorTest, QuitOnlyFromTheSuite) {
    QuitRequestListener listener{AppContext{}};
    listener.addTrustedExecutable(QStringLiteral(NOTIFY_POSTER));
    int quits = 0;
    QObject::connect(&listener, &QuitRequestListener::quitRequested, [&] { ++quits; });
    ASSERT_TRUE(AppsOperator::quitApps());     // from this test program: not trusted
    auto poster = runPoster({"quit", "hold"}); // the console posts it and stays
    ASSERT_TRUE(waitFor([&] { return quits > 0; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(1, quits);
    release(*poster);
}

// The bus names the process that opened a connection as its sender for as
// long as the connection lives, whoever holds it by then: a process that
// connects, forks and runs the wizard in its own place leaves its child a
// connection put down to the wizard. Neither its finish record nor its quit
// request is believed; the genuine ones after it are.
TEST_F(AppsOperatorTest, ConnectionLeftBehindByTheSuitesProgramIsNotBelieved) {
    console = std::make_unique<AppsOperator>(AppContext{suiteConsole(), MainUIAppIdentifier});
    console->addExpectedExecutable(QStringLiteral(NOTIFY_POSTER));
    QObject::connect(console.get(), &AppsOperator::changeManagerResource,
                     [this](const QVariantMap& info) {
                         events.push_back(info.isEmpty() ? "manager" : "manager+info");
                         lastManagerInfo = info;
                     });
    QuitRequestListener runner{
        AppContext{suiteConsole() + "/Contents/Tamsel/Tamsel.app", ColCalibAppIdentifier}};
    runner.addTrustedExecutable(QStringLiteral(NOTIFY_POSTER));
    int quits = 0;
    QObject::connect(&runner, &QuitRequestListener::quitRequested, [&] { ++quits; });

    auto finishImpostor = runImpostor("finish");
    auto quitImpostor = runImpostor("quit");
    // Then genuine ones; everything before them has been delivered by then.
    auto genuine = runPoster({"finish", "1", "REAL", "388", "quit", "hold"});
    ASSERT_TRUE(waitFor([&] { return !events.empty() && quits > 0; }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ((std::vector<std::string>{"manager+info"}), events);
    EXPECT_EQ("REAL", lastManagerInfo.value(AppsProcessPrinterId).toString());
    EXPECT_EQ(1, quits);
    release(*genuine);
    end(*finishImpostor);
    end(*quitImpostor);
}

TEST_F(AppsOperatorTest, RunningProgramSeenByItsBusName) {
    const std::string id = kVendorPrefix + ".TestCompanion";
    EXPECT_FALSE(AppsOperator::isTargetAppRunning(id));
    auto poster = runPoster({"announce", QString::fromStdString(id), "hold"});
    ASSERT_TRUE(waitFor([&] { return AppsOperator::isTargetAppRunning(id); }));
    release(*poster);
    EXPECT_TRUE(waitFor([&] { return !AppsOperator::isTargetAppRunning(id); }));
}

TEST_F(AppsOperatorTest, OnlyTheFirstAnnouncerOwnsTheName) {
    const std::string id = kVendorPrefix + ".TestSingle";
    auto poster = runPoster({"announce", QString::fromStdString(id), "hold"});
    ASSERT_TRUE(waitFor([&] { return AppsOperator::isTargetAppRunning(id); }));
    EXPECT_FALSE(AppsOperator::announceRunning(AppContext{"", id})) << "queued behind the first";
    release(*poster);
    // Next in the queue, this process now owns it.
    ASSERT_TRUE(waitFor([&] { return AppsOperator::announceRunning(AppContext{"", id}); }));
    QDBusConnection::sessionBus().unregisterService(QString::fromStdString(id));
}

TEST(AppsOperatorPid, EndedChildIsNotRunningEvenBeforeReaped) {
    EXPECT_TRUE(AppsOperator::isExistTargetPID(getpid()));
    EXPECT_FALSE(AppsOperator::isExistTargetPID(0));
    EXPECT_FALSE(AppsOperator::isExistTargetPID(-1));
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_TRUE(waitFor([&] { return !AppsOperator::isExistTargetPID(child); }));
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_FALSE(AppsOperator::isExistTargetPID(child));
}
