/*
 * Limits and formats what users type, keeps a number field and its stepper in step, sizes line
 * edits to their text and runs file panels. A typed number passes the field's filter, then moves
 * the stepper silently; a step of the stepper comes back through its valueChanged signal and
 * rewrites the field. Typed values beyond the stepper's range are remembered in outofrange_,
 * because the stepper itself can hold only the clamped value. The file panels share the folder
 * last chosen from and leave the running of the dialog to userInteraction().
 */
#include "ac_text_fields.h"

#include "ac_string_utils.h"
#include "ac_user_interaction.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QValidator>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace orv::app {

// ---- CustomTextField

CustomTextField::CustomTextField(QWidget* parent) : QLineEdit(parent) {
    // textEdited fires for the user's edits but not for setText, so the cut in textDidChange does
    // not call itself, and text set by the program is neither cut nor counted as a change.
    connect(this, &QLineEdit::textEdited, this, &CustomTextField::textDidChange);
}

void CustomTextField::setLimitedCharSize(int halfCharSize, int bigCharSize) {
    halfCharSize_ = halfCharSize;
    bigCharSize_ = bigCharSize;
}

void CustomTextField::textDidChange() {
    const QString current = text();
    // One character outside ASCII puts the whole text under bigCharSize_, so adding it to a long
    // ASCII text can cut off much of the end.
    const int limit = isHalfString(current) ? halfCharSize_ : bigCharSize_;
    if (current.size() > limit) {
        // Read before setText, which moves the cursor to the end; the old position is then bounded
        // by the shortened text.
        const int cursor = cursorPosition();
        const QString cut = truncateUtf16(current, limit);
        setText(cut);
        setCursorPosition(std::min<int>(cursor, int(cut.size())));
    }
    isChange_ = true;
}

// ---- CustomTextView

namespace {
constexpr int kViewHalfLimit = 255;
constexpr int kViewBigLimit = 127;
} // namespace

CustomTextView::CustomTextView(QWidget* parent) : QPlainTextEdit(parent) {
    // Unlike a line edit's textEdited, textChanged also fires for setPlainText. The applying_ flag
    // therefore has to mark the view's own writes, or they would set isChange_ and re-enter
    // didChangeText.
    connect(this, &QPlainTextEdit::textChanged, this, &CustomTextView::didChangeText);
}

void CustomTextView::setTextUnchanged(const QString& text) {
    applying_ = true;
    setPlainText(text);
    applying_ = false;
}

void CustomTextView::didChangeText() {
    if (applying_) {
        return;
    }
    const QString current = toPlainText();
    const int limit = isHalfString(current) ? kViewHalfLimit : kViewBigLimit;
    if (current.size() > limit) {
        applying_ = true;
        setPlainText(truncateUtf16(current, limit));
        moveCursor(QTextCursor::End);
        applying_ = false;
    }
    isChange_ = true;
}

// ---- OnlyNumberTextField

// Hands every edit of the field to its input filter.
class OnlyNumberTextField::Filter : public QValidator {
public:
    explicit Filter(OnlyNumberTextField* field) : QValidator(field), field_(field) {}
    State validate(QString& input, int&) const override {
        // There is no Intermediate state: a refused edit is undone by the line edit at once. An
        // empty text and a lone "." count as Acceptable, since QLineEdit withholds editingFinished
        // while its input is not acceptable.
        return field_->shouldAccept(input) ? Acceptable : Invalid;
    }

private:
    OnlyNumberTextField* field_;
};

OnlyNumberTextField::OnlyNumberTextField(QWidget* parent) : QLineEdit(parent) {
    setValidator(new Filter(this));
    connect(this, &QLineEdit::textEdited, this, [this](const QString& t) {
        // A deletion and a lone "." leave the stepper where it is.
        if (!t.isEmpty() && t != QLatin1String(".") && targetStepper_) {
            moveStepperTo(parse(t));
        }
    });
    connect(this, &QLineEdit::editingFinished, this, &OnlyNumberTextField::textShouldEndEditing);
}

