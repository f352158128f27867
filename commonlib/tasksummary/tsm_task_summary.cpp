/*
 * Translates a stored task, a map from "kT_" keys to values, into label and value texts for two
 * displays. For the outline, sectionLines picks a builder per section, outlineSections adds the
 * titles, and fillOutlineModel turns the result into a two-level item model. For the summary
 * boxes, summaryFields says which fields exist and summaryValues gives their texts under the same
 * label keys. Both take the wording of most values from taskValueText and differ in the ValueUse
 * they pass. In general a key the task lacks produces no line or value, with exceptions noted
 * where they occur.
 */
#include "tsm_task_summary.h"

#include "ac_localized.h"
#include "ac_string_utils.h"
#include "ts_run_outcome.h"
#include "tsm_task_values.h"

#include <QDateTime>
#include <QStandardItemModel>

#include <tuple>

namespace orv::tasksummary {
namespace {

using app::localizedString;

// One line of a table: the task key and the label key; the value reads as
// the outline words it (tsm_task_values.h).
struct Row {
    const char* key;
    const char* label;
};

// The resource texts used as formats are filled with QString::arg, so a
// text can never act on the value the way a printf format could.
QString formatted(const char* formatKey, const QString& value) {
    const QString format = localizedString(QLatin1String(formatKey));
    // QString::arg logs a warning when a text has no place marker, so such a text is returned as
    // it is and the value left out.
    return format.contains(QLatin1String("%1")) ? format.arg(value) : format;
}

// Some label texts end in a blank of their own (they are also written
// straight before a value elsewhere); the line has one blank either way.
QString line(const char* label, const QString& value) {
    QString text = localizedString(QLatin1String(label));
    // A label "Width: " with the value "5" gives "Width: 5", and so does "Width:".
    while (text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    return text + QLatin1Char(' ') + value;
}

// The order of `rows` is the order of the lines. Presence of the key decides, not its content, so
// a key stored with an empty value still gets its line.
void appendRows(QStringList* out, const TaskDict& task, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        if (task.contains(key)) {
            out->append(line(r.label, taskValueText(key, task.value(key), ValueUse::Outline)));
        }
    }
}

QStringList linesOf(const TaskDict& task, const std::vector<Row>& rows) {
    QStringList out;
    appendRows(&out, task, rows);
    return out;
}

// True only for a stored "no". A missing key gives false, so a task that says nothing about a
// setting is not treated as having it switched off.
bool isNo(const TaskDict& task, const char* key) {
    const QString k = QLatin1String(key);
    return task.contains(k) && !task.value(k).toBool();
}

QStringList basicLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ExecMode", "WID421"},
        {"kT_FriendlyName", "WID422"},
        {"kT_ModelName", "WID033"},
        {"kT_SerialNumber", "WID423"},
    };
    return linesOf(task, rows);
}

QStringList printLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ChartPath", "WID201"},     {"kT_RollWidthStr", "WID202"},
        {"kT_PaperSaveMode", "WID424"}, {"kT_PaperTypeStr", "WID143"},
        {"kT_PrintTypeStr", "WID203"},  {"kT_QualityStr", "WID204"},
        {"kT_PaperTray", "WID425"},     {"kT_PaperCut", "WID205"},
        {"kT_ApplyLabel", "WID426"},
    };
    return linesOf(task, rows);
}

QStringList imageLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ImageFilePath", "WID211"}, {"kT_ImagePrintAreaSizeStr", "WID427"},
        {"kT_ImagePos", "WID428"},      {"kT_ImageOrientation", "WID429"},
        {"kT_ImageStretch", "WID430"},  {"kT_ImageRotate", "WID431"},
    };
    return linesOf(task, rows);
}

QStringList convertLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ApplyCms", "WID432"}, {"kT_SrcProfile", "WID433"}, {"kT_DstProfile", "WID434"},
        {"kT_Cmm", "WID435"},      {"kT_Intent", "WID436"},     {"kT_ImageSrcProfile", "WID437"},
    };
    return linesOf(task, rows);
}

// The rows are split in two because the drying time stands between them: its key depends on the
// task and its number goes into a format text, which a Row cannot express.
QStringList measureLines(const TaskDict& task) {
    static const std::vector<Row> head = {
        {"kT_EnvMode", "WID438"},
        {"kT_PatchLong", "WID130"},
        {"kT_UseDryFan", "WID440"},
    };
    static const std::vector<Row> tail = {
        {"kT_FanDuty", "WID442"}, {"kT_ApplyFanMaxTime", "WID682"}, {"kT_DryPos", "WID444"},
        {"kT_Light", "WID214"},   {"kT_Degree", "WID215"},          {"kT_Uvcut", "WID445"},
    };
    QStringList out;
    appendRows(&out, task, head);
    const QString timeKey = dryingTimeKey(task, ValueUse::Outline);
    if (task.contains(timeKey)) {
        out.append(
            line("WID441", formatted("WID290", QString::number(task.value(timeKey).toLongLong()))));
    }
    appendRows(&out, task, tail);
    // Added whatever the task holds, so this section has at least one line even for an empty task.
    out.append(line("WID446", resultKindsText(task)));
    return out;
}

