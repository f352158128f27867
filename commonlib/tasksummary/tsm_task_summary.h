// How a stored task (a favourite or a history run, as a task dictionary of
// the task store) reads on screen, shared by the wizard and the console: the
// values of the summary boxes and the lines of the detail outline.
//
// Every text is the localised text of a "WID" key (ac_localized.h), looked
// up when the line is built. Lines read "<label text> <value text>".
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QStandardItemModel;

namespace orv::tasksummary {

using TaskDict = QVariantMap;

// The task kind of a task dictionary (its kT_ExecMode).
enum TaskKind { kChartMeasurement = 0, kColourVerification = 1 };

// 0 for a task whose kT_ExecMode is 0 or absent, 1 for any other mode.
int taskKind(const TaskDict& task);
// "WID154" for kind 0, "WID155" for any other kind.
QString taskKindTitleKey(int kind);

// The outline's sections in their order.
enum class Section { Basic, Print, Image, Convert, Measure, Verify, Results };

// The section's title key ("WID225", "WID178", ...).
QString sectionTitleKey(Section section);

// The lines of one section for `task`. A line is there only when its key is
// in the task (the result kinds line of the measurement section always is).
// `kind` matters only to the results: the delta E lines are for kind 1.
QStringList sectionLines(Section section, const TaskDict& task, int kind);

// One outline section: its title and its lines.
struct OutlineSection {
    QString title;
    QStringList lines;
};

// The sections of `task`, in the order given.
QList<OutlineSection> outlineSections(const TaskDict& task, const QList<Section>& sections,
                                      int kind);

// The column the outline shows, identified as the item dictionaries name it.
inline constexpr const char* kOutlineColumn = "xmlkey";

// Replaces `model`'s rows with the sections: one row per section, its lines
// as child rows, one column ("xmlkey" under Qt::UserRole of the header), no
// item editable. The model is the caller's.
void fillOutlineModel(QStandardItemModel* model, const QList<OutlineSection>& sections);

// The five summary boxes.
enum class SummaryBox { Print, Image, Convert, Measure, Verify };

// A value field of a summary box, named by its label key.
struct SummaryField {
    SummaryBox box;
    const char* labelKey;
};
// Every field in box order, then field order within its box.
const QList<SummaryField>& summaryFields();
// A box's title key ("WID178", "WID181", "WID184", "WID186", "WID189").
QString summaryBoxTitleKey(SummaryBox box);
// The key its frame at load is stored under: "boxprint", "boximage",
// "boxconvert", "boxmeasure", "boxverify".
QString summaryBoxFrameKey(SummaryBox box);

// The text a value field shows before a task is chosen or when its setting
// does not apply.
inline constexpr const char* kNoValue = "--";

// The value texts `task` gives the summary fields, by label key. A field
// whose key is absent from the task is left out (the field keeps what it
// shows), except the image file, which reads "--" then. With
// kT_RunColorCheck present and NO the four verification fields read "--".
QList<QPair<QString, QString>> summaryValues(const TaskDict& task);

// Whether `task` is a stored run that failed (kT_TestResult 1).
bool isFailedRun(const TaskDict& task);
// For a failed run, "Failed" followed by why, as its record keeps it
// ("Failed: <the alert the run showed>"), or "Failed" alone for a record
// without a reason (one stored before reasons were kept). Empty for any
// other task.
QString failureText(const TaskDict& task);

} // namespace orv::tasksummary
