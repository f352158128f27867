// A program's own command line, taken from main()'s argv before any Qt
// object sees it. QApplication takes the options it knows out of argv (the
// X11 platform takes "-name <value>", "-display <value>", "-nograb"; every
// platform takes "-reverse", "-style <value>" ...), and it would act on
// them: the runner's "-name" with the printer's address would vanish, and a
// location reading "-reverse" would mirror the wizard. So Qt is given the
// program path alone; Qt's own settings come from its environment
// variables (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE, DISPLAY).
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace orv::app {

class ProgramArguments {
public:
    // Copies `argv`: nothing Qt later does to it changes what is read here.
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // Every item as started, the program path first.
    const QStringList& list() const { return list_; }

    // What the QApplication is constructed with: the program path only.
    // Both stay valid for this object's life, which must span the
    // application's.
    int& qtArgc() { return qtArgc_; }
    char** qtArgv() { return qtArgv_.data(); }

private:
    QStringList list_;
    std::string programPath_;
    int qtArgc_ = 1;
    std::vector<char*> qtArgv_;
};

} // namespace orv::app
