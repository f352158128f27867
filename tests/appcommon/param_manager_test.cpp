/*
 * Checks the order in which ExternalParamManager looks for a value: the user defaults first, then
 * the plist lists in the wizard bundle, then a built-in default. A test builds an empty bundle
 * tree with makeSuite, may add a one-entry list through writeSetting or writePrinterValue, and
 * then reads the getters of a manager made for one of the programs. Each tree is new, but the user
 * defaults domains outlive both managers and trees, so tests that depend on stored values call
 * clearDomains first. Later tests cover sharing between programs, writes by two processes at once,
 * and the effect of the locale.
 */
#include "ac_identifiers.h"
#include "ac_param_manager.h"
#include "defaults/df_defaults.h"
#include "plist/pl_codec.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::app;
namespace fs = std::filesystem;

namespace {

using M = ExternalParamManager;

// A console bundle with the wizard and the runner inside, laid out as installed.
struct Suite {
    std::string console;
    std::string wizard;
    std::string runner;
    // The three contexts differ in bundle path and identifier, which is how a test plays the part
    // of another program without starting it.
    AppContext consoleApp() const { return {console, MainUIAppIdentifier}; }
    AppContext wizardApp() const { return {wizard, ColorVerifyIdentifier}; }
    AppContext runnerApp() const { return {runner, ColCalibAppIdentifier}; }
    // Both lists go into this folder whichever program is reading, because the console and the
    // runner look inside the wizard as well.
    std::string wizardResources() const { return wizard + "/Contents/Resources"; }
};

// The wizard and the runner both sit below the console's Contents, so the console's path can be
// worked out from either of them.
Suite makeSuite() {
    Suite s;
    s.console = test::makeTempDir("suite") + "/Consolva.app";
    s.wizard = s.console + "/Contents/Wizmora/Wizmora.app";
    s.runner = s.console + "/Contents/Tamsel/Tamsel.app";
    // Missing parents are created too, so this also makes the console bundle. No list is written
    // here, and a fresh suite therefore yields built-in defaults.
    fs::create_directories(s.wizardResources());
    fs::create_directories(s.runner + "/Contents/Resources");
    return s;
}

// ASSERT_TRUE needs a function returning void. When it fails it leaves only this helper, and the
// calling test carries on after recording the failure.
void writeList(const std::string& path, const pl::Dictionary& root) {
    ASSERT_TRUE(pl::writeFile(path, root, pl::Format::Xml));
}

// A common list with one "Settings" entry.
void writeSetting(const Suite& s, const std::string& section, const std::string& key,
                  const std::string& value) {
    // The root is built from nothing, so the written list holds this single entry and all other
    // settings fall back to their defaults.
    auto root = pl::make<pl::Dictionary>();
    auto sec = pl::make<pl::Dictionary>();
    sec->set(key, pl::str(value));
    root->set(section, sec);
    writeList(s.wizardResources() + "/dqraqvca.plist", *root);
}

// A printer list with one model entry holding `key` = `value`.
void writePrinterValue(const Suite& s, const std::string& model, const std::string& key,
                       const std::string& value) {
    // The nesting is PRINTERS, then the model name, then the key. The model name is itself a
    // dictionary key, which is what QVCATargetPrinters lists.
    auto root = pl::make<pl::Dictionary>();
    auto printers = pl::make<pl::Dictionary>();
    auto entry = pl::make<pl::Dictionary>();
    entry->set(key, pl::str(value));
    printers->set(model, entry);
    root->set("PRINTERS", printers);
    writeList(s.wizardResources() + "/dqraqvcp.plist", *root);
}

// Values stored by an earlier test would win over lists and defaults, so a test that expects
// either must call this before its first read.
void clearDomains() {
    defaults::removeDomain(QVCACommonIdentifier);
    defaults::removeDomain(ColorVerifyIdentifier);
    defaults::removeDomain(MainUIAppIdentifier);
}

// Booleans, counts and sizes are all widened to int64_t so that a single table can hold getters of
// different return types.
struct IntCase {
    const char* name;
    std::function<int64_t(const M&)> get;
    int64_t expected;
};

} // namespace

