// Printer groups, outline rows, paper status and icons, the loaded-media
// marks and the filtered paper list.
#include "registry_fixture.h"

using namespace orv::consolva;
using namespace orv::consolva::test;

namespace {

// One table row, turned into a complete registry entry by Groups::add. The calibrated flag has no
// effect when guid is empty, since no calibration is stored then.
struct Printer {
    const char* model;
    const char* address; // also orders the display names
    int32_t listState;
    int32_t media;    // loaded media type
    const char* guid; // of the loaded media's calibration, "" without one
    bool calibrated;
};

// Builds registries from short tables and writes the outline rows back as one line of text, so a
// whole layout can be compared with a single string.
class Groups : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Display names begin with the address, so the address gives the order.
        QHash<QString, QString> table = identityTable();
        // Puts the second argument first, so names sort by address and not by model. The other
        // entry makes group titles readable: the first group is "WID675 1", the second "WID675 2".
        // The table must be installed before the rows are built.
        table.insert("WID774", "%2 %1");
        table.insert("WID675", "WID675 %1");
        orv::app::installStringTable(table);
    }
    // Registers the printers; returns id -> address.
    QMap<QString, QString> add(QVCAPrinterManager& reg, const std::vector<Printer>& printers) {
        // Goes from the returned identifiers back to the short addresses, because the tables know
        // the printers only by address. Addresses have to be unique within a case for the layout
        // text to be unambiguous.
        QMap<QString, QString> names;
        for (const auto& p : printers) {
            const QString id = reg.appendManagementPrinter({{kPM_ConnectionTypeKey, "IPv4"},
                                                            {kPM_ModelNameKey, p.model},
                                                            {kPM_SerialNumberKey, "S"},
                                                            {kPM_ConnectionAddressKey, p.address}});
            reg.setPrinterBasicInformation(
                {{kPM_PbModelKey, p.model}, {kPM_PbSerialKey, "S"}, {kPM_PbUnitKey, true}}, id);
            reg.setPrinterListState(p.listState, id);
            reg.setPrinterLoadedMediaTypeEx(p.media, id);
            // Tests the first character, so "no calibration" has to be written as "" and never as
            // a null pointer.
            if (*p.guid) {
                // The media type is the same as the loaded one, so this single entry is the
                // calibration of the loaded media. Calibration type 1 and dot count 5 are defaults
                // that a test can overwrite later.
                reg.setPrinterCalibrationInformations(
                    QVariantList{QVariantMap{{kPM_CiMediaTypeKey, p.media},
                                             {kPM_CiMediaGUIDKey, QByteArray(p.guid)},
                                             {kPM_CiPaperKindKey, QString("paper ") + p.guid},
                                             {kPM_CiIsCalibratedKey, p.calibrated},
                                             {kPM_CiCalibTypeKey, 1},
                                             {kPM_CiDotCountValueKey, 5}}},
                    id);
            }
            names.insert(id, p.address);
        }
        return names;
    }

    // "title[a,b] _ c": group rows with their children, space rows, stand-alone rows.
    static QString layout(const QList<QVariantMap>& items, const QMap<QString, QString>& names) {
        // The keys decide the kind of row: a space row first, then a row with children, and
        // anything else must be a stand-alone printer. The stand-alone flag is checked on the way,
        // so a wrong flag fails the test even if the text is right. An identifier that is not in
        // names shows up as an empty name.
        QStringList parts;
        for (const auto& item : items) {
            if (item.contains(kPM_OutlineSpaceKey)) {
                parts << "_";
            } else if (item.contains(kPM_OutlineChildrenKey)) {
                QStringList children;
                for (const auto& c : item.value(kPM_OutlineChildrenKey).toList()) {
                    const QVariantMap row = c.toMap();
                    EXPECT_FALSE(row.value(kPM_OutlineIsStandAloneKey).toBool());
                    children << names.value(row.value(kPM_PrinterIdentifierKey).toString());
                }
                parts << item.value(kPM_OutlineParentKey).toString() + "[" + children.join(",") +
                             "]";
            } else {
                EXPECT_TRUE(item.value(kPM_OutlineIsStandAloneKey).toBool());
                parts << names.value(item.value(kPM_PrinterIdentifierKey).toString());
            }
        }
        return parts.join(" ");
    }
};

