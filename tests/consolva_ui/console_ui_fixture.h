// The console views' tests: a registry with its own folders (the registry
// tests' fixture), the process's offscreen application with a string table
// that maps every text key of these windows to itself, and the scripted
// alert seam.
#pragma once

#include "registry_fixture.h"
#include "scripted_interaction.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>

namespace orv::consolva::test {

// Every key the console's pop-up tables and these windows show.
inline QStringList consoleKeys() {
    QStringList keys;
    for (int n = 1; n <= 800; ++n) {
        keys << QStringLiteral("WID%1").arg(n, 3, 10, QLatin1Char('0'));
    }
    return keys;
}

class ConsoleUiTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        orv::test::uiTestApplication(consoleKeys());
    }
    void TearDown() override { RegistryTest::TearDown(); }

    // Keeps a picture of `w` among the build's artefacts for a look.
    static void keepPicture(QWidget* w, const QString& name) {
        const QString dir = qEnvironmentVariable("ORVANE_BINARY_DIR") + "/artefacts/consolva_ui";
        QDir().mkpath(dir);
        EXPECT_TRUE(w->grab().save(dir + "/" + name + ".png")) << name.toStdString();
    }
};

// The child of `parent` named `name`, failing the test when there is none.
template <class T>
T* child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace orv::consolva::test
