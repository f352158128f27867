/*
 * Builds and parses the argument lists that start two companion programs, the wizard and the
 * runner. Each builder and its parser share the same words and flag order. Parsing is strict: a
 * wrong length, a misplaced flag or an unknown word gives nullopt, while free text values are
 * taken over unchecked.
 */
#include "ac_companion_arguments.h"

namespace orv::app {

namespace {

constexpr char kChart[] = "m";
constexpr char kVerification[] = "v";
constexpr char kCalibration[] = "cal";
constexpr char kColorCheck[] = "col";
constexpr char kStandAlone[] = "sa";
constexpr char kGrouped[] = "lg";

// The runner's flags in order; each is followed by its value.
constexpr const char* kRunnerFlags[] = {"-id",       "-type", "-name",  "-serial",
                                        "-devmodel", "-mode", "-group", "-paper"};

// One of two words: the first gives true, the second false.
std::optional<bool> either(const QString& word, const char* yes, const char* no) {
    if (word == QLatin1String(yes)) {
        return true;
    }
    if (word == QLatin1String(no)) {
        return false;
    }
    // Any other word is an error, not a default.
    return std::nullopt;
}

} // namespace

QStringList wizardArguments(const WizardCommandLine& line) {
    return {QStringLiteral("-f"), line.printerId,
            QStringLiteral("-m"), QLatin1String(line.chart ? kChart : kVerification),
            QStringLiteral("-l"), line.location};
}

std::optional<WizardCommandLine> parseWizardArguments(const QStringList& a) {
    // Seven entries are one leading element, which is not examined, plus the six that
    // wizardArguments builds. The size test comes first so that the indexes below exist.
    if (a.size() != 7 || a[1] != QLatin1String("-f") || a[3] != QLatin1String("-m") ||
        a[5] != QLatin1String("-l")) {
        return std::nullopt;
    }
    const std::optional<bool> chart = either(a[4], kChart, kVerification);
    if (!chart) {
        return std::nullopt;
    }
    return WizardCommandLine{a[2], a[6], *chart};
}

QStringList runnerArguments(const RunnerCommandLine& line) {
    // The order must match kRunnerFlags, since the loop pairs them by index.
    const QString values[] = {line.printerId,
                              line.connectionType,
                              line.connectionName,
                              line.serialNumber,
                              line.deviceModel,
                              QLatin1String(line.calibration ? kCalibration : kColorCheck),
                              QLatin1String(line.standAlone ? kStandAlone : kGrouped),
                              line.paper};
    QStringList arguments;
    for (size_t i = 0; i < std::size(kRunnerFlags); ++i) {
        arguments << QLatin1String(kRunnerFlags[i]) << values[i];
    }
    return arguments;
}

std::optional<RunnerCommandLine> parseRunnerArguments(const QStringList& a) {
    // Eight flags with values and one leading element make 1 + 2 * 8 = 17 entries.
    if (a.size() != 1 + 2 * qsizetype(std::size(kRunnerFlags))) {
        return std::nullopt;
    }
    for (size_t i = 0; i < std::size(kRunnerFlags); ++i) {
        if (a[1 + 2 * qsizetype(i)] != QLatin1String(kRunnerFlags[i])) {
            return std::nullopt;
        }
    }
    // The value of flag i stands at 2 + 2 * i: "-mode" is flag 5, so 12, and "-group" is flag 6,
    // so 14.
    const std::optional<bool> calibration = either(a[12], kCalibration, kColorCheck);
    const std::optional<bool> standAlone = either(a[14], kStandAlone, kGrouped);
    if (!calibration || !standAlone) {
        return std::nullopt;
    }
    return RunnerCommandLine{a[2], a[4], a[6], a[8], a[10], *calibration, *standAlone, a[16]};
}

} // namespace orv::app
