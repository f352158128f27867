// The error dialog, help and the text fields under Qt's offscreen platform.
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_localized.h"
#include "ac_text_fields.h"
#include "plist/pl_codec.h"
#include "scripted_interaction.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

using namespace orv;
using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// Drives the dialog, help opener, text fields and file panels as a user would, then checks what
// they show and return. A test starts with qtApp(), because Qt widgets need an application object
// before they are built. Modal calls block, so their answer is queued first on a zero-delay timer
// that fires inside the dialog's own event loop. Text goes in as key events through type(), which
// exercises the input limits, while setText() places a starting state directly. Environment
// variables, the current folder and the URL handler belong to the whole process, so tests that
// change them put them back.
QApplication& qtApp() {
    return test::uiTestApplication({"WID004", "WID005", "WID006", "WID007", "WID008"});
}

// Shows the dialog of `type`, lets `act` look at it and answer it.
int64_t runDialog(int type, const std::function<void(QMessageBox*)>& act) {
    // The timer must be queued before the call below, which returns only once the dialog is
    // closed. The lambda then runs from the dialog's event loop, when the box is the active modal
    // widget.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves just this lambda, not the test, so act is never handed a null
        // box.
        ASSERT_NE(nullptr, box);
        act(box);
    });
    return ErrorMessageDialog::displayErrorMessage("Something happened", type);
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    // The first button added comes first by role: accept before reject.
    for (auto role : {QMessageBox::AcceptRole, QMessageBox::RejectRole}) {
        // The order of buttons() is not relied on, hence the pass per role. A button with any
        // other role is left out, so it would show up as a missing label in the comparison.
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == role) {
                texts << b->text();
            }
        }
    }
    return texts;
}

// Types the characters of `text` into `w`, one key at a time (a surrogate
// pair is one key).
void type(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // For "a" plus one emoji, three units long, i=0 sends one unit and i=1 sends two; adding n
        // - 1 then steps over the low surrogate. A high surrogate at the very end goes out alone,
        // which keeps mid() within the text.
        qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        // Key_unknown names no key, so the widget has to take the character from the event's text.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

} // namespace

TEST(ErrorMessageDialog, ButtonsAndStyleByType) {
    qtApp();
    // Types 7 and -1 lie outside the known range 0 to 6 and are expected to look like type 0. The
    // labels are the ids given to uiTestApplication in qtApp().
    const struct {
        int type;
        QStringList buttons;
        QMessageBox::Icon icon;
    } cases[] = {
        {0, {"WID004"}, QMessageBox::Information},
        {1, {"WID004"}, QMessageBox::Warning},
        {2, {"WID004"}, QMessageBox::Critical},
        {3, {"WID005", "WID006"}, QMessageBox::Information},
        {4, {"WID004", "WID008"}, QMessageBox::Information},
        {5, {"WID007", "WID008"}, QMessageBox::Warning},
        {6, {"WID007", "WID008"}, QMessageBox::Critical},
        {7, {"WID004"}, QMessageBox::Information},
        {-1, {"WID004"}, QMessageBox::Information},
    };
    for (const auto& c : cases) {
        QStringList seen;
        // The starting values differ from what the checks expect, so a lambda that never ran fails
        // the test instead of passing by accident. That is why informative begins as "unset"
        // although "" is expected.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text, informative = "unset";
        int64_t answer = runDialog(c.type, [&](QMessageBox* box) {
            seen = buttonTexts(box);
            icon = box->icon();
            text = box->text();
            informative = box->informativeText();
            // Clicking the default button and expecting the first return code also proves that the
            // default is the first button in the two-button types.
            box->defaultButton()->click();
        });
        EXPECT_EQ(c.buttons, seen) << "type " << c.type;
        EXPECT_EQ(c.icon, icon) << "type " << c.type;
        EXPECT_EQ("Something happened", text);
        EXPECT_EQ("", informative);
        EXPECT_EQ(kAlertFirstButtonReturn, answer) << "type " << c.type;
    }
}

TEST(ErrorMessageDialog, AnswersFollowTheButtons) {
    qtApp();
    EXPECT_EQ(kAlertSecondButtonReturn, runDialog(5, [](QMessageBox* box) {
                  for (QAbstractButton* b : box->buttons()) {
                      if (b->text() == "WID008") {
                          QTest::mouseClick(b, Qt::LeftButton);
                      }
                  }
              }));
    // Return goes to the box rather than to a button, so it is the default button that answers.
    EXPECT_EQ(kAlertFirstButtonReturn,
              runDialog(5, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }));
    // Type 3 has WID006 in the reject role, and Escape must answer as that second button.
    EXPECT_EQ(kAlertSecondButtonReturn,
              runDialog(3, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }));
}

