// Text controls of the console and the wizard: fields that cut their text to
// a length depending on whether it is half-width and remember whether the
// user changed it, and a numeric field kept in step with a stepper.
#pragma once

#include <QAbstractSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orv::app {

class NumberStepper;

// A one-line field for names: at most 127 half-width or 63 other characters.
class CustomTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CustomTextField(QWidget* parent = nullptr);
    // Limits for half-width text and for any other text (UTF-16 units).
    void setLimitedCharSize(int halfCharSize, int bigCharSize);
    // True once the user has changed the text (since made or since
    // setDefaultChangedFlag).
    bool isChanged() const { return isChange_; }
    // The current text counts as unchanged again (a panel shown anew).
    void setDefaultChangedFlag() { isChange_ = false; }

private:
    void textDidChange();

    bool isChange_ = false;
    int halfCharSize_ = 127;
    int bigCharSize_ = 63;
};

// A multi-line view for comments: at most 255 half-width or 127 other characters.
class CustomTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CustomTextView(QWidget* parent = nullptr);
    // Shows `text` as the starting text: neither cut nor counted as a change.
    void setTextUnchanged(const QString& text);
    bool isChanged() const { return isChange_; }
    void setDefaultChangedFlag() { isChange_ = false; }

private:
    void didChangeText();

    bool isChange_ = false;
    bool applying_ = false;
};

// A field that takes only non-negative decimal numbers of a given shape
// ("#", "#.0", "#.00"), always with "." as the decimal mark.
class OnlyNumberTextField : public QLineEdit {
    Q_OBJECT
public:
    // What formmatedStringValue() gives for an empty field or a lone ".".
    static constexpr const char* kNoValue = "-2147483648";

    explicit OnlyNumberTextField(QWidget* parent = nullptr);
    // Pattern (empty for none), most characters, most digits after ".".
    void setFormat(const QString& pattern, uint16_t inputLength, uint16_t pointLen);
    // Most characters the field takes.
    uint16_t inputLength() const { return maxLen_; }
    // Keeps `stepper` in step with the field (not owned).
    void setSynchronizeStepper(NumberStepper* stepper);
    // Parses `text` and moves the stepper there (0 when it does not parse).
    void setStepperValue(const QString& text);
    // Shows the stepper's value (its action).
    void takeDoubleValueFrom(NumberStepper* stepper);
    // The text normalised for reading.
    QString formmatedStringValue() const;
    // 1 when the last number lay above the stepper's maximum, -1 below its
    // minimum, 0 inside.
    int32_t outOfRange() const { return outofrange_; }

    // The input filter: may `newText` replace the field's text?
    bool shouldAccept(const QString& newText) const;

private:
    class Filter;
    bool hasFormatter() const { return hasFormatter_; }
    // The pattern's text of `value` (rounded down to two places).
    QString formatted(double value) const;
    // The display form: the pattern's text, "0" before a leading ".", "0" when empty.
    QString displayForm(double value) const;
    // `text` as a number with "."; 0 when it does not parse.
    static double parse(const QString& text, bool* ok = nullptr);
    void moveStepperTo(double value);
    void textShouldEndEditing();

    bool hasFormatter_ = false;
    QString formatString_;
    int patternDecimals_ = 0;
    uint16_t maxLen_ = 0;
    uint16_t pointLen_ = 0;
    QPointer<NumberStepper> targetStepper_;
    int32_t outofrange_ = 0;
};

// A number field with its stepper as one control: the field is the control's
// editor and the stepper's arrows sit in the same frame, so a value shows
// once. The stepper's value stays inside its range while the field may hold
// a typed number outside it, for the field's reader to refuse. The field
// keeps its own outlet name; the control is as wide as the field's longest
// text.
class NumberStepper : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumberStepper(QWidget* parent = nullptr);

    OnlyNumberTextField* field() const { return field_; }
    void setRange(double minimum, double maximum);
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    void setSingleStep(double step) { step_ = step; }
    double value() const { return value_; }
    // Moves the stepper, kept inside its range; valueChanged when it moved.
    void setValue(double value);

    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void valueChanged(double value);

protected:
    StepEnabled stepEnabled() const override;

private:
    OnlyNumberTextField* field_;
    double minimum_ = 0;
    double maximum_ = 99;
    double step_ = 1;
    double value_ = 0;
};

// The width `field` needs to show `text` whole.
int fieldWidthFor(const QLineEdit* field, const QString& text);

// Keeps `field` at least as wide as its text (and as `leastCharacters`
// digits), up to most of its screen, so a file name or path it shows is not
// cut; the window around it grows with it.
void keepTextWhole(QLineEdit* field, int leastCharacters);

// The user's documents folder, or the home folder when there is no
// documents folder (a panel asked for a missing folder would open in the
// folder the program was started from).
QString documentsFolder();

// Open panel: starts in `path` (when given, else in the folder of the file
// last chosen in a panel of this program, else in documentsFolder()), offers `exts` (when given)
// and returns the dialog's answer (QDialog::Accepted 1, Rejected 0); on Accepted *chosen (when
// given) is the chosen file. Runs through userInteraction() (ac_user_interaction.h), so tests
// script the answer.
int runModalWithExts(QFileDialog& panel, const QStringList& exts, const QString& path,
                     QString* chosen = nullptr);
// Save panel: starts in `path` (or where an open panel would) with the name
// `file` (when given); answers as runModalWithExts.
int runModalWithPath(QFileDialog& panel, const QString& path, const QString& file,
                     QString* chosen = nullptr);

} // namespace orv::app