QStringList verifyLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_RunColorCheck", "WID448"},
        {"kT_ResultCompareTo", "WID216"},
        {"kT_Expression", "WID449"},
        {"kT_CertificationAveDeltaE", "WID219"},
        {"kT_CertificationMaxDeltaE", "WID218"},
    };
    return linesOf(task, rows);
}

// Takes `kind` from the caller rather than from the task; it decides whether the colour
// differences are listed.
QStringList resultLines(const TaskDict& task, int kind) {
    QStringList out;
    const QString resultKey = QStringLiteral("kT_TestResult");
    if (task.contains(resultKey)) {
        // A failed run gives its reason in place of the plain result word.
        out.append(line("WID451",
                        isFailedRun(task)
                            ? failureText(task)
                            : taskValueText(resultKey, task.value(resultKey), ValueUse::Outline)));
    }
    const QString startKey = QStringLiteral("kT_TaskStartDate");
    const QString endKey = QStringLiteral("kT_TaskEndDate");
    // A merged history row stands for several runs: no one start or length.
    if (task.contains(startKey) && !task.contains(QStringLiteral("kT_ManyStartDates"))) {
        out.append(line("WID452", app::ResultDateString(task.value(startKey).toDateTime())));
    }
    if (task.contains(startKey) && task.contains(endKey)) {
        const QDateTime start = task.value(startKey).toDateTime();
        const QDateTime end = task.value(endKey).toDateTime();
        // An end equal to or before the start gives no length, so no zero or negative interval is
        // shown.
        if (end > start) {
            out.append(line("WID453", app::IntervalDateString(start, end)));
        }
    }
    if (kind == kColourVerification) {
        // Each entry names the measured value, the flag that says whether it passed, and the
        // label. A value the task lacks is skipped, so one of the two lines can appear alone.
        for (const auto& [key, passKey, label] :
             {std::tuple{"kT_AveDeltaE", "kT_ResultAveDeltaE", "WID219"},
              std::tuple{"kT_MaxDeltaE", "kT_ResultMaxDeltaE", "WID218"}}) {
            if (!task.contains(QLatin1String(key))) {
                continue;
            }
            // The flag chooses the wording around the number; a missing flag converts to false and
            // so reads as not passed. The number has two decimals: 1.234 becomes "1.23".
            const char* format = task.value(QLatin1String(passKey)).toBool() ? "WID340" : "WID341";
            out.append(line(
                label, formatted(format, QString::number(task.value(QLatin1String(key)).toDouble(),
                                                         'f', 2))));
        }
    }
    return out;
}

} // namespace

// A task with no stored result has not failed. The history rows' warning mark and the outline's
// result line both depend on this test.
bool isFailedRun(const TaskDict& task) {
    const QString key = QStringLiteral("kT_TestResult");
    return task.contains(key) && task.value(key).toInt() == taskstore::kTestFailed;
}

QString failureText(const TaskDict& task) {
    if (!isFailedRun(task)) {
        return {};
    }
    const QString failed = localizedString(QStringLiteral("WID343"));
    const char* reason =
        taskstore::runFailureReasonKey(task.value(QStringLiteral("kT_ErrorCode")).toInt());
    // With a known reason the text is the word for failed, a colon and the reason; an error code
    // that has no reason key leaves the word alone.
    return reason ? failed + QStringLiteral(": ") + localizedString(QLatin1String(reason)) : failed;
}

int taskKind(const TaskDict& task) {
    const QString key = QStringLiteral("kT_ExecMode");
    // A task without a mode counts as a chart measurement, as does mode 0; every other number
    // counts as a colour verification.
    return (!task.contains(key) || task.value(key).toInt() == 0) ? kChartMeasurement
                                                                 : kColourVerification;
}

QString taskKindTitleKey(int kind) {
    return kind == kChartMeasurement ? QStringLiteral("WID154") : QStringLiteral("WID155");
}

// The section's value is used as an index without a check, so a new Section needs a title here as
// well as a case in sectionLines.
QString sectionTitleKey(Section section) {
    // In the order of Section.
    static const char* const titles[] = {"WID225", "WID178", "WID181", "WID184",
                                         "WID186", "WID189", "WID450"};
    return QLatin1String(titles[int(section)]);
}

QStringList sectionLines(Section section, const TaskDict& task, int kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a
    // section left out here. The return below the switch serves values outside the enum.
    switch (section) {
    case Section::Basic:
        return basicLines(task);
    case Section::Print:
        return printLines(task);
    case Section::Image:
        return imageLines(task);
    case Section::Convert:
        return convertLines(task);
    case Section::Measure:
        return measureLines(task);
    case Section::Verify:
        return verifyLines(task);
    case Section::Results:
        return resultLines(task, kind);
    }
    return {};
}

// Keeps the order of `sections`, and a section without lines still appears with its title. The
// texts are looked up now, so a change of language needs a new call.
QList<OutlineSection> outlineSections(const TaskDict& task, const QList<Section>& sections,
                                      int kind) {
    QList<OutlineSection> out;
    for (Section s : sections) {
        out.append({localizedString(sectionTitleKey(s)), sectionLines(s, task, kind)});
    }
    return out;
}