// Records help pages opened instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Called by name through Qt's meta-object system, so this must stay a slot and its name must
    // match the string given to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

TEST(HelpOperator, OpensTheBookPageAtItsAnchor) {
    qtApp();
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    const std::string root = test::makeTempDir("help") + "/Wizmora.app";
    fs::create_directories(root + "/Contents/Resources/WizmoraHelp");
    // A null bookName leaves the key out of the plist, which is a different case from a key
    // holding the wrong type.
    auto writeInfo = [&](pl::Object* bookName) {
        auto info = pl::make<pl::Dictionary>();
        info->set("CFBundleIdentifier", pl::str(ColorVerifyIdentifier));
        if (bookName) {
            info->set("CFBundleHelpBookName", bookName);
        }
        ASSERT_TRUE(pl::writeFile(root + "/Contents/Info.plist", *info, pl::Format::Xml));
    };
    const AppContext app{root, ColorVerifyIdentifier};

    // The three plists separate the failures: no book name gives "not found", a number in place of
    // a string gives "bad parameter", and a proper name whose page does not exist yet gives "not
    // found" again.
    writeInfo(nullptr);
    EXPECT_EQ(kHelpFileNotFound, HelpOperator::GotoHelpPage(app, "index.html", "top"));
    EXPECT_EQ(kHelpFileNotFound, HelpOperator::GotoHelpPage(AppContext{}, "index.html", "top"));
    writeInfo(pl::num(5).get());
    EXPECT_EQ(kHelpBadParameter, HelpOperator::GotoHelpPage(app, "index.html", "top"));
    writeInfo(pl::str("WizmoraHelp").get());
    EXPECT_EQ(kHelpFileNotFound, HelpOperator::GotoHelpPage(app, "index.html", "top"));
    EXPECT_TRUE(recorder.opened.isEmpty());

    // An empty file is enough, since only the page's existence matters here.
    std::FILE* f = std::fopen((root + "/Contents/Resources/WizmoraHelp/index.html").c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    // From WizmoraHelp this path climbs to Contents/Info.plist, which does exist. The refusal is
    // therefore about leaving the book folder, and the code is "bad parameter" rather than "not
    // found".
    EXPECT_EQ(kHelpBadParameter, HelpOperator::GotoHelpPage(app, "../../Info.plist", ""));
    EXPECT_EQ(0, HelpOperator::GotoHelpPage(app, "index.html", "measure"));
    ASSERT_EQ(1, recorder.opened.size());
    EXPECT_EQ("measure", recorder.opened[0].fragment());
    EXPECT_TRUE(recorder.opened[0].toLocalFile().endsWith("/WizmoraHelp/index.html"));
    // The handler is registered for the whole process and points at a local object, so it is
    // removed before the test ends.
    QDesktopServices::unsetUrlHandler("file");
}

TEST(CustomTextField, LimitsByHalfWidth) {
    qtApp();
    CustomTextField field;
    EXPECT_FALSE(field.isChanged());
    type(&field, QString(130, 'a'));
    EXPECT_EQ(127, field.text().size());
    EXPECT_TRUE(field.isChanged());
    field.setDefaultChangedFlag();
    EXPECT_FALSE(field.isChanged());
    // The field already holds its 127 characters, yet the attempt to type must still raise the
    // flag.
    type(&field, "b");
    EXPECT_TRUE(field.isChanged()) << "edits after the reset count again";

    CustomTextField other;
    // One non-ASCII character lowers the limit for the whole text from 127 to 63: of the 71
    // characters typed, the accented one and 62 letters stay.
    type(&other, QString::fromUtf8("\u00e9") + QString(70, 'a'));
    EXPECT_EQ(63, other.text().size());

    // A cut at the limit never leaves half of a surrogate pair.
    CustomTextField emoji;
    // Both limits are 4, so it does not matter which applies. "abc" plus the pair makes 5 units,
    // and a plain cut at 4 would keep the high surrogate alone; the whole emoji has to go.
    emoji.setLimitedCharSize(4, 4);
    emoji.setText("abc");
    emoji.setCursorPosition(3);
    type(&emoji, QString::fromUtf8("\U0001F600"));
    EXPECT_EQ("abc", emoji.text());
}

TEST(CustomTextView, LimitsAndChangeFlag) {
    qtApp();
    CustomTextView view;
    view.setTextUnchanged("starting text");
    EXPECT_FALSE(view.isChanged());
    // With everything selected, the first key replaces the starting text, so the 255 counted below
    // are all typed characters.
    view.selectAll();
    type(&view, QString(260, 'x'));
    EXPECT_EQ(255, view.toPlainText().size());
    EXPECT_TRUE(view.isChanged());
    view.setDefaultChangedFlag();
    EXPECT_FALSE(view.isChanged());
    view.clear();
    // One wide character brings the limit down from 255 to 127, counting that character itself.
    type(&view, QString::fromUtf8("\u65e5") + QString(130, 'x'));
    EXPECT_EQ(127, view.toPlainText().size());
}

TEST(OnlyNumberTextField, InputFilterTable) {
    qtApp();
    OnlyNumberTextField decimal;
    decimal.setFormat("#.0", 6, 1);
    OnlyNumberTextField whole;
    whole.setFormat("#", 4, 0);
    // A lone "." passes because it is a step towards ".5", and "" passes so that the field can be
    // emptied. "1234567" is one character over the limit of 6, "12345" one over the limit of 4.
    const struct {
        OnlyNumberTextField* field;
        const char* text;
        bool accepted;
    } cases[] = {
        {&decimal, "12.3", true},  {&decimal, "12.34", false}, {&decimal, "-1", false},
        {&decimal, "+1", false},   {&decimal, ".", true},      {&decimal, "1234567", false},
        {&decimal, "12a", false},  {&decimal, "1.2.3", false}, {&decimal, "", true},
        {&decimal, "12,3", false}, {&whole, "12", true},       {&whole, ".", false},
        {&whole, "1.5", false},    {&whole, "inf", false},     {&whole, "12345", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.accepted, c.field->shouldAccept(c.text)) << c.text;
    }
    // Typed through the keyboard, the refused keys never reach the text.
    type(&decimal, "12.34");
    EXPECT_EQ("12.3", decimal.text());
    // Keys are judged one by one: the dot is refused, then 5 is accepted after the 1 that stands
    // there, giving "15".
    type(&whole, "1.5");
    EXPECT_EQ("15", whole.text());
}

TEST(OnlyNumberTextField, ReadsBackNoValueForALoneDot) {
    qtApp();
    OnlyNumberTextField field;
    field.setFormat("#.0", 6, 1);
    type(&field, ".");
    EXPECT_EQ(".", field.text());
    // A dot may stay on screen, but it reads back as no value, just like an empty field.
    EXPECT_EQ(OnlyNumberTextField::kNoValue, field.formmatedStringValue());
    field.clear();
    EXPECT_EQ(OnlyNumberTextField::kNoValue, field.formmatedStringValue());
    field.setText(".5");
    EXPECT_EQ("0.5", field.formmatedStringValue());
}

TEST(OnlyNumberTextField, StepperFollowsAndClampsBack) {
    qtApp();
    NumberStepper stepper;
    stepper.setRange(0, 100);
    stepper.setSingleStep(0.1);
    OnlyNumberTextField& field = *stepper.field();
    field.setFormat("#.0", 6, 1);

    type(&field, "42.5");
    EXPECT_DOUBLE_EQ(42.5, stepper.value());
    EXPECT_EQ(0, field.outOfRange());

    field.clear();
    type(&field, "150");
    // 1 marks a value above the maximum. The typed text is kept as it is until a step or the end
    // of editing.
    EXPECT_EQ(1, field.outOfRange());
    EXPECT_EQ("150", field.formmatedStringValue());
    stepper.stepBy(-1); // the stepper's action: back to its maximum first
    // The step lands on 100 itself, not on 149.9 or 99.9: from outside the range, the first step
    // only returns to the bound.
    EXPECT_DOUBLE_EQ(100, stepper.value());
    EXPECT_EQ("100.0", field.text());
    EXPECT_EQ(0, field.outOfRange());

    // Tenths stepped from 0 show as their decimal form.
    stepper.setValue(0);
    // Adding 0.1 three times in doubles gives 0.30000000000000004, so the text must come from
    // rounding to the format's single decimal.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&stepper, Qt::Key_Up);
    }
    EXPECT_EQ("0.3", field.text());
    QTest::keyClick(&stepper, Qt::Key_Down);
    EXPECT_EQ("0.2", field.text());
    stepper.setValue(0.0);
    EXPECT_EQ("0.0", field.text());
}

