// A registry as the console's tests need it: its own data and settings
// folders, a console bundle whose definition lists name the supported
// models and group families, a scripted queue list, search answer and
// alert log.
#pragma once

#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "archive/keyed_archive.h"
#include "defaults/df_defaults.h"
#include "plist/pl_codec.h"
#include "qt_test_process.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"
#include "scripted_interaction.h"
#include "searcharchive/SearchArchive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << v.typeName() << ' ' << v.toString().toStdString();
}

namespace orv::consolva::test {

using orv::test::processApplication;

struct Alert {
    QString key;
    int32_t type;
    bool operator==(const Alert& o) const { return key == o.key && type == o.type; }
};
inline void PrintTo(const Alert& a, std::ostream* os) {
    *os << '{' << a.type << ", \"" << a.key.toStdString() << "\"}";
}

// A printer attribute's Pascal string (length byte, then the text) after
// `prefix`, as the simulated printer serves identity attributes.
inline std::vector<uint8_t> pascalBytes(const std::string& text, std::vector<uint8_t> prefix = {}) {
    prefix.push_back(uint8_t(text.size()));
    prefix.insert(prefix.end(), text.begin(), text.end());
    return prefix;
}

// One printer as the plug-in's search reports it.
struct Found {
    std::string friendlyName;
    std::string type;
    std::string model;
    std::string address;
    std::string serial = "SN";
};

inline std::vector<uint8_t> archiveFound(const std::vector<Found>& printers) {
    auto array = pl::make<pl::Array>();
    for (const auto& f : printers) {
        auto d = pl::make<pl::Dictionary>();
        d->set(kPM_FriendlyNameKey, pl::str(f.friendlyName));
        d->set(kPM_ConnectionTypeKey, pl::str(f.type));
        d->set(kPM_ModelNameKey, pl::str(f.model));
        d->set(kPM_ConnectionAddressKey, pl::str(f.address));
        d->set(kPM_SerialNumberKey, pl::str(f.serial));
        d->set(kPM_UnitAvailableKey, pl::make<pl::Boolean>(true));
        array->append(d);
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(archive::archiveArray(*array, &bytes));
    return bytes;
}

// The window side of a test's registry: its alerts go through the programs'
// common alert, as the console's do, where the scripted interaction records
// and answers them.
class CommonAlertHost final : public RegistryHost {
public:
    void alert(const QString& text, int32_t type) override {
        app::ErrorMessageDialog::displayErrorMessage(text, type);
    }
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = orv::test::makeTempDir("registry");
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        app::installStringTable(identityTable());
        writeDefinitions(20);
    }
    void TearDown() override { app::installStringTable({}); }

    static QHash<QString, QString> identityTable() { return orv::test::keyTable(); }

    // The definition lists: three supported models, two group families,
    // "printers.max" (absent when max is 0) and `settings` besides.
    void writeDefinitions(int max, const std::map<std::string, std::string>& settings = {}) {
        bundle_ = root_ + "/Consolva.app";
        const std::string res = bundle_ + "/Contents/Wizmora/Wizmora.app/Contents/Resources";
        std::filesystem::create_directories(res);
        auto common = pl::make<pl::Dictionary>();
        auto groups = pl::make<pl::Dictionary>();
        groups->set("Orvane Lmx T7200", pl::str("1"));
        groups->set("Orvane Lmx S5400", pl::str("2"));
        groups->set("Orvane Lmx P9600", pl::str("0"));
        common->set("Group", groups);
        auto values = pl::make<pl::Dictionary>();
        if (max > 0) {
            values->set("printers.max", pl::str(std::to_string(max)));
        }
        for (const auto& [key, value] : settings) {
            values->set(key, pl::str(value));
        }
        if (max > 0 || !settings.empty()) {
            common->set("Settings", values);
        }
        ASSERT_TRUE(pl::writeFile(res + "/dqraqvca.plist", *common, pl::Format::Xml));
        auto printers = pl::make<pl::Dictionary>();
        for (const char* m : {"Lmx T7200", "Lmx S5400", "Lmx P9600"}) {
            printers->set(m, pl::make<pl::Dictionary>());
        }
        auto list = pl::make<pl::Dictionary>();
        list->set("PRINTERS", printers);
        ASSERT_TRUE(pl::writeFile(res + "/dqraqvcp.plist", *list, pl::Format::Xml));
    }

    RegistryServices services() {
        RegistryServices s;
        s.app = {bundle_, app::MainUIAppIdentifier};
        s.queues = [this](std::vector<SystemQueue>* out) {
            *out = queues_;
            return queuesReadable_;
        };
        s.queueAddress = [](const QString& uri) {
            return std::optional(std::pair{QStringLiteral("LPD"), uri});
        };
        s.search = [this](const s_searchInfo& request, bool* skipped) {
            requests_.push_back(request);
            // The request's list lives only for the call: decode it now.
            supportedLists_.push_back(
                pontrel::unarchiveSupportList(static_cast<const uint8_t*>(request.supportedList),
                                              request.supportedListLength)
                    .value_or(std::vector<std::string>{"(unreadable)"}));
            *skipped = skipUSB_;
            return QByteArray(reinterpret_cast<const char*>(searchAnswer_.data()),
                              qsizetype(searchAnswer_.size()));
        };
        s.canUSBSearch = [] { return true; };
        s.idSeed = [] { return 7u; };
        s.now = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30), Qt::UTC); };
        s.host = &host_;
        return s;
    }

    std::unique_ptr<QVCAPrinterManager> makeRegistry() {
        return std::make_unique<QVCAPrinterManager>(services());
    }

    std::string root_;
    std::string bundle_;
    std::vector<SystemQueue> queues_;
    bool queuesReadable_ = true;
    std::vector<uint8_t> searchAnswer_;
    bool skipUSB_ = false;
    std::vector<s_searchInfo> requests_; // their supported lists are gone
    std::vector<std::vector<std::string>> supportedLists_;
    // The alerts shown so far (texts are keys under the identity table).
    std::vector<Alert> alerts() const {
        std::vector<Alert> out;
        for (const auto& s : ui_.shown(orv::test::Shown::Kind::Alert)) {
            out.push_back({s.text, s.type});
        }
        return out;
    }
    orv::test::ScriptedInteraction ui_;
    CommonAlertHost host_;
};

} // namespace orv::consolva::test