// Every getter against its built-in default, the per-model ones for the
// printer key `k`; `models` printer keys are listed.
void expectBuiltInDefaults(const Suite& s, const std::string& k = "SC-P9500", int64_t models = 0) {
    // The getters that take a flag are called with false below, which lets a stored user value
    // win. The caller must therefore have cleared the domains.
    M m(s.wizardApp());
    // The inch and mm limits describe the same lengths in units a factor of 2.54 apart: 6000 *
    // 2.54 = 15240, 2400 * 2.54 = 6096 and 800 * 2.54 = 2032. Changing one of a pair means
    // changing the other. Strings and pointers are reduced to a length or a presence flag, so 0
    // there means empty or null.
    const IntCase cases[] = {
        {"labelWidth", [](const M& m) { return m.labelWidth(); }, 2400},
        {"labelFontSize", [](const M& m) { return m.labelFontSize(); }, 800},
        {"labelLineWidth", [](const M& m) { return m.labelLineWidth(); }, 74},
        {"labelSectionHeight", [](const M& m) { return m.labelSectionHeight(); }, 1600},
        {"labelSectionWidth", [](const M& m) { return m.labelSectionWidth(); }, 350},
        {"supportChartCountMax", [](const M& m) { return m.supportChartCountMax(); }, 10000},
        {"custumMediaMaxHeight_inch", [](const M& m) { return m.custumMediaMaxHeight_inch(); },
         6000},
        {"custumMediaMaxHeight_mm", [](const M& m) { return m.custumMediaMaxHeight_mm(); }, 15240},
        {"custumMediaMinHeight_inch", [](const M& m) { return m.custumMediaMinHeight_inch(); },
         800},
        {"custumMediaMinHeight_mm", [](const M& m) { return m.custumMediaMinHeight_mm(); }, 2032},
        {"custumMediaMaxWidht_inch", [](const M& m) { return m.custumMediaMaxWidht_inch(); }, 2400},
        {"custumMediaMaxWidht_mm", [](const M& m) { return m.custumMediaMaxWidht_mm(); }, 6096},
        {"custumMediaMinWidht_inch", [](const M& m) { return m.custumMediaMinWidht_inch(); }, 800},
        {"custumMediaMinWidht_mm", [](const M& m) { return m.custumMediaMinWidht_mm(); }, 2032},
        {"deltaEThresoldMin", [](const M& m) { return m.deltaEThresoldMin(); }, 50},
        {"deltaEThresoldMax", [](const M& m) { return m.deltaEThresoldMax(); }, 500},
        {"dryingFunMaxTimeMax", [](const M& m) { return m.dryingFunMaxTimeMax(); }, 120},
        {"dryingFunMaxTimeMin", [](const M& m) { return m.dryingFunMaxTimeMin(); }, 0},
        {"jobSendRetryCount", [](const M& m) { return m.jobSendRetryCount(); }, 100},
        {"jobSendOneTimeSize", [](const M& m) { return m.jobSendOneTimeSize(); }, 65535},
        {"jobSendSleepTime", [](const M& m) { return m.jobSendSleepTime(); }, 20000},
        {"taskFavoriteMaxPerModel", [](const M& m) { return m.taskFavoriteMaxPerModel(); }, 30},
        {"taskHistoryMaxPerPrinter", [](const M& m) { return m.taskHistoryMaxPerPrinter(); }, 100},
        {"taskProcessMaxLaunch", [](const M& m) { return m.taskProcessMaxLaunch(); }, 20},
        {"taskWizardMaxLaunch", [](const M& m) { return m.taskWizardMaxLaunch(); }, 2},
        {"pingTimeOutForIPv4", [](const M& m) { return m.pingTimeOutForIPv4(); }, 10},
        {"pingTimeOutForIPv6", [](const M& m) { return m.pingTimeOutForIPv6(); }, 5},
        {"bonjourResolveTimeOut", [](const M& m) { return m.bonjourResolveTimeOut(); }, 5},
        {"calibrationCompletionTimeOut",
         [](const M& m) { return m.calibrationCompletionTimeOut(); }, 90},
        {"managementPrinterMax", [](const M& m) { return m.managementPrinterMax(); }, 20},
        {"printerGroupIndex", [](const M& m) { return m.printerGroupIndexFromPrinterName("X"); },
         0},
        {"targetPrinters", [](const M& m) { return int64_t(m.QVCATargetPrinters().size()); },
         models},
        {"custumSizeHeight", [](const M& m) { return m.custumSizeHeight(false); }, 2970},
        {"custumSizeWidth", [](const M& m) { return m.custumSizeWidth(false); }, 2100},
        {"isAutoCloseForTlqCheck", [](const M& m) { return m.isAutoCloseForTlqCheck(); }, 0},
        {"isAutoCloseForTlqCalibration",
         [](const M& m) { return m.isAutoCloseForTlqCalibration(); }, 0},
        {"notifyCalibration", [](const M& m) { return m.isCompleateNotifyForCalibration(false); },
         0},
        {"notifyColorCheck", [](const M& m) { return m.isCompleateNotifyForColorCheck(false); }, 0},
        {"notifyMeasure", [](const M& m) { return m.isCompleateNotifyForMeasure(false); }, 0},
        {"notifyVerify", [](const M& m) { return m.isCompleateNotifyForVerify(false); }, 0},
        {"dryingFunMaxTime", [](const M& m) { return m.dryingFunMaxTime(false); }, 20},
        {"isDisplayWizardTopView", [](const M& m) { return m.isDisplayWizardTopView(); }, 1},
        {"synchronizeWithSystemPrinter",
         [](const M& m) { return m.synchronizeWithSystemPrinter(); }, 1},
        {"splitViewLayout", [](const M& m) { return int64_t(bool(m.splitViewLayout())); }, 0},
        {"lastSelectedPrinterName",
         [](const M& m) { return int64_t(m.lastSelectedPrinterName().size()); }, 0},
        {"blockNomalValue", [k](const M& m) { return m.blockNomalValue(k); }, 6},
        {"blockLargeValue", [k](const M& m) { return m.blockLargeValue(k); }, 2},
        {"nestJobMaxHeight", [k](const M& m) { return m.nestJobMaxHeight(k); }, 18661},
        {"chartMaxHeight", [k](const M& m) { return m.chartMaxHeight(k); }, 3600},
        {"chartMargin", [k](const M& m) { return m.chartMargin(k); }, 60},
        {"chartBackPositionLargeMargin",
         [k](const M& m) { return m.chartBackPositionLargeMargin(k); }, 1030},
        {"chartBackPositionLargeMiliMargin",
         [k](const M& m) { return m.chartBackPositionLargeMiliMargin(k); }, 870},
        {"chartFrontAndBackNormalMargin",
         [k](const M& m) { return m.chartFrontAndBackNormalMargin(k); }, 355},
        {"chartFrontAndBackNormalMiliMargin",
         [k](const M& m) { return m.chartFrontAndBackNormalMiliMargin(k); }, 301},
        {"chartBackMarginThresoldValue",
         [k](const M& m) { return m.chartBackMarginThresoldValue(k); }, 5500},
        {"chartTopMarginNormal", [k](const M& m) { return m.chartTopMarginNormal(k); }, 1182},
        {"chartTopMarginLarge", [k](const M& m) { return m.chartTopMarginLarge(k); }, 2008},
        {"PrinterModelID", [k](const M& m) { return m.PrinterModelID(k); }, 123},
        {"PrinterGroupID", [k](const M& m) { return m.PrinterGroupID(k); }, 0},
        {"dryingDefaultDuty", [k](const M& m) { return m.dryingDefaultDuty(k); }, 1},
        {"dryingDefaultMethod", [k](const M& m) { return m.dryingDefaultMethod(k); }, 1},
        {"dryingDefaultPosition", [k](const M& m) { return m.dryingDefaultPosition(k); }, 0},
        {"dryingDefaultSize", [k](const M& m) { return m.dryingDefaultSize(k); }, 0},
        {"dryingDefaultTime", [k](const M& m) { return m.dryingDefaultTime(k); }, 75},
        {"dryingVentilationMax", [k](const M& m) { return m.dryingVentilationMax(k); }, 3600},
        {"dryingVentilationMin", [k](const M& m) { return m.dryingVentilationMin(k); }, 0},
        {"dryingNaturalMaxHour", [k](const M& m) { return m.dryingNaturalMaxHour(k); }, 24},
        {"dryinggNaturalMinMinute", [k](const M& m) { return m.dryinggNaturalMinMinute(k); }, 0},
        {"colorCheckNormal", [k](const M& m) { return m.colorCheckNormalSupportRollWidth(k); }, 0},
        {"colorCheckSafty", [k](const M& m) { return m.colorCheckSaftySupportRollWidth(k); }, 0},
        {"spCalibNormal", [k](const M& m) { return m.spectoroCalibNormalSupportRollWidth(k); }, 0},
        {"spCalibSafty", [k](const M& m) { return m.spectoroCalibSaftySupportRollWidth(k); }, 0},
        {"msCalibRoll", [k](const M& m) { return m.msCalibSupportRollWidth(k); }, 0},
        {"msCalibManualWidth", [k](const M& m) { return m.msCalibSupportManualWidth(k); }, 0},
        {"msCalibManualHeight", [k](const M& m) { return m.msCalibSupportManualHeight(k); }, 0},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every wrong getter by its name.
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.get(m)) << c.name;
    }
    // The manager was made for the wizard, yet the sound path lies in the console bundle. The
    // comparison is on text alone, as makeSuite creates no such file.
    EXPECT_EQ(s.console + "/Contents/Resources/Lmx_Completed.wav", m.wavFilePathForMeasure(false));
}

