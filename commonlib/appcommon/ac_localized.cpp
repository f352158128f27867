#include "ac_localized.h"

#include <QMutex>
#include <QMutexLocker>

namespace orv::app {
namespace {

// clang-format off
const struct {
    const char* key;
    const char* text;
} kEnglish[] = {
    // Buttons of the common error dialog.
    {"WID004", "OK"},
    {"WID005", "Yes"},
    {"WID006", "No"},
    {"WID007", "Continue"},
    {"WID008", "Cancel"},
    // The measurement label: each key is followed by its value.
    {"WID624", "Measurement Wizard"},
    {"WID149", "Date: "},
    {"WID032", "Printer: "},
    {"WID033", "Model: "},
    {"WID201", "Chart: "},
    {"WID625", "Patches: "},
    {"WID143", "Media: "},
    {"WID203", "Print mode: "},
    {"WID204", "Quality: "},
    // Pop-up items of the calibration runner: pattern size and kind.
    {"WID114", "Normal"},
    {"WID115", "Large (safety margin)"},
    {"WID145", "Spectrophotometer calibration"},
    {"WID146", "Multi-sensor calibration"},
    // Printer registry: groups, display names and the printer-list alerts.
    {"WID675", "Group %1"},
    {"WID720", "USB printers were not searched because a USB printer is in use."},
    {"WID748", "The list of managed printers could not be saved."},
    {"WID762", "The printer list was imported."},
    {"WID763", "The printer list could not be read."},
    {"WID767", "More printers were found than can be managed. Choose the printers to add."},
    {"WID768", "The list of managed printers could not be read. Its backup copy was used."},
    {"WID769", "Neither the list of managed printers nor its backup could be read."},
    {"WID774", "%1 (%2)"},
    {"WID776", "This printer list was made on another operating system and cannot be imported."},
};
// clang-format on

QMutex g_mutex;
QHash<QString, QString>* g_installed = nullptr;

const QHash<QString, QString>& builtInTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& e : kEnglish) {
            t.insert(QString::fromLatin1(e.key), QString::fromUtf8(e.text));
        }
        return t;
    }();
    return table;
}

} // namespace

QString localizedString(const QString& key) {
    QMutexLocker lock(&g_mutex);
    const QHash<QString, QString>& table = g_installed ? *g_installed : builtInTable();
    return table.value(key, key);
}

bool hasLocalizedString(const QString& key) {
    QMutexLocker lock(&g_mutex);
    const QHash<QString, QString>& table = g_installed ? *g_installed : builtInTable();
    return table.contains(key);
}

void installStringTable(const QHash<QString, QString>& table) {
    QMutexLocker lock(&g_mutex);
    delete g_installed;
    g_installed = table.isEmpty() ? nullptr : new QHash<QString, QString>(table);
}

} // namespace orv::app
