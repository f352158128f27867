// The programs' user-visible texts, looked up by their "WID" keys.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace orv::app {

// The text of `key` in the current string table. A key the table has no
// text for is logged and gives missingTextSentence(key), never the bare key;
// an empty key gives an empty text.
QString localizedString(const QString& key);

// What a person reads in place of a key that has no text: a plain sentence
// naming the key.
QString missingTextSentence(const QString& key);

// For texts that are their own key (a bundle's name or copyright): the
// table's text when it has one, else `text` unchanged.
QString localizedTextOrItself(const QString& text);

// True when the current string table has a text for `key`.
bool hasLocalizedString(const QString& key);

// Every key the built-in English table has a text for.
QStringList builtInStringKeys();

// Replaces the built-in English table (tests install one that maps every
// key to itself); an empty table restores the built-in one.
void installStringTable(const QHash<QString, QString>& table);

} // namespace orv::app