TEST(ExternalParamManager, EveryGetterDefaultsWithoutLists) {
    clearDomains();
    // With no lists present the default arguments apply: an arbitrary printer key and zero listed
    // models.
    expectBuiltInDefaults(makeSuite());
}

// The lists we ship restate the built-in defaults; a typo in them would
// silently change a value.
TEST(ExternalParamManager, ShippedListsMatchTheBuiltInDefaults) {
    clearDomains();
    Suite s = makeSuite();
    for (const char* name : {"dqraqvca.plist", "dqraqvcp.plist"}) {
        // The lists are taken from the source tree and not from an installed copy, so an edit to
        // them is tested at once.
        fs::copy_file(test::sourceDir() + "/commonlib/appcommon/resources/" + name,
                      s.wizardResources() + "/" + name);
    }
    M m(s.wizardApp());
    // These three checks prove that the lists were really loaded. Without them a missing or
    // unreadable list would go unnoticed, since the getters would fall back to the very defaults
    // compared below.
    ASSERT_NE(nullptr, m.getDictionaryWithType(M::kSettings, {}));
    ASSERT_NE(nullptr, m.getDictionaryWithType(M::kLabel, {}));
    ASSERT_NE(nullptr, m.printerParamDict());
    // The shipped models are listed, each with its own printer group.
    const std::vector<std::string> models = {"Lmx P9600", "Lmx S5400", "Lmx T7200"};
    auto listed = m.QVCATargetPrinters();
    // The order of the returned names is not part of the check, so they are sorted to match the
    // expected vector, which is written in sorted order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(models, listed);
    // Groups are found by the long name. The short name "Lmx T7200" gives 0 just like an unknown
    // printer, so a partial match is not enough.
    const struct {
        const char* longName;
        int32_t group;
    } groups[] = {{"Orvane Lmx T7200", 1},
                  {"Orvane Lmx S5400", 2},
                  {"Orvane Lmx P9600", 3},
                  {"Lmx T7200", 0},
                  {"Orvane Model A", 0}};
    for (const auto& g : groups) {
        EXPECT_EQ(g.group, m.printerGroupIndexFromPrinterName(g.longName)) << g.longName;
    }
    for (const std::string& model : models) {
        // The helper's failure messages name only the getter, so the trace adds which model was
        // being checked.
        SCOPED_TRACE(model);
        // The model count replaces the helper's default of 0, because the targetPrinters row now
        // has to see all three shipped models.
        expectBuiltInDefaults(s, model, int64_t(models.size()));
    }
}

