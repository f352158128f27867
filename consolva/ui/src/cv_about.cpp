#include "consolva_ui/cv_about.h"

#include "ac_localized.h"
#include "bundle/bd_bundle.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace orv::consolva {
namespace {

// Replaces each "%@" of `format` in turn by the next of `args`.
QString formatObjects(QString format, const QStringList& args) {
    // The format "%@ (%@)" with "7" and "1.2" becomes "7 (1.2)". Arguments left over once the
    // placeholders run out are dropped, and placeholders left over stay in the text.
    for (const QString& a : args) {
        const qsizetype at = format.indexOf(QLatin1String("%@"));
        if (at < 0) {
            break;
        }
        format.replace(at, 2, a);
    }
    return format;
}

} // namespace

AboutViewController::AboutViewController(QWidget* parent, const QString& bundlePath)
    : QDialog(parent), nameLabel_(new QLabel(this)), versionLabel_(new QLabel(this)),
      noticeLabel_(new QLabel(this)), iconView_(new QLabel(this)) {
    setObjectName(QStringLiteral("oAboutPanel"));
    nameLabel_->setObjectName(QStringLiteral("oApplicationNameLabel"));
    versionLabel_->setObjectName(QStringLiteral("oApplicationVersionLabel"));
    noticeLabel_->setObjectName(QStringLiteral("oCopyrightLabel"));
    iconView_->setObjectName(QStringLiteral("oIconImageView"));

    const std::optional<bundle::Bundle> b = bundlePath.isEmpty()
                                                ? bundle::mainBundle()
                                                : bundle::Bundle::open(bundlePath.toStdString());
    auto info = [&b](const char* key) {
        return b ? QString::fromStdString(b->infoString(key)) : QString();
    };
    const QString name = info("CFBundleName");
    nameLabel_->setText(app::localizedTextOrItself(name));
    versionLabel_->setText(
        formatObjects(app::localizedString(QStringLiteral("VersionString")),
                      {info("CFBundleVersion"), info("CFBundleShortVersionString")}));
    noticeLabel_->setText(app::localizedTextOrItself(info("NSHumanReadableCopyright")));
    // The console's own icon (a shipped resource), whatever icon the
    // windows of the process carry.
    iconView_->setPixmap(QIcon(QStringLiteral(":/consolva/Consolva.png")).pixmap(64, 64));
    QFont nameFont = nameLabel_->font();
    nameFont.setBold(true);
    // Scaled from the label's own font rather than set outright, so it follows the user's font
    // size: 10 points become 13.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    nameLabel_->setFont(nameFont);
    noticeLabel_->setAlignment(Qt::AlignHCenter);
    setWindowTitle(nameLabel_->text());
    setMinimumWidth(300);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(iconView_, 0, Qt::AlignHCenter);
    layout->addWidget(nameLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(versionLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(noticeLabel_, 0, Qt::AlignHCenter);
}

void AboutViewController::showAbout() {
    show();
    raise();
    activateWindow();
}

// Answers and acts in one call: a visible panel is also brought to the front, while for a hidden
// one nothing happens and the caller has to use showAbout.
bool AboutViewController::isAboutPanelShown() {
    if (!isVisible()) {
        return false;
    }
    raise();
    activateWindow();
    return true;
}

} // namespace orv::consolva
