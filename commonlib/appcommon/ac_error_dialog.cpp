#include "ac_error_dialog.h"

#include "ac_localized.h"
#include "bundle/bd_bundle.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace orv::app {
namespace {

struct DialogType {
    const char* first;
    const char* second; // null for one button
    QMessageBox::Icon icon;
};

// clang-format off
const DialogType kTypes[] = {
    {"WID004", nullptr,  QMessageBox::Information}, // 0
    {"WID004", nullptr,  QMessageBox::Warning},     // 1
    {"WID004", nullptr,  QMessageBox::Critical},    // 2
    {"WID005", "WID006", QMessageBox::Information}, // 3
    {"WID004", "WID008", QMessageBox::Information}, // 4
    {"WID007", "WID008", QMessageBox::Warning},     // 5
    {"WID007", "WID008", QMessageBox::Critical},    // 6
};
// clang-format on

} // namespace

int64_t ErrorMessageDialog::displayErrorMessage(const QString& message, int32_t type) {
    const DialogType& t =
        (type >= 0 && type < int32_t(std::size(kTypes))) ? kTypes[type] : kTypes[0];
    QMessageBox box;
    box.setText(message);
    box.setInformativeText(QString());
    box.setIcon(t.icon);
    // Answers follow the buttons' roles, not where a desktop style draws them.
    QPushButton* first =
        box.addButton(localizedString(QString::fromLatin1(t.first)), QMessageBox::AcceptRole);
    QPushButton* second = nullptr;
    if (t.second) {
        second =
            box.addButton(localizedString(QString::fromLatin1(t.second)), QMessageBox::RejectRole);
    }
    box.setDefaultButton(first);
    box.setEscapeButton(second ? second : first);
    box.exec();
    return (second && box.clickedButton() == second) ? kAlertSecondButtonReturn
                                                     : kAlertFirstButtonReturn;
}

int32_t HelpOperator::GotoHelpPage(const QString& pageName, const QString& anchorName) {
    return GotoHelpPage(AppContext::current(), pageName, anchorName);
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
    return QDesktopServices::openUrl(url) ? 0 : kHelpFileNotFound;
}

} // namespace orv::app
