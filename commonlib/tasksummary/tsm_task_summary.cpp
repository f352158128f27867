#include "tsm_task_summary.h"

#include "ac_localized.h"
#include "ac_string_utils.h"
#include "ts_run_outcome.h"
#include "tsm_task_row.h"

#include <QDateTime>
#include <QStandardItemModel>

#include <functional>
#include <initializer_list>

namespace orv::tasksummary {
namespace {

using app::localizedString;

// A value as shown: the text of a key, or a literal the system writes as is.
struct Text {
    const char* text;
    bool literal = false;
    QString shown() const {
        return literal ? QString::fromLatin1(text) : localizedString(QLatin1String(text));
    }
};
Text literal(const char* text) {
    return Text{text, true};
}

using Mapper = std::function<QString(const QVariant&)>;

// One line of a table: the task key, the label key and how the value reads.
struct Row {
    const char* key;
    const char* label;
    Mapper value;
};

QString lastPathComponent(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return (slash < 0 || p.size() == 1) ? p : p.mid(slash + 1);
}

Mapper plain() {
    return [](const QVariant& v) { return v.toString(); };
}
Mapper leaf() {
    return [](const QVariant& v) { return lastPathComponent(v.toString()); };
}
Mapper yesNo(Text yes, Text no) {
    return [=](const QVariant& v) { return v.toBool() ? yes.shown() : no.shown(); };
}
Mapper always(Text text) {
    return [=](const QVariant&) { return text.shown(); };
}
// The text of the first pair whose number the value equals, else `other`.
Mapper choice(std::initializer_list<std::pair<int, Text>> pairs, Text other) {
    std::vector<std::pair<int, Text>> table(pairs);
    return [=](const QVariant& v) {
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
    return [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 2); };
}

// The resource texts used as formats are filled with QString::arg, so a
// text can never act on the value the way a printf format could.
QString formatted(const char* formatKey, const QString& value) {
    const QString format = localizedString(QLatin1String(formatKey));
    return format.contains(QLatin1String("%1")) ? format.arg(value) : format;
}

QString line(const char* label, const QString& value) {
    return localizedString(QLatin1String(label)) + QLatin1Char(' ') + value;
}

void appendRows(QStringList* out, const TaskDict& task, const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        if (task.contains(key)) {
            out->append(line(r.label, r.value(task.value(key))));
        }
    }
}

QStringList linesOf(const TaskDict& task, const std::vector<Row>& rows) {
    QStringList out;
    appendRows(&out, task, rows);
    return out;
}

bool isNo(const TaskDict& task, const char* key) {
    const QString k = QLatin1String(key);
    return task.contains(k) && !task.value(k).toBool();
}

// Rows shared by the outline and the summary boxes.
const Mapper& paperCut() {
    static const Mapper m = choice({{1, {"WID206"}}, {2, {"WID112"}}, {3, {"WID207"}}}, {"WID210"});
    return m;
}
const Mapper& applyCms() {
    static const Mapper m = yesNo({"WID206"}, {"WID098"});
    return m;
}
const Mapper& envMode() {
    static const Mapper m = choice({{0, {"WID114"}}}, {"WID459"});
    return m;
}
const Mapper& light() {
    static const Mapper m = choice({{1, {"WID279"}}, {2, {"WID280"}}, {3, {"WID281"}}}, {"WID210"});
    return m;
}
const Mapper& degree() {
    static const Mapper m = choice({{0, {"WID282"}}}, {"WID283"});
    return m;
}
const Mapper& expression() {
    static const Mapper m =
        choice({{0, {"WID303"}}, {1, {"WID304"}}, {2, {"WID305"}}, {3, {"WID306"}}}, {"WID210"});
    return m;
}

QStringList basicLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ExecMode", "WID421", choice({{0, {"WID154"}}}, {"WID155"})},
        {"kT_FriendlyName", "WID422", plain()},
        {"kT_ModelName", "WID033", plain()},
        {"kT_SerialNumber", "WID423", plain()},
    };
    return linesOf(task, rows);
}

QStringList printLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ChartPath", "WID201", plain()},
        {"kT_RollWidthStr", "WID202", plain()},
        {"kT_PaperSaveMode", "WID424", yesNo({"WID005"}, {"WID006"})},
        {"kT_PaperTypeStr", "WID143", plain()},
        {"kT_PrintTypeStr", "WID203", plain()},
        {"kT_QualityStr", "WID204", plain()},
        {"kT_PaperTray", "WID425", always({"WID607"})},
        {"kT_PaperCut", "WID205", paperCut()},
        {"kT_ApplyLabel", "WID426", yesNo({"WID005"}, {"WID006"})},
    };
    return linesOf(task, rows);
}

