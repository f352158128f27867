// A task record with its task file: the XML file that stores one record, root
// "task_log", one element per parameter in table order.
#pragma once

#include "ts_task_record.h"

#include <QDomDocument>
#include <QDomNode>

#include <string>

namespace orv::taskstore {

class c_measure_task_operator : public c_measure_task {
public:
    using c_measure_task::c_measure_task;
    c_measure_task_operator() = default;
    c_measure_task_operator(const c_measure_task& other) : c_measure_task(other) {}

    // Reads the task file into the members; nodes that are missing leave
    // their members as they are. 0, 3 missing file, 6 not parsable.
    virtual int load_xml();
    // Writes all 77 members to the task file, atomically; its folder must
    // exist. 0, 5 not buildable (nothing written), 8 not writable.
    virtual int save_xml() const;

    // Sets row `row` from the first node of its path in `doc`; 6 when none.
    int get_value_from_xmldoc(const QDomDocument& doc, size_t row);
    // Places row `row`'s node in `doc` and writes the member's text into it.
    int set_value_to_xmldoc(QDomDocument& doc, size_t row) const;
    // Creates the node named by `path` (below "/task_log"), making missing
    // parents; the leaf is always new. 0 or 6.
    static int append_element(QDomDocument& doc, const QString& path, QDomNode* out);
};

} // namespace orv::taskstore