void fillOutlineModel(QStandardItemModel* model, const QList<OutlineSection>& sections) {
    // clear() also drops the columns and header data, and a header can only be set on a column
    // that exists, so the column count comes next and the header after it.
    model->clear();
    model->setColumnCount(1);
    // Stored under UserRole, so the column's name is there for code to find but is not the
    // header's displayed text.
    model->setHeaderData(0, Qt::Horizontal, QString::fromLatin1(kOutlineColumn), Qt::UserRole);
    for (const OutlineSection& s : sections) {
        auto* section = new QStandardItem(s.title);
        section->setEditable(false);
        for (const QString& text : s.lines) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            section->appendRow(item);
        }
        // The section is added once its lines are in place, so a view sees it arrive complete. The
        // model takes ownership of it and of the line items below it.
        model->appendRow(section);
    }
}

// The order within a box is the order of its rows on screen. Each label key occurs once, which
// TaskSummaryBoxes needs because it finds its fields by that key; a key added here stays at "--"
// until summaryValues supplies it.
const QList<SummaryField>& summaryFields() {
    static const QList<SummaryField> fields = {
        {SummaryBox::Print, "WID201"},   {SummaryBox::Print, "WID202"},
        {SummaryBox::Print, "WID143"},   {SummaryBox::Print, "WID203"},
        {SummaryBox::Print, "WID204"},   {SummaryBox::Print, "WID205"},
        {SummaryBox::Print, "WID208"},   {SummaryBox::Image, "WID211"},
        {SummaryBox::Convert, "WID212"}, {SummaryBox::Measure, "WID213"},
        {SummaryBox::Measure, "WID214"}, {SummaryBox::Measure, "WID215"},
        {SummaryBox::Verify, "WID216"},  {SummaryBox::Verify, "WID217"},
        {SummaryBox::Verify, "WID218"},  {SummaryBox::Verify, "WID219"},
    };
    return fields;
}

QString summaryBoxTitleKey(SummaryBox box) {
    // In the order of SummaryBox.
    static const char* const titles[] = {"WID178", "WID181", "WID184", "WID186", "WID189"};
    return QLatin1String(titles[int(box)]);
}

// Names under which the boxes' load frames are stored and read back, so writer and reader both
// have to go through this function.
QString summaryBoxFrameKey(SummaryBox box) {
    static const char* const keys[] = {"boxprint", "boximage", "boxconvert", "boxmeasure",
                                       "boxverify"};
    return QLatin1String(keys[int(box)]);
}

// Pairs each label key of summaryFields with a text. Some task keys have another label here than
// in the outline: kT_ApplyLabel goes to "WID208" here and to "WID426" there, so the two sets of
// rows cannot be shared.
QList<QPair<QString, QString>> summaryValues(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ChartPath", "WID201"},    {"kT_RollWidthStr", "WID202"}, {"kT_PaperTypeStr", "WID143"},
        {"kT_PrintTypeStr", "WID203"}, {"kT_QualityStr", "WID204"},   {"kT_PaperCut", "WID205"},
        {"kT_ApplyLabel", "WID208"},   {"kT_ApplyCms", "WID212"},     {"kT_EnvMode", "WID213"},
        {"kT_Light", "WID214"},        {"kT_Degree", "WID215"},
    };
    static const std::vector<Row> verification = {
        {"kT_ResultCompareTo", "WID216"},
        {"kT_Expression", "WID217"},
        {"kT_CertificationMaxDeltaE", "WID218"},
        {"kT_CertificationAveDeltaE", "WID219"},
    };
    const QString none = QString::fromLatin1(kNoValue);
    QList<QPair<QString, QString>> out;
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        // Leaving the pair out makes the summary box keep the text it already shows.
        if (task.contains(key)) {
            out.append({QLatin1String(r.label),
                        taskValueText(key, task.value(key), ValueUse::SummaryBox)});
        }
    }
    // The image box always says something: no image file, or one that is
    // stored but not printed, reads "--".
    const QString image = QStringLiteral("kT_ImageFilePath");
    // A task that has an image path but no kT_PrintImage counts as printing the image, since isNo
    // needs a stored "no".
    out.append({QStringLiteral("WID211"), (!task.contains(image) || isNo(task, "kT_PrintImage"))
                                              ? none
                                              : lastPathComponent(task.value(image).toString())});
    // With the colour check switched off all four verification fields read "--", even where limits
    // are stored. Without the key the stored values are shown, as when the check is on.
    const bool noCheck = isNo(task, "kT_RunColorCheck");
    for (const Row& r : verification) {
        const QString key = QLatin1String(r.key);
        if (noCheck) {
            out.append({QLatin1String(r.label), none});
        } else if (task.contains(key)) {
            out.append({QLatin1String(r.label),
                        taskValueText(key, task.value(key), ValueUse::SummaryBox)});
        }
    }
    return out;
}

} // namespace orv::tasksummary
