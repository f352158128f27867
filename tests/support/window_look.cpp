/*
 * Inspects a shown window's widgets for layout faults, finds controls by their text and saves
 * pictures. lookFaults() walks all descendants once, judging text on each visible one and
 * gathering the stand-alone controls, then compares those in pairs for overlap. Sizes come from
 * the widgets' fonts and style, so results follow the platform and style in use. The window must
 * be visible first: the searches find nothing in a hidden one.
 */
#include "window_look.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace orv::test {
namespace {

// A QLineEdit's own room beside its text, on each side.
constexpr int kLineEditMargin = 2;

// Falls back to the class name, so a widget without an object name can still be told apart in a
// message.
QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

QString describe(const QWidget* w, const QString& text) {
    return text.isEmpty() ? nameOf(w) : nameOf(w) + " \"" + text + "\"";
}

// Parts of a compound control (a spin box's editor, a pop-up's, a table's
// header) are judged with the control.
bool insideCompound(const QWidget* w, const QWidget* window) {
    // The climb starts at the parent, so a compound control does not count as inside itself, and
    // it ends at the window, whatever that is embedded in.
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QTabBar*>(p) ||
            qobject_cast<const QTextEdit*>(p) || qobject_cast<const QPlainTextEdit*>(p)) {
            return true;
        }
    }
    return false;
}

bool isControl(const QWidget* w) {
    // A label with neither text nor picture draws nothing of its own, so it may lie under other
    // controls.
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        return !label->text().isEmpty() || !label->pixmap().isNull();
    }
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

// isVisibleTo() answers as if the window were shown, hence the second test for the window itself.
bool shown(const QWidget* w, const QWidget* window) {
    return w->isVisibleTo(window) && window->isVisible();
}

// Where `w` is drawn in `window`: its rectangle cut by every parent's.
QRect drawnRect(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint()), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        // A child 100 px wide in a parent 80 px wide counts as 80. One scrolled wholly out of view
        // becomes a null rectangle, which intersects nothing.
        r &= QRect(p->mapTo(window, QPoint()), p->size());
    }
    return r;
}

QString buttonText(const QAbstractButton* b) {
    QString t = b->text();
    // Mnemonic marks are not drawn as characters, so "&Save" is measured and compared as "Save".
    t.remove(QLatin1Char('&'));
    return t;
}

// The width a push button's text and icon need inside its frame: its size
// hint, unless that is only the style's least width for any button.
int pushButtonNeeds(const QPushButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    int w = b->fontMetrics().horizontalAdvance(buttonText(b));
    if (!b->icon().isNull()) {
        w += b->iconSize().width() + 4;
    }
    // The frame counts on both sides with one spare pixel each. Text of 50 px, a 16 px icon and a
    // frame of 2 need 50 + 20 + 6 = 76.
    w += 2 * (b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, b) + 1);
    return std::min(w, b->sizeHint().width());
}

// The room a line edit gives its text.
int lineEditRoom(const QLineEdit* e) {
    const QMargins m = e->textMargins();
    int frame = 0;
    if (e->hasFrame()) {
        frame = 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    }
    // A 100 px field without text margins and with a 1 px frame leaves 100 - 4 - 2 = 94. The
    // result can be negative in a very narrow field, so callers compare it and never use it as a
    // size.
    return e->width() - m.left() - m.right() - 2 * kLineEditMargin - frame;
}

int comboRoom(const QComboBox* c) {
    QStyleOptionComboBox option;
    option.initFrom(c);
    option.editable = c->isEditable();
    // The style is asked because the arrow's share of the width differs between styles. initFrom()
    // fills in only general widget state, so the editable flag is set by hand.
    return c->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c)
        .width();
}

