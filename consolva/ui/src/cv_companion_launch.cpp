/*
 * Builds the paths and arguments of the two companion programs and starts them as detached
 * processes. startRunner takes the runner through all steps: it checks the program, the process
 * limit and the selected printer's row, then switches the printer menu off, makes the arguments,
 * calls the caller's hook and launches. The checks come before the first change of state, so a
 * refusal leaves the menu as it was. AppsOperator receives the new process ids and supplies the
 * counts for the limit.
 */
#include "consolva_ui/cv_companion_launch.h"

#include "ac_apps_operator.h"
#include "ac_companion_arguments.h"
#include "ac_error_dialog.h"
#include "ac_identifiers.h"
#include "ac_param_manager.h"
#include "ac_user_interaction.h"
#include "consolva_ui/cv_view_context.h"
#include "consolva_ui/cv_view_support.h"
#include "registry/rg_keys.h"
#include "registry/rg_printer_manager.h"

#include <QFileInfo>
#include <QProcess>

namespace orv::consolva {

QString wizardExecutablePath(const QString& contentsFolder) {
    return contentsFolder + QStringLiteral("/Wizmora/Wizmora.app/Contents/MacOS/Wizmora");
}

QString runnerExecutablePath(const QString& contentsFolder) {
    // The folder "/C" gives "/C/Tamsel/Tamsel.app/Contents/MacOS/Tamsel". The three texts are
    // filled in by one call, so a "%2" inside the folder's name is not taken for a placeholder.
    return QStringLiteral("%1/%2.app/Contents/MacOS/%3")
        .arg(contentsFolder + QStringLiteral("/Tamsel"), QStringLiteral("Tamsel"),
             QStringLiteral("Tamsel"));
}

QStringList wizardArguments(const QString& printerId, const QString& location, bool chart) {
    return app::wizardArguments({printerId, location, chart});
}

QStringList runnerArguments(const QVCAPrinterManager& registry, const QVariantMap& item,
                            const QString& mode) {
    const QString id = item.value(kPM_PrinterIdentifierKey).toString();
    // The mode shrinks to a flag here: "cal" gives true and any other text false.
    return app::runnerArguments({id, registry.connectionType(id), registry.connectionName(id),
                                 registry.printerSerialNumber(id), registry.printerDeviceName(id),
                                 mode == QLatin1String("cal"),
                                 item.value(kPM_OutlineIsStandAloneKey).toBool(),
                                 QString::asprintf("%d", registry.PrinterLoadedMediaTypeEx(id))});
}

std::optional<qint64> launchCompanion(const QString& program, const QStringList& arguments,
                                      app::AppsOperator* apps) {
    qint64 pid = 0;
    // A detached process outlives the console. A start without a positive process id counts as
    // failed, so no unusable id is registered.
    if (!QProcess::startDetached(program, arguments, QString(), &pid) || pid <= 0) {
        return std::nullopt;
    }
    if (apps) {
        apps->addLaunchedProcess(pid);
    }
    return pid;
}

bool startRunner(const ConsoleViewContext& context, ConsoleViewDelegate* delegate,
                 const QString& mode, const std::function<void()>& beforeLaunch) {
    const QString program = runnerExecutablePath(context.contentsFolder());
    if (!QFileInfo(program).isFile() || !context.registry) {
        return false;
    }
    const int limit = app::ExternalParamManager(context.app).taskProcessMaxLaunch();
    // Calibrations and wizards count together: with a limit of 3, two calibrations and one wizard
    // already refuse another start. Without an apps operator the limit is not applied.
    if (context.apps && context.apps->ProcessCount(app::kProcessTypeCalibration) +
                                context.apps->ProcessCount(app::kProcessTypeWizard) >=
                            limit) {
        app::ErrorMessageDialog::displayErrorMessage(formattedText("WID605", limit),
                                                     app::kDialogInformational);
        return false;
    }
    const auto item = context.outlineItem();
    if (!item) {
        return false;
    }
    context.printerMenu(false);
    if (delegate) {
        delegate->setPrinterListUpdateBtnState();
    }
    // Made before the hook runs, so whatever the hook changes in the registry does not alter the
    // arguments.
    const QStringList args = runnerArguments(*context.registry, *item, mode);
    if (beforeLaunch) {
        beforeLaunch();
    }
    launchCompanion(program, args, context.apps);
    app::deactivateApplication();
    return true;
}

} // namespace orv::consolva
