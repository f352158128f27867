// Starting the console's companions: the measurement wizard and the
// calibration runner inside the console's bundle. Each is started as its
// own process with an argument vector (never through a shell), so a value
// read from a printer stays one argument whatever it holds; the new
// process is registered with the companion list at once, so its start and
// finish notifications are believed.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orv::app {
class AppsOperator;
} // namespace orv::app

namespace orv::consolva {

class ConsoleViewDelegate;
class QVCAPrinterManager;
struct ConsoleViewContext;

// The companions' executables below the bundle's Contents folder.
QString wizardExecutablePath(const QString& contentsFolder);
QString runnerExecutablePath(const QString& contentsFolder);

// The wizard's arguments for a chart measurement ("m") or a verification ("v").
QStringList wizardArguments(const QString& printerId, const QString& location, bool chart);

// The runner's sixteen arguments for the printer of outline row `item`:
// "-mode" is `mode` ("cal" or "col"), "-group" "sa" for a stand-alone
// printer, else "lg"; a missing value is passed as "".
QStringList runnerArguments(const QVCAPrinterManager& registry, const QVariantMap& item,
                            const QString& mode);

// Starts `program` with `arguments`, not waited for, and registers its pid
// with `apps` (when given). The pid, or nothing when it did not start.
std::optional<qint64> launchCompanion(const QString& program, const QStringList& arguments,
                                      app::AppsOperator* apps);

// Starts the calibration runner for the selected printer in `mode`
// ("cal" or "col"): nothing when its executable is missing or no printer is
// selected; "WID605" when wizards and runners together reach the limit.
// Otherwise the printer menu goes off, `beforeLaunch` runs (the views
// disable their buttons), the runner starts and the console steps back.
// True when it was started.
bool startRunner(const ConsoleViewContext& context, ConsoleViewDelegate* delegate,
                 const QString& mode, const std::function<void()>& beforeLaunch);

} // namespace orv::consolva
