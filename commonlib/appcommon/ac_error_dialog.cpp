#include "ac_error_dialog.h"

#include "ac_localized.h"
#include "ac_user_interaction.h"
#include "bundle/bd_bundle.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace orv::app {
namespace {

struct DialogLook {
    const char* first;
    const char* second; // null for one button
    AlertStyle style;
};

// clang-format off
const DialogLook kTypes[] = {
    {"WID004", nullptr,  AlertStyle::Informational}, // 0
    {"WID004", nullptr,  AlertStyle::Warning},       // 1
    {"WID004", nullptr,  AlertStyle::Critical},      // 2
    {"WID005", "WID006", AlertStyle::Informational}, // 3
    {"WID004", "WID008", AlertStyle::Informational}, // 4
    {"WID007", "WID008", AlertStyle::Warning},       // 5
    {"WID007", "WID008", AlertStyle::Critical},      // 6
};
// clang-format on

// The help alerts are warnings with one button.
constexpr int32_t kHelpAlertType = kDialogWarning;

} // namespace

int64_t ErrorMessageDialog::displayErrorMessage(const QString& message, int32_t type) {
    const DialogLook& t =
        (type >= 0 && type < int32_t(std::size(kTypes))) ? kTypes[type] : kTypes[0];
    AlertRequest alert;
    alert.message = message;
    alert.type = type;
    alert.style = t.style;
    alert.buttons << localizedString(QString::fromLatin1(t.first));
    if (t.second) {
        alert.buttons << localizedString(QString::fromLatin1(t.second));
    }
    const int64_t answer = userInteraction().runAlert(alert);
    // A one-button alert has only the first answer, whatever answered it.
    return (alert.buttons.size() > 1 && answer == kAlertSecondButtonReturn)
               ? kAlertSecondButtonReturn
               : kAlertFirstButtonReturn;
}

QString keyedText(const QString& key, const QString& argument) {
    QString text = localizedString(key);
    if (argument.isNull()) {
        return text;
    }
    // The texts shared by the programs hold "%@"; some of one program's
    // hold "%d" or a "%1" of QString::arg.
    for (const char* placeholder : {"%@", "%d"}) {
        if (text.contains(QLatin1String(placeholder))) {
            return text.replace(QLatin1String(placeholder), argument);
        }
    }
    return text.contains(QLatin1String("%1")) ? text.arg(argument) : text;
}

int64_t alertWithKey(const QString& key, int32_t type, const QString& argument) {
    return ErrorMessageDialog::displayErrorMessage(keyedText(key, argument), type);
}

int32_t HelpOperator::GotoHelpPage(const QString& pageName, const QString& anchorName) {
    const int32_t status = userInteraction().openHelpPage(pageName, anchorName);
    if (status != 0) {
        // A Help button that does nothing leaves the user guessing: say
        // which page could not be opened and what to do about it.
        QString text = localizedString(
            QLatin1String(status == kHelpNotOpened ? "ACHelpNotOpened" : "ACHelpPageMissing"));
        text.replace(QLatin1String("%@"), pageName);
        ErrorMessageDialog::displayErrorMessage(text, kHelpAlertType);
    }
    return status;
}

int32_t HelpOperator::GotoHelpPage(const AppContext& app, const QString& pageName,
                                   const QString& anchorName) {
    auto bundle = app.bundlePath.empty() ? std::nullopt : orv::bundle::Bundle::open(app.bundlePath);
    if (!bundle) {
        return kHelpFileNotFound;
    }
    const pl::Object* book = bundle->info().get("CFBundleHelpBookName");
    if (!book) {
        return kHelpFileNotFound;
    }
    auto* name = pl::as<pl::String>(book);
    if (!name) {
        return kHelpBadParameter;
    }
    // The help book is a folder of HTML pages in the bundle's resources; a
    // page name never leads out of it.
    if (pageName.isEmpty() || pageName.contains(QLatin1String("..")) ||
        pageName.startsWith(QLatin1Char('/')) || name->value().find('/') != std::string::npos) {
        return kHelpBadParameter;
    }
    const QString path = QString::fromStdString(bundle->resourcesPath() + "/" + name->value()) +
                         QLatin1Char('/') + pageName;
    if (!QFileInfo(path).isFile()) {
        return kHelpFileNotFound;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!anchorName.isEmpty()) {
        url.setFragment(anchorName);
    }
    return QDesktopServices::openUrl(url) ? 0 : kHelpNotOpened;
}

} // namespace orv::app
