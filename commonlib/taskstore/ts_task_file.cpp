/*
 * Stores a task record as XML and reads it back, one node per row of the parameter table. Both
 * directions build a row's path with the same helper, so loading looks where saving wrote. Saving
 * completes the whole document in memory before the file is touched.
 */
#include "ts_task_file.h"

#include "ts_xml.h"

namespace orv::taskstore {
namespace {

QString fullPath(size_t row) {
    return QStringLiteral("/task_log/") + QString::fromLatin1(parameterTable()[row].path);
}

} // namespace

// Recurses towards the root until a parent exists, then adds the missing nodes on the way back.
// For "/task_log/a/b" with only the root present, the inner call creates "a" and this one "b". A
// top-level path such as "/a" has its slash at 0 and is refused, so the root must already exist.
int c_measure_task_operator::append_element(QDomDocument& doc, const QString& path, QDomNode* out) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) {
        return xml::kNotParsable;
    }
    const QString parentPath = path.left(slash);
    const QString leaf = path.mid(slash + 1);
    QDomNode parent = xml::findFirst(doc, parentPath);
    if (parent.isNull()) {
        if (append_element(doc, parentPath, &parent) != xml::kDone || parent.isNull()) {
            return xml::kNotParsable;
        }
    }
    if (leaf.startsWith(QLatin1Char('@'))) {
        QDomElement e = parent.toElement();
        if (e.isNull()) {
            return xml::kNotParsable;
        }
        // Set empty first so that there is an attribute node to hand back; the caller fills in the
        // value.
        e.setAttribute(leaf.mid(1), QString());
        *out = e.attributeNode(leaf.mid(1));
    } else {
        *out = parent.appendChild(doc.createElement(leaf));
    }
    return out->isNull() ? xml::kNotParsable : xml::kDone;
}

int c_measure_task_operator::set_value_to_xmldoc(QDomDocument& doc, size_t row) const {
    QDomNode node;
    int rc = append_element(doc, fullPath(row), &node);
    if (rc != xml::kDone) {
        return rc;
    }
    const QString text = QString::fromStdString(value_to_string(row));
    if (node.isAttr()) {
        node.toAttr().setValue(text);
    } else if (!text.isEmpty()) {
        // An empty value still leaves its element in the document, just without a text child.
        node.appendChild(doc.createTextNode(text));
    }
    return xml::kDone;
}

int c_measure_task_operator::get_value_from_xmldoc(const QDomDocument& doc, size_t row) {
    QDomNode node = xml::findFirst(doc, fullPath(row));
    if (node.isNull()) {
        return xml::kNotParsable;
    }
    string_to_value(xml::textOf(node).toStdString(), row);
    return xml::kDone;
}

int c_measure_task_operator::save_xml() const {
    QDomDocument doc = xml::newDocument(QStringLiteral("task_log"));
    for (size_t row = 0; row < kParamCount; ++row) {
        if (set_value_to_xmldoc(doc, row) != xml::kDone) {
            return xml::kNotBuildable;
        }
    }
    if (taskFilePath().empty()) {
        return xml::kNotWritable;
    }
    return xml::writeAtomically(doc, taskFilePath());
}

int c_measure_task_operator::load_xml() {
    QDomDocument doc;
    // A failed parse returns before any member is changed.
    int rc = xml::parseFile(taskFilePath(), &doc);
    if (rc != xml::kDone) {
        return rc;
    }
    for (size_t row = 0; row < kParamCount; ++row) {
        get_value_from_xmldoc(doc, row); // a missing node keeps the member
    }
    return xml::kDone;
}

} // namespace orv::taskstore
