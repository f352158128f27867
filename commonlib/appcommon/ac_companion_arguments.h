// The command lines the console starts its companions with, built by the
// console and read by the wizard and the calibration runner: one place for
// both sides, so a flag cannot change on one side only.
#pragma once

#include <QStringList>

#include <optional>

namespace orv::app {

// The wizard's: "-f <printer id> -m <m|v> -l <location>".
struct WizardCommandLine {
    QString printerId;
    QString location;
    bool chart = true; // "m" a chart measurement, "v" a verification
};

// The arguments after the program path.
QStringList wizardArguments(const WizardCommandLine& line);
// `arguments` as the program got them, its path first; nothing when they
// are not seven in the order above with mode "m" or "v".
std::optional<WizardCommandLine> parseWizardArguments(const QStringList& arguments);

// The runner's: "-id <id> -type <t> -name <n> -serial <s> -devmodel <m>
// -mode <cal|col> -group <sa|lg> -paper <medium>"; a missing value is "".
struct RunnerCommandLine {
    QString printerId;
    QString connectionType;
    QString connectionName;
    QString serialNumber;
    QString deviceModel;
    bool calibration = true; // "cal"; "col" a colour check
    bool standAlone = true;  // "sa"; "lg" a printer of a group
    QString paper;
};

// The arguments after the program path.
QStringList runnerArguments(const RunnerCommandLine& line);
// `arguments` as the program got them, its path first; nothing when they
// are not seventeen with the flags, modes and groups above.
std::optional<RunnerCommandLine> parseRunnerArguments(const QStringList& arguments);

} // namespace orv::app