// An empty pattern turns formatting off, but the two length limits still apply to typing. The
// pattern serves only to tell whether "." is allowed and how many decimals to keep: "0.00" has its
// dot at 1 and a size of 4, so patternDecimals_ is 2.
void OnlyNumberTextField::setFormat(const QString& pattern, uint16_t inputLength,
                                    uint16_t pointLen) {
    hasFormatter_ = false;
    outofrange_ = 0;
    formatString_.clear();
    patternDecimals_ = 0;
    maxLen_ = inputLength;
    pointLen_ = pointLen;
    if (!pattern.isEmpty()) {
        hasFormatter_ = true;
        formatString_ = pattern;
        const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
        patternDecimals_ = dot < 0 ? 0 : int(pattern.size() - dot - 1);
    }
    // Digits and "." only: an input method would only get in the way.
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void OnlyNumberTextField::setSynchronizeStepper(NumberStepper* stepper) {
    if (targetStepper_) {
        // Drops both connections made below for the earlier stepper, so that it no longer writes
        // into this field. Passing null just detaches.
        disconnect(targetStepper_, nullptr, this, nullptr);
    }
    targetStepper_ = stepper;
    if (stepper) {
        connect(stepper, &NumberStepper::valueChanged, this,
                [this, stepper] { takeDoubleValueFrom(stepper); });
        // Return in the stepper's frame ends the field's editing too.
        connect(stepper, &QAbstractSpinBox::editingFinished, this,
                &OnlyNumberTextField::textShouldEndEditing);
    }
}

// Judges the whole text as it would be after the edit, not the single key. Signs are refused here
// although parse accepts a leading "-".
bool OnlyNumberTextField::shouldAccept(const QString& newText) const {
    if (newText.isEmpty()) {
        return true; // a deletion
    }
    if (newText.contains(QLatin1Char('-')) || newText.contains(QLatin1Char('+'))) {
        return false;
    }
    if (hasFormatter_ && !formatString_.contains(QLatin1Char('.')) &&
        newText.contains(QLatin1Char('.'))) {
        return false;
    }
    if (newText.size() > maxLen_) {
        return false;
    }
    const QStringList parts = newText.split(QLatin1Char('.'));
    // With pointLen_ 1, "2.5" passes and "2.55" does not. A text with two dots has three parts,
    // skips this test and is refused by parse.
    if (parts.size() == 2 && parts[1].size() > pointLen_) {
        return false;
    }
    if (newText == QLatin1String(".")) {
        return true;
    }
    bool ok = false;
    parse(newText, &ok);
    return ok;
}

// The characters are checked before from_chars runs because that function would also take
// exponents, "inf" and "nan". ".5" and "5." are both readable. Unreadable text, including an empty
// one or ".", yields 0, so callers that must tell it from a real zero pass `ok`.
double OnlyNumberTextField::parse(const QString& text, bool* ok) {
    // One convention, ".", whatever the user's locale: the patterns use it
    // and the values go to files and job settings.
    const QByteArray bytes = text.toLatin1();
    bool digits = false;
    int dots = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.') {
            ++dots;
        } else if (!(c == '-' && i == 0)) {
            digits = false;
            dots = 2;
            break;
        }
    }
    double v = 0;
    bool good = digits && dots <= 1;
    if (good) {
        auto [p, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v);
        good = ec == std::errc() && p == bytes.constData() + bytes.size();
    }
    if (ok) {
        *ok = good;
    }
    return good ? v : 0;
}

QString OnlyNumberTextField::formatted(double value) const {
    // Rounded down to two places from the decimal form (so a stepper's 0.3,
    // binary 0.2999..., stays 0.3), then trailing zeros dropped down to the
    // pattern's own digits.
    const bool negative = value < 0;
    QString s = QString::number(std::fabs(value), 'f', 9);
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    QString whole = s.left(dot);
    // Digits past the second are cut, not rounded: 2.999 gives "2.99". With a pattern of one
    // decimal, 2.50 becomes "2.5" and 2.00 becomes "2.0"; with none, 2.00 becomes "2".
    QString frac = s.mid(dot + 1, 2);
    while (frac.size() > patternDecimals_ && frac.endsWith(QLatin1Char('0'))) {
        frac.chop(1);
    }
    QString out = frac.isEmpty() ? whole : whole + QLatin1Char('.') + frac;
    // The sign is put back only if a digit other than 0 is left, so -0.004 does not read as a
    // negative zero.
    if (negative && out.contains(QRegularExpression(QStringLiteral("[1-9]")))) {
        out.prepend(QLatin1Char('-'));
    }
    return out;
}

QString OnlyNumberTextField::displayForm(double value) const {
    QString s = formatted(value);
    if (s.startsWith(QLatin1Char('.'))) {
        s.prepend(QLatin1Char('0'));
    }
    return s.isEmpty() ? QStringLiteral("0") : s;
}