QStringList imageLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ImageFilePath", "WID211", leaf()},
        {"kT_ImagePrintAreaSizeStr", "WID427", plain()},
        {"kT_ImagePos", "WID428",
         choice({{0, {"WID240"}}, {1, {"WID241"}}, {2, {"WID242"}}}, {"WID210"})},
        {"kT_ImageOrientation", "WID429", choice({{0, {"WID245"}}}, {"WID244"})},
        {"kT_ImageStretch", "WID430", yesNo({"WID209"}, {"WID210"})},
        {"kT_ImageRotate", "WID431",
         choice({{1, {"WID617"}}, {2, {"WID618"}}, {3, {"WID619"}}}, {"WID616"})},
    };
    return linesOf(task, rows);
}

QStringList convertLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ApplyCms", "WID432", applyCms()},
        {"kT_SrcProfile", "WID433", plain()},
        {"kT_DstProfile", "WID434", plain()},
        {"kT_Cmm", "WID435", choice({{0, literal("ColorSync")}}, literal("Adobe CMM"))},
        {"kT_Intent", "WID436",
         choice({{0, {"WID257"}}, {1, {"WID260"}}, {2, {"WID258"}}, {3, {"WID259"}}}, {"WID210"})},
        {"kT_ImageSrcProfile", "WID437", plain()},
    };
    return linesOf(task, rows);
}

QStringList measureLines(const TaskDict& task) {
    static const std::vector<Row> head = {
        {"kT_EnvMode", "WID438", envMode()},
        {"kT_PatchLong", "WID130", yesNo({"WID115"}, {"WID114"})},
        {"kT_UseDryFan", "WID440", yesNo({"WID268"}, {"WID269"})},
    };
    static const std::vector<Row> tail = {
        {"kT_FanDuty", "WID442",
         choice(
             {{0, {"WID272"}}, {1, {"WID114"}}, {2, {"WID273"}}, {3, {"WID274"}}, {4, {"WID275"}}},
             literal("Nothing"))},
        {"kT_ApplyFanMaxTime", "WID682", yesNo({"WID206"}, {"WID112"})},
        {"kT_DryPos", "WID444", choice({{0, {"WID131"}}}, {"WID277"})},
        {"kT_Light", "WID214", light()},
        {"kT_Degree", "WID215", degree()},
        {"kT_Uvcut", "WID445", yesNo({"WID209"}, {"WID210"})},
    };
    QStringList out;
    appendRows(&out, task, head);
    // Natural drying keeps its own time; fan drying (or no choice stored)
    // the fan's.
    const QString timeKey = isNo(task, "kT_UseDryFan") ? QStringLiteral("kT_NaturalTime")
                                                       : QStringLiteral("kT_FanTime");
    if (task.contains(timeKey)) {
        out.append(
            line("WID441", formatted("WID290", QString::number(task.value(timeKey).toLongLong()))));
    }
    appendRows(&out, task, tail);
    QStringList kinds;
    for (const auto& [key, text] :
         {std::pair{"kT_ResultApplyLab", "WID286"}, std::pair{"kT_ResultApplyXyz", "WID287"},
          std::pair{"kT_ResultApplySpectro", "WID288"}}) {
        if (task.value(QLatin1String(key)).toBool()) {
            kinds.append(localizedString(QLatin1String(text)));
        }
    }
    out.append(line("WID446", kinds.join(QLatin1Char('/'))));
    return out;
}

QStringList verifyLines(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_RunColorCheck", "WID448", applyCms()},
        {"kT_ResultCompareTo", "WID216", plain()},
        {"kT_Expression", "WID449", expression()},
        {"kT_CertificationAveDeltaE", "WID219", twoDecimals()},
        {"kT_CertificationMaxDeltaE", "WID218", twoDecimals()},
    };
    return linesOf(task, rows);
}

QStringList resultLines(const TaskDict& task, int kind) {
    QStringList out;
    appendRows(&out, task, {{"kT_TestResult", "WID451", [&task](const QVariant& v) {
                                 return isFailedRun(task) ? failureText(task)
                                                          : runResultText(v, "WID210");
                             }}});
    const QString startKey = QStringLiteral("kT_TaskStartDate");
    const QString endKey = QStringLiteral("kT_TaskEndDate");
    // A merged history row stands for several runs: no one start or length.
    if (task.contains(startKey) && !task.contains(QStringLiteral("kT_ManyStartDates"))) {
        out.append(line("WID452", app::ResultDateString(task.value(startKey).toDateTime())));
    }
    if (task.contains(startKey) && task.contains(endKey)) {
        const QDateTime start = task.value(startKey).toDateTime();
        const QDateTime end = task.value(endKey).toDateTime();
        if (end > start) {
            out.append(line("WID453", app::IntervalDateString(start, end)));
        }
    }
    if (kind == kColourVerification) {
        for (const auto& [key, passKey, label] :
             {std::tuple{"kT_AveDeltaE", "kT_ResultAveDeltaE", "WID219"},
              std::tuple{"kT_MaxDeltaE", "kT_ResultMaxDeltaE", "WID218"}}) {
            if (!task.contains(QLatin1String(key))) {
                continue;
            }
            const char* format = task.value(QLatin1String(passKey)).toBool() ? "WID340" : "WID341";
            out.append(line(
                label, formatted(format, QString::number(task.value(QLatin1String(key)).toDouble(),
                                                         'f', 2))));
        }
    }
    return out;
}

} // namespace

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
    return reason ? failed + QStringLiteral(": ") + localizedString(QLatin1String(reason)) : failed;
}