// Appends at most one fault for a widget, from the first kind that matches. Kinds not listed here
// add nothing.
void textFaults(const QWidget* w, QStringList* faults) {
    auto cut = [&](const QString& what, int has, int needs) {
        *faults << QStringLiteral("%1 is cut: %2 px for %3 px").arg(what).arg(has).arg(needs);
    };
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty()) {
            return;
        }
        if (label->wordWrap()) {
            // A wrapping label adapts its lines to its width, so only the height can fall short.
            const int needs = label->heightForWidth(label->width());
            if (label->height() < needs) {
                cut(describe(w, label->text()) + " (height)", label->height(), needs);
            }
        } else if (label->width() < label->sizeHint().width()) {
            cut(describe(w, label->text()), label->width(), label->sizeHint().width());
        }
    } else if (const auto* push = qobject_cast<const QPushButton*>(w)) {
        if (!push->text().isEmpty() && push->width() < pushButtonNeeds(push)) {
            cut(describe(w, buttonText(push)), push->width(), pushButtonNeeds(push));
        }
    } else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* b = static_cast<const QAbstractButton*>(w);
        if (b->width() < b->sizeHint().width()) {
            cut(describe(w, buttonText(b)), b->width(), b->sizeHint().width());
        }
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // The displayed text is measured, not the stored one: a password field shows mask
        // characters of another width.
        const QString text = edit->displayText();
        const int needs = edit->fontMetrics().horizontalAdvance(text);
        if (!text.isEmpty() && lineEditRoom(edit) < needs) {
            cut(describe(w, text), lineEditRoom(edit), needs);
        }
    } else if (qobject_cast<const QAbstractSpinBox*>(w)) {
        // A spin box is its number and its arrows: arrows alone show nothing.
        const auto* editor = w->findChild<QLineEdit*>();
        // The number itself is not measured here; the editor is a line edit of its own and gets
        // that check when the walk reaches it.
        if (!editor || !editor->isVisible() || lineEditRoom(editor) <= 0) {
            *faults << QStringLiteral("%1 shows no number").arg(nameOf(w));
        }
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        const int needs = combo->fontMetrics().horizontalAdvance(combo->currentText());
        // An editable box is left to the check of its inner line edit, which would otherwise
        // report the same cut twice.
        if (!combo->isEditable() && comboRoom(combo) < needs) {
            cut(describe(w, combo->currentText()), comboRoom(combo), needs);
        }
    }
}

} // namespace

QStringList lookFaults(QWidget* window) {
    QStringList faults;
    std::vector<const QWidget*> controls;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // Dialogs and pop-ups owned by the window are among its children too, but they have their
        // own place on the screen and are not part of its layout.
        if (!shown(w, window) || w->isWindow()) {
            continue;
        }
        // Text is judged wherever it is drawn, also inside compound controls.
        textFaults(w, &faults);
        if (!isControl(w) || insideCompound(w, window)) {
            continue;
        }
        const QRect r(w->mapTo(window, QPoint()), w->size());
        // The full rectangle is tested, since one cut by the parents would hide the part that
        // sticks out.
        if (!window->rect().contains(r)) {
            faults << QStringLiteral("%1 sticks out of the window").arg(nameOf(w));
        }
        controls.push_back(w);
    }
    for (size_t i = 0; i < controls.size(); ++i) {
        // Starting at i + 1 compares each pair once: three controls give 0-1, 0-2 and 1-2.
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QWidget* a = controls[i];
            const QWidget* b = controls[j];
            // A control nested in another lies within it by design.
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                continue;
            }
            if (drawnRect(a, window).intersects(drawnRect(b, window))) {
                faults << QStringLiteral("%1 and %2 overlap").arg(nameOf(a), nameOf(b));
            }
        }
    }
    return faults;
}

QStringList controlsShowing(QWidget* window, const QString& text) {
    QStringList found;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!shown(w, window)) {
            continue;
        }
        QString shownText;
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            shownText = edit->displayText();
        } else if (const auto* label = qobject_cast<const QLabel*>(w)) {
            shownText = label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            shownText = buttonText(button);
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            // An editable pop-up shows its text in its own field.
            shownText = combo->isEditable() ? QString() : combo->currentText();
        }
        // Only an exact, whole match counts, and an empty `text` finds nothing. A name appears
        // once per matching widget, so duplicates show up in the list.
        if (!shownText.isEmpty() && shownText == text) {
            found << nameOf(w);
        }
    }
    return found;
}

QString keepWindowPicture(QWidget* w, const QString& folder, const QString& name) {
    const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/" + folder;
    QDir().mkpath(dir);
    const QString path = dir + "/" + name + ".png";
    // A failed folder creation needs no check of its own, as saving then fails and the empty
    // result tells the caller.
    return w->grab().save(path) ? path : QString();
}

} // namespace orv::test