TEST(OnlyNumberTextField, EndOfEditingNormalises) {
    qtApp();
    NumberStepper stepper;
    stepper.setRange(0, 100);
    OnlyNumberTextField& field = *stepper.field();
    field.setFormat("#.00", 6, 2);
    field.setText("7.");
    // setText() does not emit this signal, so the test emits it to start the normalising.
    emit field.editingFinished();
    EXPECT_EQ("7.00", field.text());
    EXPECT_DOUBLE_EQ(7, stepper.value());
    field.setText(".");
    emit field.editingFinished();
    // The stepper held 7 just before, so "0.00" shows that a lone dot ends as zero and does not
    // bring back the previous value.
    EXPECT_EQ("0.00", field.text());
    // Return in the control ends the editing the same way.
    field.setText("8.5");
    QTest::keyClick(&stepper, Qt::Key_Return);
    EXPECT_EQ("8.50", field.text());
}

// One control per value: the field is the stepper's editor, and at its size
// hint the field shows its longest text whole.
TEST(NumberStepper, OneControlWideEnoughForItsLongestText) {
    qtApp();
    for (const int length : {2, 3, 4}) {
        SCOPED_TRACE(length);
        QWidget window;
        auto* stepper = new NumberStepper(&window);
        stepper->field()->setFormat("#", uint16_t(length), 0);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(stepper);
        layout->addStretch();
        window.resize(10, 10); // the layout gives no control less than its minimum
        window.show();
        // The width checked below is set when the layout runs for the shown window, so the test
        // waits for that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(stepper, stepper->field()->parentWidget());
        // findChild searches all descendants, so a spin box hidden inside the stepper would be
        // found as well.
        EXPECT_EQ(nullptr, window.findChild<QDoubleSpinBox*>());
        const QString longest(length, QLatin1Char('8'));
        stepper->field()->setText(longest);
        const QLineEdit& edit = *stepper->field();
        const QMargins margins = edit.textMargins();
        EXPECT_GE(edit.width() - margins.left() - margins.right() - 4,
                  edit.fontMetrics().horizontalAdvance(longest))
            << "field " << edit.width() << " px";
    }
}