// Printers group only with the same family, the same loaded media type and the same GUID, and only
// when read and calibrated. In the first case a, c and d form a group and b, of another family,
// follows after a space row although its name sorts between them. The other cases break one
// condition at a time, or leave only groups.
TEST_F(Groups, GroupingTable) {
    struct Case {
        const char* name;
        std::vector<Printer> printers;
        const char* expected;
    } cases[] = {
        {"three of one family and another",
         {{"Lmx T7200", "a", 0, 41, "G1", true},
          {"Lmx P9600", "b", 0, 41, "G1", true},
          {"Lmx T7200", "c", 0, 41, "G1", true},
          {"Lmx T7200", "d", 0, 41, "G1", true}},
         "WID675 1[a,c,d] _ b"},
        {"different media: no group, no space",
         {{"Lmx T7200", "a", 0, 41, "G1", true}, {"Lmx T7200", "b", 0, 42, "G2", true}},
         "a b"},
        {"same type, other GUID",
         {{"Lmx T7200", "a", 0, 41, "G1", true}, {"Lmx T7200", "b", 0, 41, "G9", true}},
         "a b"},
        {"only groups: no trailing space",
         {{"Lmx T7200", "a", 0, 41, "G1", true},
          {"Lmx S5400", "b", 0, 41, "G1", true},
          {"Lmx T7200", "c", 0, 41, "G1", true},
          {"Lmx S5400", "d", 0, 41, "G1", true}},
         "WID675 1[a,c] _ WID675 2[b,d]"},
        {"list state 1 never groups",
         {{"Lmx T7200", "a", 1, 41, "G1", true}, {"Lmx T7200", "b", 0, 41, "G1", true}},
         "a b"},
        {"uncalibrated media never groups",
         {{"Lmx T7200", "a", 0, 41, "G1", false}, {"Lmx T7200", "b", 0, 41, "G1", false}},
         "a b"},
        {"nothing loaded never groups",
         {{"Lmx T7200", "a", 0, 0, "", true}, {"Lmx T7200", "b", 0, 0, "", true}},
         "a b"},
        {"family 0 never groups",
         {{"Lmx P9600", "a", 0, 41, "G1", true}, {"Lmx P9600", "b", 0, 41, "G1", true}},
         "a b"},
    };
    for (const auto& c : cases) {
        // A new registry for every case, so no printers are carried over from the case before.
        auto reg = makeRegistry();
        const auto names = add(*reg, c.printers);
        EXPECT_EQ(layout(reg->groupPrinters(), names), c.expected) << c.name;
        // The start-up list is flat whatever the grouping gives: the same printers in name order,
        // with no group or space rows. The tables list their printers in that order already, so
        // joining the addresses gives the expected text.
        QStringList all;
        for (const auto& p : c.printers) {
            all << p.address;
        }
        EXPECT_EQ(layout(reg->startupPrinters(), names), all.join(" ")) << c.name;
    }
}

// Both printers hold the same paper and differ only in the date of the calibration target, so the
// different icons of the two rows can come only from that date.
TEST_F(Groups, GroupRowCarriesTheMediaAndTheLatestTarget) {
    auto reg = makeRegistry();
    const auto names =
        add(*reg, {{"Lmx T7200", "a", 0, 41, "G1", true}, {"Lmx T7200", "b", 0, 41, "G1", true}});
    const QDateTime march1(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    const QDateTime march3(QDate(2026, 3, 3), QTime(9, 0), Qt::UTC);
    for (auto it = names.begin(); it != names.end(); ++it) {
        // Reads the stored entry, changes two values and writes the whole map back, because the
        // setter replaces the entry for the medium. Dereferencing the result is fine here, as
        // add() stored an entry of type 41 for both printers.
        QVariantMap c = *reg->PrinterCalibrationInformationWithMediaType(41, it.key());
        c.insert(kPM_CiTargetCreateDateKey, it.value() == "a" ? march1 : march3);
        c.insert(kPM_CiDotCountValueKey, 20); // status 8: no warning by itself
        reg->setPrinterCalibrationInformation(c, 41, it.key());
    }
    const auto items = reg->groupPrinters();
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value(kPM_OutlineTooltipKey).toString(), "paper G1");
    const QVariantList children = items[0].value(kPM_OutlineChildrenKey).toList();
    ASSERT_EQ(children.size(), 2);
    const QVariantMap a = children[0].toMap();
    const QVariantMap b = children[1].toMap();
    // Printer a has the target of 1 March and b that of 3 March, so only b counts as latest and a
    // gets the warning icon although both have the same dot count.
    EXPECT_FALSE(a.value(kPM_LoadMediaIsTargetLatestKey).toBool());
    EXPECT_TRUE(b.value(kPM_LoadMediaIsTargetLatestKey).toBool());
    EXPECT_EQ(a.value(kPM_OutlineIconNameKey).toString(), "SPWarning.png");
    EXPECT_EQ(b.value(kPM_OutlineIconNameKey).toString(), "SP.png");
    EXPECT_EQ(b.value(kPM_LoadMediaNameKey).toString(), "paper G1");
    EXPECT_EQ(b.value(kPM_LoadMediaDotCountKey).toInt(), 20);
    EXPECT_EQ(b.value(kPM_LoadMediaCommonNameKey).toString(), "");
}