// Notes on which side of the range the value lies before setValue clamps it: with a maximum of
// 100, 150 sets outofrange_ to 1 and the stepper to 100. Signals are blocked because valueChanged
// would lead to takeDoubleValueFrom, which would replace the text being typed. Other listeners of
// the stepper do not hear of this move either.
void OnlyNumberTextField::moveStepperTo(double value) {
    NumberStepper* stepper = targetStepper_;
    if (!stepper) {
        return;
    }
    outofrange_ = value > stepper->maximum() ? 1 : value < stepper->minimum() ? -1 : 0;
    const bool blocked = stepper->blockSignals(true);
    stepper->setValue(value);
    stepper->blockSignals(blocked);
}

void OnlyNumberTextField::setStepperValue(const QString& text) {
    if (hasFormatter_ && targetStepper_) {
        moveStepperTo(parse(text));
    }
}

// Rewrites the text in its display form without bounding it: 150 over a maximum of 100 stays "150"
// and outofrange_ stays set. An empty field or a lone "." turns into zero.
void OnlyNumberTextField::textShouldEndEditing() {
    if (!hasFormatter_) {
        return;
    }
    const double value = parse(text());
    moveStepperTo(value);
    setText(displayForm(value));
}

void OnlyNumberTextField::takeDoubleValueFrom(NumberStepper* stepper) {
    if (!hasFormatter_ || !stepper) {
        return;
    }
    // The first step after an out-of-range entry lands on the limit. With 150 typed, a maximum of
    // 100 and a step of 1, the down arrow takes the stepper to 99; it is put back to 100 here and
    // the field shows 100. Blocking the signals keeps this correction from calling the method
    // again.
    if (outofrange_ != 0) {
        const bool blocked = stepper->blockSignals(true);
        stepper->setValue(outofrange_ < 0 ? stepper->minimum() : stepper->maximum());
        stepper->blockSignals(blocked);
        outofrange_ = 0;
    }
    setText(displayForm(stepper->value()));
}

QString OnlyNumberTextField::formmatedStringValue() const {
    if (!hasFormatter_) {
        return text();
    }
    const QString t = text();
    if (t.isEmpty() || t == QLatin1String(".")) {
        return QString::fromLatin1(kNoValue);
    }
    const double value = parse(t);
    QString s;
    // A value above the maximum is written with all its digits instead of being cut to two places,
    // so 150.125 stays "150.125". One below the minimum gets no such treatment.
    if (targetStepper_ && value > targetStepper_->maximum()) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
        s = QString::fromLatin1(buf, ec == std::errc() ? int(p - buf) : 0);
    } else {
        s = formatted(value);
    }
    if (s.startsWith(QLatin1Char('.'))) {
        s.prepend(QLatin1Char('0'));
    }
    return s.isEmpty() ? QStringLiteral("0") : s;
}

// ---- NumberStepper

NumberStepper::NumberStepper(QWidget* parent)
    : QAbstractSpinBox(parent), field_(new OnlyNumberTextField(this)) {
    // The field keeps its own input filter: the control takes it as its editor.
    setLineEdit(field_);
    // Makes the link two-way: the field moves this control as the user types, and the control's
    // valueChanged rewrites the field.
    field_->setSynchronizeStepper(this);
}

void NumberStepper::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    // A maximum below the minimum is raised to it, as std::clamp requires ordered bounds. Both
    // bounds must be set before setValue, which pulls the current value into the new range and
    // signals if it moved.
    maximum_ = std::max(minimum, maximum);
    setValue(value_);
    updateGeometry();
}

void NumberStepper::setValue(double value) {
    // Steps of a tenth add up binary remainders: keep the decimal value.
    constexpr double kPlaces = 1e6;
    // Three steps of 0.1 add up to 0.30000000000000004 and are stored as 0.3. Rounding comes
    // before clamping so that the result cannot leave the range. It also makes the exact
    // comparison below dependable; an unchanged value emits nothing.
    const double bounded = std::clamp(std::round(value * kPlaces) / kPlaces, minimum_, maximum_);
    if (bounded == value_) {
        return;
    }
    value_ = bounded;
    update(); // the arrows' enabling follows the value
    emit valueChanged(value_);
}

void NumberStepper::stepBy(int steps) {
    // No range check is needed: setValue clamps, so a step of 1 from 9.5 with a maximum of 10 ends
    // at 10.
    setValue(value_ + step_ * steps);
}