// One list value against the getter that reads it: malformed or out-of-range
// text gives the built-in default.
TEST(ExternalParamManager, ListValueForms) {
    // The getters read here include some with a user value, such as the autoclose one, so stored
    // values have to be gone before the list text can show.
    clearDomains();
    struct Case {
        const char* section;
        const char* key;
        const char* text;
        std::function<int64_t(const M&)> get;
        int64_t expected;
    };
    // The whole text must be a decimal number that fits 32 bits. A sign is accepted, while blanks,
    // trailing letters, hex and 2147483648, one above the largest int32_t, give 10000. Negative
    // numbers pass, as "-3" shows.
    auto chartMax = [](const M& m) { return m.supportChartCountMax(); };
    // The list value is multiplied by 1000, so "5" gives 5000. The product must still fit 32 bits:
    // 2147483 becomes 2147483000, but 2147484 would exceed 2147483647 and gives the default 20000.
    // Negative values do too.
    auto sleep = [](const M& m) { return m.jobSendSleepTime(); };
    // The upper bound is 65534. Both 65535 and -1 fall back to 100.
    auto retry = [](const M& m) { return m.jobSendRetryCount(); };
    // This text is read as hex with or without the prefix, so "1000" means 4096. Zero, a negative
    // number and a bare "0x" give the default 0xFFFF.
    auto size = [](const M& m) { return m.jobSendOneTimeSize(); };
    // Only "1" switches this on in these rows; another number or a word gives the default of 0.
    auto autoClose = [](const M& m) { return m.isAutoCloseForTlqCheck(); };
    // Each accepted text yields something other than its getter's default, so a silent fallback
    // cannot pass for a parsed value. Keep that true when adding rows.
    const Case cases[] = {
        {"Settings", "chart.max", "12", chartMax, 12},
        {"Settings", "chart.max", "+12", chartMax, 12},
        {"Settings", "chart.max", "-3", chartMax, -3},
        {"Settings", "chart.max", " 12", chartMax, 10000},
        {"Settings", "chart.max", "12 ", chartMax, 10000},
        {"Settings", "chart.max", "12a", chartMax, 10000},
        {"Settings", "chart.max", "", chartMax, 10000},
        {"Settings", "chart.max", "0x10", chartMax, 10000},
        {"Settings", "chart.max", "2147483648", chartMax, 10000},
        {"Settings", "jobsend.sleeptime", "5", sleep, 5000},
        {"Settings", "jobsend.sleeptime", "2147483", sleep, 2147483000},
        {"Settings", "jobsend.sleeptime", "2147484", sleep, 20000},
        {"Settings", "jobsend.sleeptime", "-1", sleep, 20000},
        {"Settings", "jobsend.retrycount", "65534", retry, 65534},
        {"Settings", "jobsend.retrycount", "65535", retry, 100},
        {"Settings", "jobsend.retrycount", "-1", retry, 100},
        {"Settings", "jobsend.sendsize", "1000", size, 0x1000},
        {"Settings", "jobsend.sendsize", "0x400", size, 0x400},
        {"Settings", "jobsend.sendsize", "0", size, 0xFFFF},
        {"Settings", "jobsend.sendsize", "-5", size, 0xFFFF},
        {"Settings", "jobsend.sendsize", "0x", size, 0xFFFF},
        {"Settings", "default.autoclose.qvck", "1", autoClose, 1},
        {"Settings", "default.autoclose.qvck", "2", autoClose, 0},
        {"Settings", "default.autoclose.qvck", "yes", autoClose, 0},
        {"Label", "label.default.width", "3000", [](const M& m) { return m.labelWidth(); }, 3000},
        {"Group", "SC-T1", "4",
         [](const M& m) { return m.printerGroupIndexFromPrinterName("SC-T1"); }, 4},
        {"Group", "SC-T1", "x",
         [](const M& m) { return m.printerGroupIndexFromPrinterName("SC-T1"); }, 0},
    };
    for (const auto& c : cases) {
        // A new suite for each row keeps the previous row's list out of reach, and the list is in
        // place before the manager is built.
        Suite s = makeSuite();
        writeSetting(s, c.section, c.key, c.text);
        EXPECT_EQ(c.expected, c.get(M(s.wizardApp()))) << c.key << " = \"" << c.text << "\"";
    }
}

