// What a person must be able to see in a shown window, checked on its
// widgets as laid out: no two controls drawn over each other, no text cut
// off, and each value shown once.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orv::test {

// The faults of `window` as it is shown, one sentence each naming the
// widgets: visible controls that overlap, labels and buttons narrower than
// their size hint (their text cut), fields narrower than the text they hold,
// and controls that stick out of the window.
QStringList lookFaults(QWidget* window);

// The visible controls of `window` that show `text` as their whole text
// (fields, labels, buttons, pop-ups), by object name or class.
QStringList controlsShowing(QWidget* window, const QString& text);

// Keeps a picture of `w` as <build>/artefacts/<folder>/<name>.png and
// answers its path (empty when it could not be written).
QString keepWindowPicture(QWidget* w, const QString& folder, const QString& name);

} // namespace orv::test