QAbstractSpinBox::StepEnabled NumberStepper::stepEnabled() const {
    if (isReadOnly() || !field_->isEnabled()) {
        return StepNone;
    }
    StepEnabled enabled = StepNone;
    // Follows the clamped value, not the text: with 150 typed over a maximum of 100, only the down
    // arrow is enabled.
    if (value_ < maximum_) {
        enabled |= StepUpEnabled;
    }
    if (value_ > minimum_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

QSize NumberStepper::sizeHint() const {
    // The style may change the font, which the measurements below depend on.
    ensurePolished();
    // Room for the longest text the field takes, the text margins of a line
    // edit and a blinking cursor, then the frame and the arrows around it.
    const int characters = std::max<int>(field_->inputLength(), 1);
    const int text = fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('0')));
    constexpr int kTextMargins = 2 * 2;
    constexpr int kCursor = 2;
    const QSize edit(text + kTextMargins + kCursor, field_->sizeHint().height());
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, edit, this);
}

QSize NumberStepper::minimumSizeHint() const {
    // Equal to the size hint, so a layout does not squeeze the control below its longest text.
    return sizeHint();
}

int fieldWidthFor(const QLineEdit* field, const QString& text) {
    const QMargins margins = field->textMargins();
    // A line edit's own margin of 2 on each side, its frame and room for the
    // cursor.
    const int frame =
        field->hasFrame()
            ? 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field)
            : 0;
    return field->fontMetrics().horizontalAdvance(text) + 2 * 2 + 2 + frame + margins.left() +
           margins.right();
}

void keepTextWhole(QLineEdit* field, int leastCharacters) {
    auto fit = [field, leastCharacters] {
        // The minimum follows the text both ways: it grows with a long text and shrinks again, but
        // not below the width of leastCharacters zeros.
        int width = std::max(fieldWidthFor(field, QString(leastCharacters, QLatin1Char('0'))),
                             fieldWidthFor(field, field->text()));
        if (const QScreen* screen = field->screen()) {
            // On a screen with 1920 available pixels the width stops at 1536, and longer text
            // scrolls.
            width = std::min(width, screen->availableGeometry().width() * 4 / 5);
        }
        field->setMinimumWidth(width);
    };
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
    // Text already in the field has sent no signal to this connection, so it is measured once now.
    fit();
}

// ---- panels

namespace {

// The folder of the file last chosen in a panel of this program.
QString& lastPanelFolder() {
    // Shared by the open and save panels and kept only until the process ends.
    static QString folder;
    return folder;
}

} // namespace

QString documentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The reported location may be empty or not exist as a folder; the home folder then stands in.
    return (!documents.isEmpty() && QFileInfo(documents).isDir()) ? documents : QDir::homePath();
}

namespace {

int runPanel(QFileDialog& panel, PanelRequest request, QString* chosen) {
    // Without a folder of the caller's, a panel opens where the user last
    // chose a file, else in the documents folder: never in the folder the
    // program happened to be started from.
    if (request.directory.isEmpty()) {
        request.directory = lastPanelFolder().isEmpty() ? documentsFolder() : lastPanelFolder();
    }
    const PanelAnswer answer = userInteraction().runPanel(panel, request);
    // A cancelled panel changes neither the remembered folder nor `*chosen`, so a caller's earlier
    // value survives. An accepted panel with an empty path still writes that empty path to
    // `*chosen`.
    if (answer.result == QDialog::Accepted && !answer.path.isEmpty()) {
        lastPanelFolder() = QFileInfo(answer.path).absolutePath();
    }
    if (chosen && answer.result == QDialog::Accepted) {
        *chosen = answer.path;
    }
    return answer.result;
}

} // namespace

int runModalWithExts(QFileDialog& panel, const QStringList& exts, const QString& path,
                     QString* chosen) {
    PanelRequest request;
    request.kind = PanelKind::Open;
    request.exts = exts;
    // An empty path is allowed and leads to the fallback folder in runPanel.
    request.directory = path;
    return runPanel(panel, request, chosen);
}

int runModalWithPath(QFileDialog& panel, const QString& path, const QString& file,
                     QString* chosen) {
    PanelRequest request;
    request.kind = PanelKind::Save;
    request.directory = path;
    request.fileName = file;
    return runPanel(panel, request, chosen);
}

} // namespace orv::app
