// The registry's search through the real printer controller plug-in of this
// build: simulated printers at typed addresses of this test's own loopback
// network are found, decoded by the one strict decoder and registered.
#include "ac_bdl_loader.h"
#include "registry_fixture.h"
#include "simPrinter.h"

#include <cstdlib>

using namespace orv;
using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

using Bytes = std::vector<uint8_t>;

// `prefix` followed by `s` as a Pascal string.
Bytes pascal(const std::string& s, Bytes prefix = {}) {
    prefix.push_back(uint8_t(s.size()));
    for (char ch : s) {
        prefix.push_back(uint8_t(ch));
    }
    return prefix;
}

// A printer at loopback host `host` that reports `model` and `serial` and a
// measurement unit in `unitState` (0 present, 2 none).
std::unique_ptr<printersim::SimPrinter> startPrinter(int host, const std::string& model,
                                                     const std::string& serial, uint8_t unitState) {
    printersim::PrinterConfig c;
    c.address = orv::test::loopbackAddress(host);
    c.model.attributes[101][1056] = pascal(model, {0, 3});
    c.model.attributes[101][1071] = pascal(serial);
    // The component list: one measurement unit (kind 11) named "SPM".
    Bytes units = pascal("SPM", {0, 1, 11, 0, 0});
    units.resize(2 + 20 + 3, 0);
    units[2 + 10 + 3] = unitState;
    c.model.attributes[101][1016] = units;
    auto sim = std::make_unique<printersim::SimPrinter>(c);
    std::string error;
    EXPECT_TRUE(sim->start(&error)) << error;
    return sim;
}

class PlugInSearch : public RegistryTest {
protected:
    static void SetUpTestSuite() {
        loaded_ = BDLWRAP_initProcAddressFromBunlde(ORVANE_TEST_PONTREL);
    }
    static void TearDownTestSuite() { BDLWRAP_disposeProcAddressFromBunlde(); }
    void SetUp() override {
        RegistryTest::SetUp();
        ASSERT_TRUE(loaded_) << "the printer controller plug-in binds all its exports";
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("dvk").c_str(), 1);
    }
    // The running console's search; the rest scripted.
    RegistryServices pluginServices() {
        RegistryServices s = services();
        s.search = nullptr;
        s.canUSBSearch = nullptr;
        return s;
    }
    static inline bool loaded_ = false;
};

TEST_F(PlugInSearch, TypedAddressesFindTheSimulatedPrinters) {
    auto withUnit = startPrinter(11, "Orvane Lmx T7200", "SN-0011", 0);
    auto withoutUnit = startPrinter(12, "Orvane Lmx S5400", "SN-0012", 2);
    auto unsupported = startPrinter(13, "Orvane Lmx Z1", "SN-0013", 0);
    QVCAPrinterManager reg(pluginServices());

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
        EXPECT_FALSE(reg.DVKUsing());
        if (!c.model) {
            EXPECT_TRUE(found.isEmpty()) << c.host;
            continue;
        }
        ASSERT_EQ(found.size(), 1) << c.host;
        EXPECT_EQ(found[0].value(kPM_ConnectionAddressKey).toString(), address);
        EXPECT_EQ(found[0].value(kPM_ConnectionTypeKey).toString(), "IPv4");
        EXPECT_EQ(found[0].value(kPM_ModelNameKey).toString(), c.model);
        EXPECT_EQ(found[0].value(kPM_SerialNumberKey).toString(), c.serial);
        EXPECT_EQ(found[0].value(kPM_UnitAvailableKey), QVariant(c.unit)) << c.host;

        // Chosen in the add panel: registered and written.
        reg.setChangePrinterList(&found);
        reg.appendSelectPrinter(false);
    }
    EXPECT_EQ(reg.count(), 2);
    EXPECT_TRUE(alerts().empty());
    for (const auto& e : reg.snapshot()) {
        EXPECT_EQ(e.value(kPM_PrinterListStateKey).toInt(), kListStateNotConnected);
        EXPECT_TRUE(e.value(kPM_DisplayUINameKey).toString().startsWith("WID774 Orvane Lmx"));
    }
}

} // namespace
