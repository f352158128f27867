// The small part of XML the task store needs: parse a file, find the first
// node of a slash path in document order, and write a document atomically.
#pragma once

#include <QDomDocument>
#include <QDomNode>
#include <QString>

#include <string>
#include <sys/types.h>

namespace orv::taskstore::xml {

// Store status codes (also the result codes of every store operation).
enum Status : int {
    kDone = 0,
    kEmptyIndexPath = 2,
    kMissing = 3,
    kNoFolder = 4,
    kNotBuildable = 5,
    kNotParsable = 6,
    kNotWritable = 8,
    kBusy = 9, // the store lock was held elsewhere for the whole wait
};

// Largest store file we read; anything bigger is not ours.
inline constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Parses the file at `path`: kDone, kMissing when there is no such file,
// kNotParsable when it cannot be read or parsed.
int parseFile(const std::string& path, QDomDocument* doc);

// The first node matching `path` below `context` in document order: element
// names separated by "/", a last step "@name" selects an attribute; a path
// beginning with "/" starts at the document. Null when nothing matches.
QDomNode findFirst(const QDomNode& context, const QString& path);

// The text value of a node (all text below an element, an attribute's value).
QString textOf(const QDomNode& node);

// Appends element `name` with text `text` to `parent`.
QDomElement appendTextElement(QDomDocument& doc, QDomNode parent, const QString& name,
                              const QString& text);

// Writes `doc` pretty-printed as UTF-8 with its declaration to `path`
// atomically, as a file of `mode`: kDone or kNotWritable.
int writeAtomically(const QDomDocument& doc, const std::string& path, mode_t mode);
// The same for a store file: the user's alone, like the settings.
int writeAtomically(const QDomDocument& doc, const std::string& path);

// A new document with the declaration and root element `rootName`.
QDomDocument newDocument(const QString& rootName);

} // namespace orv::taskstore::xml
