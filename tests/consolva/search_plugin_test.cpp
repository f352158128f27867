// The registry's search through the real printer controller plug-in of this
// build: simulated printers at typed addresses of this test's own loopback
// network are found, decoded by the one strict decoder and registered.
#include "ac_bdl_loader.h"
#include "registry_fixture.h"
#include "searchable_printer.h"

#include <cstdlib>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// Runs the registry against the real plug-in, which is loaded once for the whole suite; queues,
// clock, id seed and alerts stay scripted by the base fixture.
class PlugInSearch : public RegistryTest {
protected:
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }
    void SetUp() override {
        RegistryTest::SetUp();
        // A failed load is reported here, before each test, and a fatal failure in SetUp keeps the
        // test body from running.
        ASSERT_TRUE(loaded_) << "the printer controller plug-in binds all its exports";
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
    }
    // The running console's search; the rest scripted.
    RegistryServices pluginServices() {
        RegistryServices s = services();
        // With no scripted callbacks the registry searches through the loaded plug-in.
        s.search = nullptr;
        s.canUSBSearch = nullptr;
        return s;
    }
    static inline bool loaded_ = false;
};

TEST_F(PlugInSearch, TypedAddressesFindTheSimulatedPrinters) {
    auto withUnit =
        orv::test::startSearchPrinter(11, "Orvane Lmx T7200", "SN-0011", orv::test::kUnitPresent);
    auto withoutUnit =
        orv::test::startSearchPrinter(12, "Orvane Lmx S5400", "SN-0012", orv::test::kNoUnit);
    // This printer answers too, but its model is not in the fixture's definition lists, so the
    // search must leave it out.
    auto unsupported =
        orv::test::startSearchPrinter(13, "Orvane Lmx Z1", "SN-0013", orv::test::kUnitPresent);
    // One registry serves all the cases, so the printers registered in the loop add up.
    QVCAPrinterManager reg(pluginServices());

    // A null model means that nothing may be found at that host.
    struct Case {
        int host;
        const char* model;
        const char* serial;
        bool unit;
    } cases[] = {
        {11, "Orvane Lmx T7200", "SN-0011", true},
        {12, "Orvane Lmx S5400", "SN-0012", false},
        {13, nullptr, nullptr, false},
        {14, nullptr, nullptr, false}, // nobody there
    };
    for (const auto& c : cases) {
        const QString address = QString::fromStdString(orv::test::loopbackAddress(c.host));
        reg.setSearchRange(kSearchKindIPv4);
        reg.setSearchAddress(address);
        const QList<QVariantMap> found = reg.executeSearchPrinters();
        // The search must give the device gate back, also when it found nothing.
        EXPECT_FALSE(reg.DVKUsing());
        if (!c.model) {
            EXPECT_TRUE(found.isEmpty()) << c.host;
            continue;
        }
        // Fatal, because found[0] is read next.
        ASSERT_EQ(found.size(), 1) << c.host;
        EXPECT_EQ(found[0].value(kPM_ConnectionAddressKey).toString(), address);
        EXPECT_EQ(found[0].value(kPM_ConnectionTypeKey).toString(), "IPv4");
        EXPECT_EQ(found[0].value(kPM_ModelNameKey).toString(), c.model);
        EXPECT_EQ(found[0].value(kPM_SerialNumberKey).toString(), c.serial);
        EXPECT_EQ(found[0].value(kPM_UnitAvailableKey), QVariant(c.unit)) << c.host;

        // Chosen in the add panel: registered and written.
        reg.setChangePrinterList(&found);
        // The list was passed by pointer and `found` lasts only for this pass of the loop, so the
        // selection is registered before the pass ends.
        reg.appendSelectPrinter(false);
    }
    // Hosts 11 and 12 were registered; 13 and 14 added nothing and, as the next check shows,
    // raised no alert.
    EXPECT_EQ(reg.count(), 2);
    EXPECT_TRUE(alerts().empty());
    for (const auto& e : reg.snapshot()) {
        EXPECT_EQ(e.value(kPM_PrinterListStateKey).toInt(), kListStateNotConnected);
        EXPECT_TRUE(e.value(kPM_DisplayUINameKey).toString().startsWith("WID774 Orvane Lmx"));
    }
}

} // namespace