// The status comes from the calibration entry and the unit flag; the icon adds whether the unit is
// fitted. With the unit it is SP.png or SPWarning.png, without it PaperEmpty.png or
// PaperCalibration.png. For calibrated media the dot count decides: 11 gives status 8, 10 gives 3
// and 0 gives 2. With calibration type 2 the counts 30, 3 and 0 give 9, 7 and 6.
TEST_F(Groups, PaperStatusTableWithIcons) {
    struct Case {
        QVariantMap calibration; // empty: no calibration of the loaded media
        bool unit;
        int32_t status;
        const char* icon;
    } cases[] = {
        {{}, true, 11, "SP.png"},
        {{}, false, 11, "PaperEmpty.png"},
        {{{kPM_CiCchkExecGuidKey, true}, {kPM_CiIsCalibratedKey, true}}, true, 10, "SPWarning.png"},
        {{{kPM_CiIsCalibratedKey, true}, {kPM_CiDotCountValueKey, 11}}, true, 8, "SP.png"},
        {{{kPM_CiIsCalibratedKey, true}, {kPM_CiDotCountValueKey, 0}},
         false,
         2,
         "PaperCalibration.png"},
        {{{kPM_CiIsCalibratedKey, true}, {kPM_CiDotCountValueKey, 10}}, true, 3, "SPWarning.png"},
        {{{kPM_CiCalibTypeKey, 2}, {kPM_CiDotCountValueKey, 30}}, false, 9, "PaperEmpty.png"},
        {{{kPM_CiCalibTypeKey, 2}, {kPM_CiDotCountValueKey, 0}}, true, 6, "SPWarning.png"},
        {{{kPM_CiCalibTypeKey, 2}, {kPM_CiDotCountValueKey, 3}}, true, 7, "SPWarning.png"},
        {{{kPM_CiCanMSCalibKey, true}}, true, 1, "SPWarning.png"},
        {{}, true, 5, "SPWarning.png"}, // a dictionary with nothing possible
        {{{kPM_CiCanMSCalibKey, true}}, false, 0, "PaperCalibration.png"},
        {{{kPM_CiCanSPCalibKey, true}}, false, 4, "PaperCalibration.png"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto reg = makeRegistry();
        const QString id = reg->appendManagementPrinter({{kPM_ConnectionTypeKey, "IPv4"},
                                                         {kPM_ModelNameKey, "Lmx T7200"},
                                                         {kPM_SerialNumberKey, "S"}});
        reg->setPrinterBasicInformation(
            {{kPM_PbModelKey, "Lmx T7200"}, {kPM_PbSerialKey, "S"}, {kPM_PbUnitKey, c.unit}}, id);
        // The printer has not been read in any of these cases, so the table also shows that status
        // and icon do not depend on a connection.
        ASSERT_EQ(reg->PrinterListState(id), kListStateNotConnected);
        reg->setPrinterLoadedMediaTypeEx(41, id);
        // An empty map in the table normally means that no calibration is stored. The row with
        // status 5 is the exception: it needs an entry that holds only the type and the GUID, so
        // it is picked out by its expected status.
        const bool withDict = !c.calibration.isEmpty() || c.status == 5;
        if (withDict) {
            QVariantMap d = c.calibration;
            d.insert(kPM_CiMediaTypeKey, 41);
            d.insert(kPM_CiMediaGUIDKey, QByteArray("GUID"));
            reg->setPrinterCalibrationInformations(QVariantList{d}, id);
        }
        const auto items = reg->startupPrinters();
        ASSERT_EQ(items.size(), 1) << i;
        EXPECT_EQ(items[0].value(kPM_LoadMediaPaperStatusKey).toInt(), c.status) << i;
        EXPECT_EQ(items[0].value(kPM_OutlineIconNameKey).toString(), c.icon) << i;
        // Asking by GUID must give the same status as the outline row, so the two ways cannot
        // drift apart.
        EXPECT_EQ(reg->paperStatusWithGUID(withDict ? "GUID" : "", id), c.status) << i;
    }
}

TEST_F(Groups, LoadedMediaMarksAndFilters) {
    auto reg = makeRegistry();
    const QString id = reg->appendManagementPrinter(
        {{kPM_ConnectionTypeKey, "IPv4"}, {kPM_ModelNameKey, "Lmx T7200"}});
    reg->setPrinterLoadedMediaTypeEx(41, id);
    QVariantList list;
    // The types stand on both sides of each limit of filter 2: 3999 is out and 4000 in, 12999 in
    // and 13000 out, 65279 out and 65280 in. Type 41 is the loaded medium, and 42 is the only one
    // not to be shown in the panel.
    for (int type : {41, 42, 3999, 4000, 12999, 13000, 65279, 65280}) {
        list.append(QVariantMap{{kPM_CiMediaTypeKey, type},
                                {kPM_CiMediaGUIDKey, QByteArray::number(type)},
                                {kPM_CiIsShowPanelKey, type != 42},
                                {kPM_CiIsCalibratedKey, type == 41 || type == 4000},
                                {kPM_CiCalibTypeKey, type == 4000 ? 0 : 1},
                                {kPM_CiCalibDateKey, QDateTime(QDate(2026, 3, 1), QTime(9, 0))}});
    }
    reg->setPrinterCalibrationInformations(list, id);
    for (const QVariant& v : reg->PrinterCalibrationInformations(id)) {
        const QVariantMap c = v.toMap();
        // The mark is the reverse of what its name suggests: 0 for the loaded medium 41 and 1 for
        // all others. It has to be read as a number, not as a truth value.
        EXPECT_EQ(c.value(kPM_CiIsLoadedKey).toInt(),
                  c.value(kPM_CiMediaTypeKey).toInt() == 41 ? 0 : 1);
        EXPECT_TRUE(c.contains(kPM_CiTblStatusSortKey));
    }
    // The filtered list is stored in the registry and replaced by each call, so it must be built
    // before it is read. A missing list counts as empty.
    const auto types = [&](int filter) {
        reg->makeFilterdCalibrationInformations(id, filter);
        QList<int> out;
        const QVariantList filtered =
            reg->FilteredCalibrationInformations(id).value_or(QVariantList());
        for (const QVariant& v : filtered) {
            out << v.toMap().value(kPM_CiMediaTypeKey).toInt();
        }
        return out;
    };
    // Filter 2 keeps the ranges probed above, filter 0 only the loaded medium, and filter 1
    // everything except 42, whose show-panel flag is off. All three keep the order of the stored
    // list.
    EXPECT_EQ(types(2), (QList<int>{4000, 12999, 65280}));
    EXPECT_EQ(types(0), (QList<int>{41}));
    EXPECT_EQ(types(1), (QList<int>{41, 3999, 4000, 12999, 13000, 65279, 65280}));
    // Index 0 is type 41, which is calibrated, and index 1 is type 42, which is not. Both have a
    // calibration date, so the empty sort key of the second shows that the date counts only for
    // calibrated media.
    const QVariantMap first = reg->PrinterCalibrationInformations(id)[0].toMap();
    EXPECT_FALSE(first.value(kPM_CiCalibDateSortKey).toString().isEmpty());
    EXPECT_TRUE(reg->PrinterCalibrationInformations(id)[1]
                    .toMap()
                    .value(kPM_CiCalibDateSortKey)
                    .toString()
                    .isEmpty());

    // Replace, remove and add by media type.
    reg->setPrinterCalibrationInformation(
        QVariantMap{{kPM_CiMediaTypeKey, 42}, {kPM_CiPaperKindKey, "new"}}, 42, id);
    EXPECT_EQ(reg->calibrationMediaNameWithTypeEx(42, id), "new");
    // Passing no value removes the entry for that type instead of storing an empty one.
    reg->setPrinterCalibrationInformation(std::nullopt, 42, id);
    EXPECT_FALSE(reg->PrinterCalibrationInformationWithMediaType(42, id));
    reg->setPrinterCalibrationInformation(QVariantMap{{kPM_CiMediaTypeKey, 7}}, 7, id);
    // Eight entries at first, one removed and one of the unknown type 7 added, which makes eight
    // again.
    EXPECT_EQ(reg->PrinterCalibrationInformations(id).size(), 8);
    EXPECT_EQ(reg->loadMediaGUID(id), QByteArray("41"));
    // The GUIDs in this test are the type numbers as text, so target data "4000" has to find the
    // medium of type 4000. Empty target data finds nothing and does not fall back to the loaded
    // medium.
    EXPECT_EQ(reg->calibrationInformationOfTargetData("4000", id)->value(kPM_CiMediaTypeKey), 4000);
    EXPECT_FALSE(reg->calibrationInformationOfTargetData({}, id));
}

} // namespace
