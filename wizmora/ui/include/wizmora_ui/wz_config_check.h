// The summary page: the task's settings for review, the start of the run
// (result file and format, a write test of its folder, the printer
// confirmed) and the registration of the task as a favourite.
#pragma once

#include "wizmora_ui/wz_page_shell.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::app {
class CustomTextField;
class CustomTextView;
} // namespace orv::app
namespace orv::taskstore {
class HistoryAccessor;
struct StoreRetryPolicy;
} // namespace orv::taskstore

namespace orv::wizard {

class ConfigCheckMainViewController : public QObject, public WizardPage {
    Q_OBJECT
public:
    static constexpr const char* kHelpPage = "about/abt000098058.html";
    // The first answer of a question.
    static constexpr int64_t kFirstButton = 1000;

    ConfigCheckMainViewController();
    ~ConfigCheckMainViewController() override;

    QWidget* view() override { return view_; }
    void nextAction() override;
    void backAction() override;
    void helpAction() override;
    void favoriteAction() override;
    void setMainWindowBtns(const QList<QAbstractButton*>& buttons) override;
    void setNextBtnResponder() override;

    void setHistoryObject(taskstore::HistoryAccessor* history) { history_ = history; }
    // Starts the run (the shell's startProgress).
    void setRunStarter(std::function<void()> start) { startProgress_ = std::move(start); }
    // How long a busy task store is retried (tests shorten it).
    void setStoreRetryPolicy(const taskstore::StoreRetryPolicy& policy);

    void setDefaultBox();
    void showConfiguration();
    void executeMeasure();

    // Output panel actions.
    void saveRefOutputfile();
    void changeOutputType();

    QDialog* outputPanel() const { return outputPanel_; }
    QDialog* checkPanel() const { return checkPanel_; }
    QDialog* favoritePanel() const { return favoritePanel_; }

private:
    void buildView();
    void buildPanels();

    QPointer<QWidget> view_;
    QMap<QString, QRect> boxDicts_;
    QMap<QString, QGroupBox*> boxes_;
    QMap<QString, QLabel*> values_;
    QDialog* outputPanel_ = nullptr;
    QLineEdit* outputPathField_ = nullptr;
    QPushButton* outputRefBtn_ = nullptr;
    QComboBox* outputTypePopup_ = nullptr;
    QDialog* checkPanel_ = nullptr;
    QMap<QString, QLabel*> checkValues_;
    QDialog* favoritePanel_ = nullptr;
    app::CustomTextField* favoriteName_ = nullptr;
    app::CustomTextView* favoriteComment_ = nullptr;
    std::optional<QString> oldComment_;

    taskstore::HistoryAccessor* history_ = nullptr;
    std::function<void()> startProgress_;
    std::unique_ptr<taskstore::StoreRetryPolicy> retry_;
    QList<QAbstractButton*> mainWindowBtns_;
};

} // namespace orv::wizard
