#include "run_chart_files.h"

#include "ac_cgats_data_manager.h"

#include <QDir>
#include <QFileInfo>

namespace orv::wizmora {

namespace {

// Shipped with the charts, but a licence text, not a chart.
constexpr char kCopyrightNotice[] = "cgats-copyright.txt";

} // namespace

std::optional<QStringList> listChartFiles(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        return std::nullopt;
    }
    QStringList paths;
    // Hidden entries are listed so that the rule below, not the listing's
    // own idea of hidden, decides what is skipped.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& e : entries) {
        if (e.isDir() || e.fileName().startsWith('.') || e.fileName() == kCopyrightNotice) {
            continue;
        }
        paths << e.absoluteFilePath();
    }
    return paths;
}

ChartPatches readChartPatches(const QString& path, int64_t maxPatches) {
    ChartPatches out;
    auto cgats = CGATSDataManager::create();
    std::optional<QVariantList> rgb;
    if (cgats && cgats->readFile(path) == 0) {
        rgb = cgats->RGBDataArray();
    }
    if (!rgb || rgb->isEmpty()) {
        out.fault = ChartFault::Unreadable;
        return out;
    }
    if (rgb->size() > maxPatches) {
        out.fault = ChartFault::TooManyPatches;
        return out;
    }
    out.patches.reserve(size_t(rgb->size()));
    for (const QVariant& v : *rgb) {
        const QVariantMap m = v.toMap();
        out.patches.push_back(
            {m.value("r").toDouble(), m.value("g").toDouble(), m.value("b").toDouble()});
    }
    out.fault = ChartFault::None;
    return out;
}

} // namespace orv::wizmora