TEST(ExternalParamManager, PrinterEntryValues) {
    // Unlike the settings cases, these getters also take the model name, since the value is looked
    // up in that model's own entry.
    struct Case {
        const char* key;
        const char* text;
        std::function<int64_t(const M&, const std::string&)> get;
        int64_t expected;
    };
    // The id is read as hex in either letter case: 7B is 7 * 16 + 11 = 123. As 123 is also the
    // default that "7G" falls back to, the "10" row, giving 16, is the one that tells parsing from
    // fallback.
    auto model = [](const M& m, const std::string& k) { return m.PrinterModelID(k); };
    // The method is stored as a word and returned as a number. "fan" gives 0, which differs from
    // the default of 1 and so proves the entry was read.
    auto method = [](const M& m, const std::string& k) { return m.dryingDefaultMethod(k); };
    // Here "large" is the telling row, because "normal" maps to 0 and that is the default as well.
    auto size = [](const M& m, const std::string& k) { return m.dryingDefaultSize(k); };
    const Case cases[] = {
        {"model.id", "7B", model, 123},
        {"model.id", "0x7B", model, 123},
        {"model.id", "0X7b", model, 123},
        {"model.id", "7G", model, 123},
        {"model.id", "10", model, 16},
        {"drying.normal.method", "ventilation", method, 1},
        {"drying.normal.method", "fan", method, 0},
        {"drying.normal.size", "normal", size, 0},
        {"drying.normal.size", "large", size, 1},
        {"block.normal", "9", [](const M& m, const std::string& k) { return m.blockNomalValue(k); },
         9},
    };
    for (const auto& c : cases) {
        Suite s = makeSuite();
        writePrinterValue(s, "SC-P9500", c.key, c.text);
        M m(s.wizardApp());
        EXPECT_EQ(c.expected, c.get(m, "SC-P9500")) << c.key << " = " << c.text;
        // Another model gets the built-in defaults.
        M other(s.wizardApp());
        // A manager with an empty context supplies the built-in value to compare with, so the
        // table needs no extra column for it.
        EXPECT_EQ(c.get(M(AppContext{}), "SC-P9500"), c.get(other, "SC-X"));
    }
    Suite s = makeSuite();
    writePrinterValue(s, "SC-P9500", "model.id", "7B");
    // The listed printers are the model names found under PRINTERS, here the single one just
    // written.
    EXPECT_EQ(std::vector<std::string>{"SC-P9500"}, M(s.wizardApp()).QVCATargetPrinters());
}

