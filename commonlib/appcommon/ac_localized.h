// The programs' user-visible texts, looked up by their "WID" keys.
#pragma once

#include <QHash>
#include <QString>

namespace orv::app {

// The text of `key` in the current string table; the key itself when the
// table has no text for it.
QString localizedString(const QString& key);

// True when the current string table has a text for `key`.
bool hasLocalizedString(const QString& key);

// Replaces the built-in English table (tests install one that maps every
// key to itself); an empty table restores the built-in one.
void installStringTable(const QHash<QString, QString>& table);

} // namespace orv::app
