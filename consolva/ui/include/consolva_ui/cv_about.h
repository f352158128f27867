// The console's About panel: the program's name, its version (the
// localised "VersionString" format over the bundle's build and short
// versions), its notice and its icon.
#pragma once

#include <QDialog>

class QLabel;

namespace orv::consolva {

class AboutViewController : public QDialog {
    Q_OBJECT
public:
    // `contentsFolder` names the bundle whose Info.plist is read; empty for
    // the running program's bundle.
    explicit AboutViewController(QWidget* parent = nullptr, const QString& bundlePath = {});

    void showAbout();
    // When the panel is up, brings it to the front and answers true (the
    // console then keeps this controller instead of making another).
    bool isAboutPanelShown();

private:
    QLabel* nameLabel_;
    QLabel* versionLabel_;
    QLabel* noticeLabel_;
    QLabel* iconView_;
};

} // namespace orv::consolva