int taskKind(const TaskDict& task) {
    const QString key = QStringLiteral("kT_ExecMode");
    return (!task.contains(key) || task.value(key).toInt() == 0) ? kChartMeasurement
                                                                 : kColourVerification;
}

QString taskKindTitleKey(int kind) {
    return kind == kChartMeasurement ? QStringLiteral("WID154") : QStringLiteral("WID155");
}

QString sectionTitleKey(Section section) {
    // In the order of Section.
    static const char* const titles[] = {"WID225", "WID178", "WID181", "WID184",
                                         "WID186", "WID189", "WID450"};
    return QLatin1String(titles[int(section)]);
}

QStringList sectionLines(Section section, const TaskDict& task, int kind) {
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

QList<OutlineSection> outlineSections(const TaskDict& task, const QList<Section>& sections,
                                      int kind) {
    QList<OutlineSection> out;
    for (Section s : sections) {
        out.append({localizedString(sectionTitleKey(s)), sectionLines(s, task, kind)});
    }
    return out;
}

void fillOutlineModel(QStandardItemModel* model, const QList<OutlineSection>& sections) {
    model->clear();
    model->setColumnCount(1);
    model->setHeaderData(0, Qt::Horizontal, QString::fromLatin1(kOutlineColumn), Qt::UserRole);
    for (const OutlineSection& s : sections) {
        auto* section = new QStandardItem(s.title);
        section->setEditable(false);
        for (const QString& text : s.lines) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            section->appendRow(item);
        }
        model->appendRow(section);
    }
}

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

QString summaryBoxFrameKey(SummaryBox box) {
    static const char* const keys[] = {"boxprint", "boximage", "boxconvert", "boxmeasure",
                                       "boxverify"};
    return QLatin1String(keys[int(box)]);
}

QList<QPair<QString, QString>> summaryValues(const TaskDict& task) {
    static const std::vector<Row> rows = {
        {"kT_ChartPath", "WID201", leaf()},
        {"kT_RollWidthStr", "WID202", plain()},
        {"kT_PaperTypeStr", "WID143", plain()},
        {"kT_PrintTypeStr", "WID203", plain()},
        {"kT_QualityStr", "WID204", plain()},
        {"kT_PaperCut", "WID205", paperCut()},
        {"kT_ApplyLabel", "WID208", yesNo({"WID209"}, {"WID210"})},
        {"kT_ApplyCms", "WID212", applyCms()},
        {"kT_EnvMode", "WID213", envMode()},
        {"kT_Light", "WID214", light()},
        {"kT_Degree", "WID215", degree()},
    };
    static const std::vector<Row> verification = {
        {"kT_ResultCompareTo", "WID216", leaf()},
        {"kT_Expression", "WID217", expression()},
        {"kT_CertificationMaxDeltaE", "WID218", twoDecimals()},
        {"kT_CertificationAveDeltaE", "WID219", twoDecimals()},
    };
    const QString none = QString::fromLatin1(kNoValue);
    QList<QPair<QString, QString>> out;
    for (const Row& r : rows) {
        const QString key = QLatin1String(r.key);
        if (task.contains(key)) {
            out.append({QLatin1String(r.label), r.value(task.value(key))});
        }
    }
    // The image box always says something: no image file, or one that is
    // stored but not printed, reads "--".
    const QString image = QStringLiteral("kT_ImageFilePath");
    out.append({QStringLiteral("WID211"), (!task.contains(image) || isNo(task, "kT_PrintImage"))
                                              ? none
                                              : lastPathComponent(task.value(image).toString())});
    const bool noCheck = isNo(task, "kT_RunColorCheck");
    for (const Row& r : verification) {
        const QString key = QLatin1String(r.key);
        if (noCheck) {
            out.append({QLatin1String(r.label), none});
        } else if (task.contains(key)) {
            out.append({QLatin1String(r.label), r.value(task.value(key))});
        }
    }
    return out;
}

} // namespace orv::tasksummary