TEST(ExternalParamManager, UserValueOverridesListUnlessSkipped) {
    clearDomains();
    Suite s = makeSuite();
    writeSetting(s, "Settings", "default.custumsize.height.mm", "3000");
    M m(s.wizardApp());
    // The list says 3000 and the built-in default is 2970, so the result shows which of the two
    // was used.
    EXPECT_EQ(3000, m.custumSizeHeight(false));
    ASSERT_TRUE(m.setCustumSizeHeight(1234));
    EXPECT_EQ(1234, m.custumSizeHeight(false));
    // Passing true skips the stored 1234 and falls to the next source, the list, without removing
    // what the user stored.
    EXPECT_EQ(3000, m.custumSizeHeight(true));
    // This suite has no list, so skipping the user value, which is still stored, leads on to the
    // built-in 2970.
    EXPECT_EQ(2970, M(makeSuite().wizardApp()).custumSizeHeight(true));

    // A value stored as another kind is converted, as the user defaults would.
    defaults::set(QVCACommonIdentifier, "CompletedNotifyMeasure", *pl::str("YES"));
    EXPECT_TRUE(m.isCompleateNotifyForMeasure(false));
    // The list holds no entry for this setting, so skipping the stored "YES" ends at the built-in
    // false.
    EXPECT_FALSE(m.isCompleateNotifyForMeasure(true));
    defaults::set(QVCACommonIdentifier, "DryingFunMaxTime", *pl::boolean(true));
    // A stored true becomes the integer 1, clearly apart from the default of 20.
    EXPECT_EQ(1, m.dryingFunMaxTime(false));

    ASSERT_TRUE(m.setWavFilePathForVerify("/snd/done.wav"));
    EXPECT_EQ("/snd/done.wav", m.wavFilePathForVerify(false));
    // Skipping the user's path brings back the default sound, built from the console bundle
    // although the manager belongs to the wizard.
    EXPECT_EQ(s.console + "/Contents/Resources/Lmx_Completed.wav", m.wavFilePathForVerify(true));
}

