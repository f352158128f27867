// A history task created by a companion reaches the console over the
// session bus: the view switcher's one companion list hears it from a
// trusted poster and the measurement view's lists are rebuilt without any
// user action; an untrusted poster changes nothing.
#include "console_ui_fixture.h"
#include "consolva_ui/cv_app_state.h"
#include "consolva_ui/cv_view_switcher.h"
#include "qt_test_wait.h"

#include <QDBusConnection>
#include <QProcess>

namespace orv::consolva::test {
namespace {

struct CountingView : MeasurementViewRole {
    QWidget* view() override { return nullptr; }
    void setTaskLists(const QList<QVariantMap>&, const QList<QVariantMap>&) override { ++lists; }
    void reloadDatas() override { ++reloads; }
    int lists = 0;
    int reloads = 0;
};

using orv::test::waitFor;

class HistoryBus : public ConsoleUiTest {};

TEST_F(HistoryBus, CreatedHistoryReloadsTheTaskLists) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "runs under the dbus fixture";
    auto registry = makeRegistry();
    SwitchViewMainController switcher(*registry);
    CountingView measurement;
    switcher.setViews(nullptr, &measurement);
    TaskManager::sharedManager().setPrinterId("PRN1");

    // An untrusted poster first, then a trusted one (the console launched
    // it): only the second counts. Both stay until released, so the bus
    // can still tell who they are; the bus keeps the order of their posts.
    auto post = [](QProcess& p) {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(NOTIFY_POSTER), {"history", "PRN1", "hold"});
        return p.waitForStarted(5000);
    };
    QProcess stranger;
    ASSERT_TRUE(post(stranger));
    QProcess companion;
    ASSERT_TRUE(post(companion));
    // Before any event is served: the post is read only after this.
    switcher.appsObject().addLaunchedProcess(companion.processId());
    ASSERT_TRUE(waitFor([&] { return measurement.reloads > 0; }));
    for (QProcess* p : {&stranger, &companion}) {
        p->closeWriteChannel();
        ASSERT_TRUE(waitFor([&] { return p->state() == QProcess::NotRunning; }));
        EXPECT_EQ(0, p->exitCode());
    }
    EXPECT_EQ(1, measurement.reloads);
    EXPECT_EQ(1, measurement.lists) << "the lists are rebuilt before the view reloads";
}

} // namespace
} // namespace orv::consolva::test