TEST(Panels, StartFolderTypesAndName) {
    qtApp();
    const QString dir = QString::fromStdString(test::makeTempDir("panel"));
    QFileDialog open;
    open.setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    QString start;
    // Filters and folder are read while the panel is open, before reject() closes it, to catch
    // what runModalWithExts set up.
    QTimer::singleShot(0, [&] {
        filters = open.nameFilters();
        start = open.directory().absolutePath();
        open.reject();
    });
    EXPECT_EQ(QDialog::Rejected, runModalWithExts(open, {"txt", "csv"}, dir));
    EXPECT_EQ(QStringList({"(*.txt *.csv)"}), filters);
    EXPECT_EQ(QDir(dir).absolutePath(), start);

    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    QStringList selected;
    QTimer::singleShot(0, [&] {
        selected = save.selectedFiles();
        save.reject();
    });
    EXPECT_EQ(QDialog::Rejected, runModalWithPath(save, dir, "result.txt"));
    // The test never sets the accept mode, so this value comes from runModalWithPath.
    EXPECT_EQ(QFileDialog::AcceptSave, save.acceptMode());
    ASSERT_EQ(1, selected.size());
    EXPECT_TRUE(selected[0].endsWith("/result.txt"));
}

// A panel given no folder opens in the documents folder (the home folder
// while there is none) until the user has chosen a file, then where that
// file is; never in the current folder.
TEST(Panels, WithoutAFolderStartWhereTheUserLastChose) {
    qtApp();
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString home = QString::fromStdString(test::makeTempDir("home"));
    qputenv("HOME", QFile::encodeName(home));
    // Qt looks up the user's configured documents folder under this directory, so leaving it alone
    // would let the real user's settings decide the result.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    EXPECT_EQ(home, documentsFolder());
    ASSERT_TRUE(QDir(home).mkdir("Documents"));
    const QString documents = home + "/Documents";
    EXPECT_EQ(documents, documentsFolder());
    const QString elsewhere = QString::fromStdString(test::makeTempDir("cwd"));
    const QString previous = QDir::currentPath();
    // The current folder differs from the expected ones, so a panel falling back to it would be
    // noticed.
    QDir::setCurrent(elsewhere);
    test::ScriptedInteraction ui;
    // The answers are used in the order of the four calls below. The first is a rejection, to show
    // that a cancelled panel does not count as a choice.
    ui.answerPanels({{QDialog::Rejected, {}},
                     {QDialog::Accepted, "/data/runs/result.csv"},
                     {QDialog::Rejected, {}},
                     {QDialog::Rejected, {}}});
    QFileDialog panel;
    runModalWithPath(panel, QString(), "result.csv");
    runModalWithPath(panel, QString(), "result.csv");
    runModalWithExts(panel, {"wav"}, QString());
    runModalWithExts(panel, {"wav"}, "/given");
    QDir::setCurrent(previous);
    QStringList starts;
    for (const test::Shown& s : ui.shown()) {
        starts << s.text;
    }
    qputenv("HOME", savedHome);
    // qgetenv returns a null array for an unset variable, which keeps "unset" apart from "set but
    // empty" when restoring.
    if (savedConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // Call two still starts in documents because call one was cancelled. Its accepted file makes
    // call three start in /data/runs, even with another file type, and an explicit folder wins in
    // call four.
    EXPECT_EQ(QStringList({documents, documents, "/data/runs", "/given"}), starts);
}

#include "widgets_test.moc"
