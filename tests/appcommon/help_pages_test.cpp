// Every help page the console, the wizard and the calibration runner open
// (collected from their sources when the test runs) is in the built suite,
// in the help book its program's bundle names, with a title and a heading,
// and every page it links to is there too.
#include "bundle/bd_bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

namespace {

struct Program {
    const char* sourceFolder;
    const char* bundle; // below the suite folder
};

const Program kPrograms[] = {
    {"consolva", "Consolva.app"},
    {"wizmora", "Consolva.app/Contents/Wizmora/Wizmora.app"},
    {"tamsel", "Consolva.app/Contents/Tamsel/Tamsel.app"},
};

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The page names written in a program's sources, with where they are.
QMap<QString, QString> pagesOpenedBy(const QString& folder, int* filesRead) {
    static const QRegularExpression page(QStringLiteral(R"re("([A-Za-z0-9_/.-]+\.html)")re"));
    QMap<QString, QString> pages;
    QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++*filesRead;
        auto matches = page.globalMatch(readAll(path));
        while (matches.hasNext()) {
            pages.insert(matches.next().captured(1), QFileInfo(path).fileName());
        }
    }
    return pages;
}

TEST(HelpPages, EveryPageTheProgramsOpenIsInTheBuiltSuite) {
    const QString source = qEnvironmentVariable("ORVANE_SOURCE_DIR");
    const QString suite = qEnvironmentVariable("ORVANE_SUITE_DIR");
    static const QRegularExpression link(QStringLiteral(R"re(href="([^"#:]+))re"));
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.bundle);
        int files = 0;
        const QMap<QString, QString> pages =
            pagesOpenedBy(source + QLatin1Char('/') + QLatin1String(p.sourceFolder), &files);
        ASSERT_GT(files, 0) << "the sources were not found";
        // Every program has a main help page at least.
        ASSERT_TRUE(pages.contains(QStringLiteral("top010000100.html")));

        const auto bundle = orv::bundle::Bundle::open((suite + '/' + p.bundle).toStdString());
        ASSERT_TRUE(bundle);
        const std::string book = bundle->infoString("CFBundleHelpBookName");
        ASSERT_FALSE(book.empty());
        const QDir root(QString::fromStdString(bundle->resourcesPath() + '/' + book));
        for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString() + " (" + it.value().toStdString() + ")");
            const QString path = root.filePath(it.key());
            ASSERT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
            const QString html = readAll(path);
            EXPECT_TRUE(html.contains(QLatin1String("<title>")) &&
                        html.contains(QLatin1String("<h1>")));
            auto links = link.globalMatch(html);
            while (links.hasNext()) {
                const QString target = links.next().captured(1);
                EXPECT_TRUE(QFileInfo(QFileInfo(path).dir().filePath(target)).isFile())
                    << "broken link to " << target.toStdString();
            }
        }
    }
}

} // namespace
