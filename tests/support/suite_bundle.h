// Lets an in-process test run a program's code as if that program had been
// started from the built suite (build/suite, $ORVANE_SUITE_DIR): main bundle,
// AppContext::current(), the settings manager's definition lists, resources
// and the plug-ins all come from there.
//
//     ASSERT_TRUE(orv::test::useSuiteProgram(orv::test::SuiteProgram::Wizard));
//     orv::app::ExternalParamManager params;   // reads the shipped lists
//
// Program bundles the build has laid out only as folders (plug-ins and
// resources, no program yet) get an information dictionary standing in for
// their Info.plist with the program's bundle identifier.
#pragma once

#include <string>

namespace orv::test {

enum class SuiteProgram { Console, Wizard, Runner };

// The program's bundle folder in the built suite; empty when the suite
// folder is unknown.
std::string suiteProgramPath(SuiteProgram program);

// Makes the program's bundle the process's main bundle; false (and why)
// when its folder does not exist.
bool useSuiteProgram(SuiteProgram program, std::string* why = nullptr);

// Gives the process its own bundle back (none for a test program).
void stopUsingSuiteProgram();

} // namespace orv::test
