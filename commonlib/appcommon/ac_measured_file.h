// The measured-data result file as the wizard writes it after a run and the
// console exports it from the history: the three output types of the type
// pop-ups, their extensions, the name proposed for a new file and how each
// type is written by the colour data plug-in.
#pragma once

#include "ac_cdl_loader.h"

#include <QString>

#include <optional>

class CGATSDataManager;
class QDateTime;

namespace orv::app {

// Output types of the measured-data pop-ups, in pop-up order; the numbers
// are stored in task files and passed between the programs.
enum MeasuredFileType : int {
    kMeasuredCgats = 0, // a CGATS file
    kMeasuredComma = 1, // comma-separated text
    kMeasuredTab = 2,   // tab-separated text
};

// "csv" for comma-separated text, "txt" for the other types.
QString measuredFileExtension(int type);

// "Lmx_MEASURED_YYYYMMDDhhmm.<ext>" for `now` and the output type.
QString measuredFileName(const QDateTime& now, int type);

// `path` with the extension of its last component replaced by the type's
// extension; empty stays empty. A component starting with its only dot
// (".hidden") is a hidden file's whole name, not an extension, so it is kept.
QString withMeasuredFileExtension(const QString& path, int type);

// The colour data plug-in's text kind of a delimited type; none for CGATS
// and for a number no type has.
std::optional<LMXCDL_FileType> measuredTextKind(int type);

// Writes `data` to `path` as `type` says; LMXCDL_CGATS_BAD_ARGUMENT for a
// number no type has.
LMXCDL_RESULT writeMeasuredFile(CGATSDataManager& data, const QString& path, int type);

} // namespace orv::app
