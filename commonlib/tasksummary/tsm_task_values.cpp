/*
 * Turns a stored setting into the words shown for it. A static table maps a task key to a small
 * function from the stored value to text, with further functions for places that word the value
 * differently. taskValueText finds the key, picks the function for the use and calls it, and falls
 * back to the value's own string for a key the table lacks. The functions keep WID keys, not
 * finished texts, so the localised text is looked up at each call. The other public functions work
 * on a whole task or a path and do not use the table.
 */
#include "tsm_task_values.h"

#include "ac_localized.h"
#include "tsm_task_row.h"

#include <QHash>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace orv::tasksummary {
namespace {

using app::localizedString;

// A value as shown: the text of a key, or a literal the system writes as is
// (an empty literal is an empty field).
struct Text {
    // Not owned. The table lives as long as the program, so only string literals or other static
    // storage may be put here.
    const char* text;
    bool literal = false;
    QString shown() const {
        return literal ? QString::fromLatin1(text) : localizedString(QLatin1String(text));
    }
};
Text literal(const char* text) {
    return Text{text, true};
}
const Text kEmpty = literal("");

using Mapper = std::function<QString(const QVariant&)>;

Mapper plain() {
    return [](const QVariant& v) { return v.toString(); };
}
Mapper leaf() {
    return [](const QVariant& v) { return lastPathComponent(v.toString()); };
}
// toBool() makes an invalid value false, so a missing setting reads as `no`.
Mapper yesNo(Text yes, Text no) {
    return [=](const QVariant& v) { return v.toBool() ? yes.shown() : no.shown(); };
}
// For a setting that has one wording whatever is stored, such as kT_PaperTray.
Mapper always(Text text) {
    return [=](const QVariant&) { return text.shown(); };
}
// The text of the first pair whose number the value equals, else `other`.
Mapper choice(std::initializer_list<std::pair<int, Text>> pairs, Text other) {
    // The array behind an initializer_list dies with the calling expression, so the pairs are
    // copied into a vector that the returned function then owns.
    std::vector<std::pair<int, Text>> table(pairs);
    return [=](const QVariant& v) {
        // A value that is no number becomes 0 and takes the words of 0 if the table has them:
        // kT_ImagePos then reads "WID240", while kT_PaperCut has no 0 and reads "WID210".
        const int n = v.toInt();
        for (const auto& [value, text] : table) {
            if (value == n) {
                return text.shown();
            }
        }
        return other.shown();
    };
}
Mapper twoDecimals() {
    // QString::number ignores the locale, so 1.5 reads "1.50" with a point in any language.
    return [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 2); };
}

// A key's words: the common ones and, for a place that words it otherwise,
// that place's.
struct ValueWords {
    ValueWords(Mapper c, std::vector<std::pair<ValueUse, Mapper>> d = {})
        : common(std::move(c)), differing(std::move(d)) {}

    Mapper common;
    std::vector<std::pair<ValueUse, Mapper>> differing;

    // The returned reference points into this object, which stays valid because the table is
    // static and never changed.
    const Mapper& forUse(ValueUse use) const {
        for (const auto& [u, m] : differing) {
            if (u == use) {
                return m;
            }
        }
        return common;
    }
};

