/*
 * Reads, searches and writes the store's XML through Qt's DOM classes and reports file outcomes as
 * Status codes. A file is parsed into a QDomDocument, nodes are found in it by slash paths, and a
 * changed document is serialised whole and replaces the file in one step. QDomNode values are
 * handles onto a shared tree, so an element returned by a search or an append still edits the
 * document it came from.
 */
#include "ts_xml.h"

#include "fsutil/fs_file.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace orv::taskstore::xml {
namespace {

// Depth-first search in document order: the first descendant chain of
// `node`'s children that matches steps[i..].
QDomNode search(const QDomNode& node, const QStringList& steps, int i) {
    const QString& step = steps[i];
    if (step.startsWith(QLatin1Char('@'))) {
        // An attribute has no children to descend into, so "@x" counts only as the last step:
        // "a/@x/b" finds nothing.
        if (i + 1 != steps.size() || !node.isElement()) {
            return {};
        }
        return node.toElement().attributeNode(step.mid(1));
    }
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement() || child.nodeName() != step) {
            continue;
        }
        if (i + 1 == steps.size()) {
            return child;
        }
        // A dead end below one child does not end the search. For "a/b" with a first "a" that
        // holds no "b", the loop goes on to the next "a".
        QDomNode found = search(child, steps, i + 1);
        if (!found.isNull()) {
            return found;
        }
    }
    return {};
}

} // namespace

int parseFile(const std::string& path, QDomDocument* doc) {
    struct stat st {};
    // A folder or other special file counts as missing, just like a path that stat() cannot reach.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return kMissing;
    }
    // Checked before readAll(), which takes the whole file into memory; a file of exactly
    // kMaxFileBytes is still read.
    if (st.st_size > kMaxFileBytes) {
        return kNotParsable;
    }
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        return kNotParsable;
    }
    const QByteArray bytes = f.readAll();
    // No DTD is ever loaded or expanded: the store's files need none.
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY")) {
        return kNotParsable;
    }
    // Parsed into a local document so that the caller's `doc` stays untouched on every failure.
    QDomDocument parsed;
    if (!parsed.setContent(bytes)) {
        return kNotParsable;
    }
    *doc = parsed;
    return kDone;
}

QDomNode findFirst(const QDomNode& context, const QString& path) {
    QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty()) {
        return {};
    }
    QDomNode start = context;
    // From the document the first step names the root element itself, as in "/root/item"; from an
    // element the first step names one of its children. Empty steps are dropped, so "a//b" means
    // the same as "a/b".
    if (path.startsWith(QLatin1Char('/'))) {
        start = context.isDocument() ? context : context.ownerDocument();
    }
    return search(start, steps, 0);
}

// A null node gives an empty string, so the result of findFirst can be passed straight in; a
// missing node and an empty one then read alike.
QString textOf(const QDomNode& node) {
    if (node.isAttr()) {
        return node.toAttr().value();
    }
    return node.toElement().text();
}

QDomElement appendTextElement(QDomDocument& doc, QDomNode parent, const QString& name,
                              const QString& text) {
    QDomElement e = doc.createElement(name);
    // Without a text node an empty value is written as an empty element.
    if (!text.isEmpty()) {
        e.appendChild(doc.createTextNode(text));
    }
    parent.appendChild(e);
    return e;
}

QDomDocument newDocument(const QString& rootName) {
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction(
        "xml", QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    doc.appendChild(doc.createElement(rootName));
    return doc;
}

int writeAtomically(const QDomDocument& doc, const std::string& path, mode_t mode) {
    const QByteArray bytes = doc.toByteArray(2);
    return fsutil::writeFileAtomic(path, bytes.constData(), size_t(bytes.size()), mode)
               ? kDone
               : kNotWritable;
}

int writeAtomically(const QDomDocument& doc, const std::string& path) {
    return writeAtomically(doc, path, fsutil::kPrivateFileMode);
}

} // namespace orv::taskstore::xml