TEST(ExternalParamManager, UnitTypeFallsBackToLocale) {
    clearDomains();
    M m(makeSuite().wizardApp());
    // The expected fallback is computed from the locale of the machine running the test, so the
    // result does not depend on how that machine is set up.
    const bool localeMetric = QLocale().measurementSystem() == QLocale::MetricSystem;
    const struct {
        const char* stored;
        bool expected;
    } cases[] = {{"mm", true}, {"inch", false}, {"cm", localeMetric}, {nullptr, localeMetric}};
    // The unknown unit "cm" is treated like an absent value, and neither counts as inch.
    for (const auto& c : cases) {
        if (c.stored) {
            defaults::set(QVCACommonIdentifier, "UnitType", *pl::str(c.stored));
        } else {
            // The previous row left "cm" in the domain, so the key has to be removed for the
            // absent case.
            defaults::remove(QVCACommonIdentifier, "UnitType");
        }
        EXPECT_EQ(c.expected, m.isMiliUnitType(false)) << (c.stored ? c.stored : "absent");
        // Skipping the user value always leads to the locale, whatever the row stored.
        EXPECT_EQ(localeMetric, m.isMiliUnitType(true));
    }
    // Storing the opposite of the locale's answer means that a correct read cannot come from the
    // fallback.
    m.setIsMiliUnitType(!localeMetric);
    EXPECT_EQ(!localeMetric, m.isMiliUnitType(false));
}

TEST(ExternalParamManager, ConsoleAndWizardShareTheFirstViewValue) {
    clearDomains();
    Suite s = makeSuite();
    // Both managers exist before the first write, so each must notice a change made through the
    // other without being built again.
    M console(s.consoleApp());
    M wizard(s.wizardApp());
    // The value written is false because the built-in default is true; reading true would not show
    // that the write had arrived.
    ASSERT_TRUE(console.setDisplayWizardTopView(false));
    EXPECT_FALSE(wizard.isDisplayWizardTopView());
    // The console must not keep a copy under its own identifier, or the two programs could come to
    // disagree.
    EXPECT_FALSE(defaults::get(MainUIAppIdentifier, "ShowWizardFirstView"));
    ASSERT_TRUE(wizard.setDisplayWizardTopView(true));
    EXPECT_TRUE(console.isDisplayWizardTopView());
}

TEST(ExternalParamManager, CommonDomainWriteKeepsOtherKeys) {
    clearDomains();
    M m(makeSuite().wizardApp());
    // This key is stored behind the manager's back after it was built. A setter that wrote out a
    // domain copy of its own would lose it.
    ASSERT_TRUE(defaults::set(QVCACommonIdentifier, "SomeoneElses", *pl::str("kept")));
    ASSERT_TRUE(m.setDryingFunMaxTime(33));
    auto keptValue = defaults::get(QVCACommonIdentifier, "SomeoneElses");
    // The cast gives a plain pointer into the object that keptValue holds, so keptValue has to
    // stay alive until the checks are done.
    auto* kept = pl::as<pl::String>(keptValue.get());
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ("kept", kept->value());
    EXPECT_EQ(33, m.dryingFunMaxTime(false));

    ASSERT_TRUE(m.setLastSelectedPrinterName("Printer A", "SN123"));
    // The selection belongs to the user and not to a bundle, so a manager made for a different
    // suite finds it too.
    EXPECT_EQ("Printer A", M(makeSuite().wizardApp()).lastSelectedPrinterName());
    EXPECT_EQ("SN123", m.lastSelectedPrinterSN());
}

