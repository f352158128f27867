// Names of the files and folders of one run's work folder, so that its
// layout lives in one place. Every name is built from the task's current
// work folder; nothing is created except by createDirectory.
#pragma once

#include <string>

namespace orv::wizmora {

class PathString {
public:
    // The work folder with `component` appended; empty without a work folder.
    static std::string applicationDataDirectoryAppendingPathComponent(const std::string& component);
    // The work folder's "Tmp" folder with `component` appended; empty likewise.
    static std::string temporaryDirectoryAppendingPathComponent(const std::string& component);

    static std::string previewFile();                    // preview.tif
    static std::string chartDirectory();                 // Tmp/chart
    static std::string compositeFileDirectoryForPrint(); // Tmp/composite_print
    static std::string colorConvertedChartDirectory();   // Tmp/_chart
    static std::string colorConvertedUserImageFile();    // Tmp/_userimage.tif
    static std::string pjobDirectory();                  // Tmp/printjob
    static std::string sjobDirectory();                  // Tmp/scanjob
    static std::string ljobImageFile();                  // Tmp/labeljob.bmp
    static std::string ljobPrintFile();                  // Tmp/ljob.prn
    static std::string ljobPreveiwFile();                // Tmp/labeljob.tif

    // Creates `path` and any missing parents, outermost first; true when it
    // is (or now is) a folder.
    static bool createDirectory(const std::string& path);
};

} // namespace orv::wizmora
