/*
 * Names a measured-data file after a time and an output type, gives a chosen path the extension
 * that goes with its type, and writes the data through the data manager, as CGATS or as delimited
 * text.
 */
#include "ac_measured_file.h"

#include "ac_cgats_data_manager.h"

#include <QDateTime>
#include <QFileInfo>

namespace orv::app {

QString measuredFileExtension(int type) {
    return type == kMeasuredComma ? QStringLiteral("csv") : QStringLiteral("txt");
}

QString measuredFileName(const QDateTime& now, int type) {
    const QDate d = now.date();
    const QTime t = now.time();
    return QStringLiteral("Lmx_MEASURED_%1%2%3%4%5.%6")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(measuredFileExtension(type));
}

QString withMeasuredFileExtension(const QString& path, int type) {
    if (path.isEmpty()) {
        return path;
    }
    // Only a dot inside the last path component, after its first character,
    // starts an extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = path;
    if (dot > 0) {
        // With "run.v1/data.txt" and the comma type, the name is "data.txt" and its dot is at 4,
        // so 8 - 4 = 4 characters go and the result is "run.v1/data.csv".
        stem.chop(name.size() - dot);
    }
    return stem + QLatin1Char('.') + measuredFileExtension(type);
}

std::optional<LMXCDL_FileType> measuredTextKind(int type) {
    switch (type) {
    case kMeasuredComma:
        return LMXCDL_FILETYPE_COMMA;
    case kMeasuredTab:
        return LMXCDL_FILETYPE_TAB;
    default:
        return std::nullopt;
    }
}

LMXCDL_RESULT writeMeasuredFile(CGATSDataManager& data, const QString& path, int type) {
    if (type == kMeasuredCgats) {
        return data.writeCGATS(path);
    }
    const std::optional<LMXCDL_FileType> kind = measuredTextKind(type);
    // A number without a kind ends here with the error code; the data manager is not called for
    // it.
    return kind ? data.writeText(path, *kind) : LMXCDL_RESULT{LMXCDL_CGATS_BAD_ARGUMENT};
}

} // namespace orv::app
