// The chart files a measurement can print: which files of a folder are
// offered as charts, and whether a chart file can be printed at all. The
// pages that offer and take charts ask these; they show the answers.
#pragma once

#include "run_data_managers.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace orv::wizmora {

// The full paths of the charts `folder` offers, by name: every file except
// hidden ones and the copyright notice that ships beside the charts.
// Nothing when `folder` is missing or not a folder.
std::optional<QStringList> listChartFiles(const QString& folder);

// Why a chart file cannot be printed.
enum class ChartFault {
    None,          // printable
    Unreadable,    // missing, not a chart file, or without RGB patches
    TooManyPatches // more patches than the limit
};

struct ChartPatches {
    ChartFault fault = ChartFault::Unreadable;
    std::vector<RgbPatch> patches; // the chart's RGB patches; empty unless printable
};

// Reads the chart at `path` (the colour data plug-in must be bound) and
// checks it: RGB patches, at most `maxPatches` of them (exactly the limit
// passes). Every chart the wizard takes, chosen or restored, goes through
// here, so none reaches a run without these checks.
ChartPatches readChartPatches(const QString& path, int64_t maxPatches);

} // namespace orv::wizmora
