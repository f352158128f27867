// The texts the programs ship: every key the console, the wizard, the
// calibration runner and their shared code look up, collected from their
// sources as they are now, has an English text; and a key without one never
// reaches a window bare.
#include "ac_error_dialog.h"
#include "ac_localized.h"
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

namespace {

// Where a key was found, for the failure message.
using KeyUses = QMap<QString, QStringList>;

// The keys written in the programs' sources: every "WID" key (texts and menu
// titles), the suite's own named keys ("WZ...", "CV...", "AC...", "TS..."), and any
// literal handed straight to a lookup.
KeyUses keysInSources(int* filesRead) {
    static const QRegularExpression keyLiteral(
        QStringLiteral(R"re("((?:WIDM\d+M)|(?:WID\d{3})|(?:(?:WZ|CV|AC|TS)[A-Z][A-Za-z]+))")re"));
    static const QRegularExpression lookupLiteral(QStringLiteral(
        R"re((?:localizedString|localizedTextOrItself|formatLocalized|widText)\(\s*(?:(?:QStringLiteral|QLatin1String|QString::fromLatin1)\(\s*)?"([^"]+)")re"));
    const QString root = qEnvironmentVariable("ORVANE_SOURCE_DIR");
    KeyUses uses;
    *filesRead = 0;
    for (const char* folder : {"commonlib", "consolva", "wizmora", "tamsel"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                ADD_FAILURE() << "cannot read " << path.toStdString();
                continue;
            }
            ++*filesRead;
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            for (qsizetype n = 0; n < lines.size(); ++n) {
                // Comments name keys too ("the text of WID168"); code is what counts.
                const QString code = lines[n].section(QStringLiteral("//"), 0, 0);
                const QString where =
                    QDir(root).relativeFilePath(path) + QLatin1Char(':') + QString::number(n + 1);
                for (const QRegularExpression* re : {&keyLiteral, &lookupLiteral}) {
                    auto matches = re->globalMatch(code);
                    while (matches.hasNext()) {
                        uses[matches.next().captured(1)].append(where);
                    }
                }
            }
        }
    }
    return uses;
}

TEST(ShippedTexts, EveryKeyTheProgramsUseHasAnEnglishText) {
    orv::app::installStringTable({});
    int files = 0;
    const KeyUses uses = keysInSources(&files);
    // The scan must have seen the programs, or it would prove nothing.
    ASSERT_GT(files, 100);
    ASSERT_TRUE(uses.contains("WID004") && uses.contains("WZHistoryBusy"));
    QStringList missing;
    for (auto it = uses.cbegin(); it != uses.cend(); ++it) {
        if (!orv::app::hasLocalizedString(it.key())) {
            missing << it.key() + QStringLiteral(" (") + it.value().join(QStringLiteral(", ")) +
                           QLatin1Char(')');
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << uses.size() << " keys, without a text:\n"
                                   << missing.join(QLatin1Char('\n')).toStdString();
}

// A key without a text shows as a sentence naming it, in a label as in an
// alert; an empty key is no text at all.
TEST(ShippedTexts, AKeyWithoutATextReadsAsASentenceNamingIt) {
    orv::test::uiTestApplication();
    orv::app::installStringTable({});
    const QString sentence = QStringLiteral("This program has no text for this message (WID999)");
    EXPECT_EQ(orv::app::localizedString(QStringLiteral("WID999")), sentence);
    EXPECT_EQ(orv::app::localizedString(QString()), QString());
    EXPECT_EQ(orv::app::localizedString(QStringLiteral("WID004")), QStringLiteral("OK"));
    // Texts that are their own key (a bundle's name) stay as they are.
    EXPECT_EQ(orv::app::localizedTextOrItself(QStringLiteral("Wizmora")),
              QStringLiteral("Wizmora"));

    orv::test::ScriptedInteraction ui;
    orv::app::ErrorMessageDialog::displayErrorMessage(
        orv::app::localizedString(QStringLiteral("WID999")), 2);
    EXPECT_EQ(ui.alertTexts(), QStringList{sentence});
}

} // namespace