const QHash<QString, ValueWords>& wordTable() {
    using U = ValueUse;
    // Built on the first call. Example of a differing place: kT_FanDuty 1 is "WID114" in the
    // outline and the boxes but "WID131" in the export, and an unlisted 7 is "Nothing" there and
    // "WID210" in the export.
    static const QHash<QString, ValueWords> table = {
        {"kT_ExecMode", {choice({{0, {"WID154"}}}, {"WID155"})}},
        {"kT_ChartPath", {plain(), {{U::SummaryBox, leaf()}}}},
        {"kT_PaperSaveMode", {yesNo({"WID005"}, {"WID006"})}},
        {"kT_PaperTray", {always({"WID607"})}},
        {"kT_PaperCut",
         {choice({{1, {"WID206"}}, {2, {"WID112"}}, {3, {"WID207"}}}, {"WID210"}),
          {{U::CsvExport, choice({{1, {"WID206"}}, {2, {"WID098"}}, {3, {"WID207"}}}, kEmpty)}}}},
        {"kT_ApplyLabel",
         {yesNo({"WID209"}, {"WID210"}), {{U::Outline, yesNo({"WID005"}, {"WID006"})}}}},
        {"kT_ImageFilePath", {leaf()}},
        {"kT_ImagePos", {choice({{0, {"WID240"}}, {1, {"WID241"}}, {2, {"WID242"}}}, {"WID210"})}},
        {"kT_ImageOrientation", {choice({{0, {"WID245"}}}, {"WID244"})}},
        {"kT_ImageStretch", {yesNo({"WID209"}, {"WID210"})}},
        {"kT_ImageRotate",
         {choice({{1, {"WID617"}}, {2, {"WID618"}}, {3, {"WID619"}}}, {"WID616"})}},
        {"kT_ApplyCms", {yesNo({"WID206"}, {"WID098"})}},
        {"kT_Cmm", {choice({{0, literal("ColorSync")}}, literal("Adobe CMM"))}},
        {"kT_Intent",
         {choice({{0, {"WID257"}}, {1, {"WID260"}}, {2, {"WID258"}}, {3, {"WID259"}}},
                 {"WID210"})}},
        {"kT_EnvMode", {choice({{0, {"WID114"}}}, {"WID459"})}},
        {"kT_PatchLong", {yesNo({"WID115"}, {"WID114"})}},
        {"kT_UseDryFan", {yesNo({"WID268"}, {"WID269"})}},
        {"kT_FanDuty",
         {choice(
              {{0, {"WID272"}}, {1, {"WID114"}}, {2, {"WID273"}}, {3, {"WID274"}}, {4, {"WID275"}}},
              literal("Nothing")),
          {{U::CsvExport, choice({{0, {"WID272"}},
                                  {1, {"WID131"}},
                                  {2, {"WID273"}},
                                  {3, {"WID274"}},
                                  {4, {"WID275"}}},
                                 {"WID210"})}}}},
        {"kT_ApplyFanMaxTime",
         {yesNo({"WID206"}, {"WID112"}), {{U::CsvExport, yesNo({"WID005"}, {"WID006"})}}}},
        {"kT_DryPos", {choice({{0, {"WID131"}}}, {"WID277"})}},
        {"kT_Light", {choice({{1, {"WID279"}}, {2, {"WID280"}}, {3, {"WID281"}}}, {"WID210"})}},
        {"kT_Degree", {choice({{0, {"WID282"}}}, {"WID283"})}},
        {"kT_Uvcut", {yesNo({"WID209"}, {"WID210"})}},
        {"kT_RunColorCheck", {yesNo({"WID206"}, {"WID098"})}},
        {"kT_ResultCompareTo", {plain(), {{U::SummaryBox, leaf()}}}},
        {"kT_Expression",
         {choice({{0, {"WID303"}}, {1, {"WID304"}}, {2, {"WID305"}}, {3, {"WID306"}}},
                 {"WID210"})}},
        {"kT_CertificationAveDeltaE", {twoDecimals()}},
        {"kT_CertificationMaxDeltaE", {twoDecimals()}},
        {"kT_TestResult", {[](const QVariant& v) { return runResultText(v, "WID210"); }}},
    };
    return table;
}

} // namespace

QString taskValueText(const QString& key, const QVariant& value, ValueUse use) {
    const auto& table = wordTable();
    const auto it = table.constFind(key);
    return it == table.cend() ? value.toString() : it->forUse(use)(value);
}

QString resultKindsText(const QVariantMap& task) {
    QStringList kinds;
    // The order here is the order on screen. An absent flag counts as not set, so Lab and Spectro
    // alone give the texts of "WID286" and "WID288" with one slash between.
    for (const auto& [key, text] :
         {std::pair{"kT_ResultApplyLab", "WID286"}, std::pair{"kT_ResultApplyXyz", "WID287"},
          std::pair{"kT_ResultApplySpectro", "WID288"}}) {
        if (task.value(QLatin1String(key)).toBool()) {
            kinds.append(localizedString(QLatin1String(text)));
        }
    }
    return kinds.join(QLatin1Char('/'));
}

QString dryingTimeKey(const QVariantMap& task, ValueUse use) {
    const QString useFan = QStringLiteral("kT_UseDryFan");
    // The use decides only when the key is absent, and the summary boxes then count as fan drying
    // like the outline. A stored kT_UseDryFan wins everywhere.
    const bool fan =
        task.contains(useFan) ? task.value(useFan).toBool() : use != ValueUse::CsvExport;
    return fan ? QStringLiteral("kT_FanTime") : QStringLiteral("kT_NaturalTime");
}

QString lastPathComponent(const QString& path) {
    QString p = path;
    // Stopping at one character keeps "///" from shrinking to nothing: it ends as "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // "/a/b/" has become "/a/b", whose last slash is at 2, so the result is "b". A lone "/" is
    // returned as it is, because cutting after its slash would leave an empty text.
    return (slash < 0 || p.size() == 1) ? p : p.mid(slash + 1);
}

} // namespace orv::tasksummary