// Two programs writing different keys of the shared domain at the same time
// must both find their last value stored.
TEST(ExternalParamManager, TwoProcessesWritingTheCommonDomainLoseNothing) {
    clearDomains();
    Suite s = makeSuite();
    // Each writer stores 1 up to 150 in turn, so the last value, and the only one checked, is 150.
    constexpr int kRounds = 150;
    // This runs in a forked child and must never return, otherwise the child would carry on with
    // the rest of the test. _exit also skips the exit handlers and buffered output inherited from
    // the parent.
    auto writer = [&](bool height) {
        M m(s.wizardApp());
        for (int i = 1; i <= kRounds; ++i) {
            bool ok = height ? m.setCustumSizeHeight(i) : m.setCustumSizeWidth(i);
            if (!ok) {
                // A failed assertion in the child would not reach the parent's test result, so the
                // failure is reported through the exit status.
                _exit(1);
            }
        }
        _exit(0);
    };
    pid_t a = fork();
    if (a == 0) {
        writer(true);
    }
    // Only the parent gets here, because the first child ends inside writer.
    pid_t b = fork();
    if (b == 0) {
        writer(false);
    }
    int sa = 0, sb = 0;
    // Both children are waited for before anything is asserted, so a failure of one does not leave
    // the other still writing to the domain.
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    // The exit status means something only after a normal exit, so WIFEXITED is tested first; a
    // child killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    M m(s.wizardApp());
    // If a writer put back the whole domain as it had read it earlier, it could undo the other's
    // latest write, and one of these would end below 150.
    EXPECT_EQ(kRounds, m.custumSizeHeight(false));
    EXPECT_EQ(kRounds, m.custumSizeWidth(false));
}

TEST(ExternalParamManager, DefinitionListPathPerProgram) {
    Suite s = makeSuite();
    const std::string inWizard = s.wizardResources() + "/dqraqvca.plist";
    // The console and the runner get the path into the wizard bundle even though no list has been
    // written yet.
    EXPECT_EQ(inWizard, definitionDataPath(s.consoleApp(), "dqraqvca"));
    EXPECT_EQ(inWizard, definitionDataPath(s.runnerApp(), "dqraqvca"));
    // The wizard itself gets an empty path while the file is missing, and the full path once
    // writeSetting has created it.
    EXPECT_EQ("", definitionDataPath(s.wizardApp(), "dqraqvca"));
    writeSetting(s, "Settings", "chart.max", "7");
    EXPECT_EQ(inWizard, definitionDataPath(s.wizardApp(), "dqraqvca"));
    // All three programs must read the same list and agree that the console is the main
    // application, even when started from a nested bundle.
    for (const AppContext& app : {s.consoleApp(), s.wizardApp(), s.runnerApp()}) {
        EXPECT_EQ(7, M(app).supportChartCountMax()) << app.bundleIdentifier;
        EXPECT_EQ(s.console + "/Contents/Resources", M(app).mainApplicationResoucePath());
    }
}

TEST(ExternalParamManager, LocalizationsFromLanguages) {
    // The expected names mix two styles: plain English language names and the code "zh_CN".
    // Swedish yields "English", the fallback.
    const struct {
        QLocale locale;
        const char* first;
    } cases[] = {{QLocale(QLocale::Japanese, QLocale::Japan), "Japanese"},
                 {QLocale(QLocale::German, QLocale::Germany), "German"},
                 {QLocale(QLocale::Chinese, QLocale::China), "zh_CN"},
                 {QLocale(QLocale::Swedish, QLocale::Sweden), "English"}};
    for (const auto& c : cases) {
        // This changes the default locale of the whole process, so it has to come before the
        // manager is asked for its languages.
        QLocale::setDefault(c.locale);
        auto names = M(AppContext{}).localizations();
        // This has to be fatal, because front() on an empty vector is undefined.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(c.first, names.front()) << c.locale.name().toStdString();
    }
    // The default set by the last row would otherwise stay in force for tests that run later in
    // this process.
    QLocale::setDefault(QLocale::c());
}
