// The object behind create_sjob: one serves one job file.
#pragma once

#include "hrmplib.h"
#include "volqlib.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What the raster library's write function needs: the job handle, the open
// job file and the raw copy.
struct sjob_write_context {
    HRMPLib_HandleM2_t* handle = nullptr;
    FILE* file = nullptr;
    std::string rawPath; // empty when no raw copy is kept
    FILE* raw = nullptr;
    bool rawTried = false;
    std::vector<uint8_t> packet; // one data packet of at most 65555 bytes
};

class c_sjob_creater {
public:
    c_sjob_creater() = default;
    ~c_sjob_creater();
    c_sjob_creater(const c_sjob_creater&) = delete;
    c_sjob_creater& operator=(const c_sjob_creater&) = delete;

    // Opens and fills the job handle from the stored values.
    virtual long initialize_hrmp_attributes();
    // Writes header, data and trailer parts into the file.
    virtual long make_sjob_hrmp();
    // Produces the VOLQ stream through write_callback.
    virtual long make_sjob_volq();
    // Stores the values and writes the job.
    virtual long create_sjob(const VOLQLib_PrintSetting_t* setting, int groupId, int modelId,
                             const VOLQLib_MChart_t* charts, int chartCount,
                             const VOLQLib_DryInfo_t* drying, const std::string& path,
                             const std::string& title, const std::string& userName,
                             const std::string& hostName, int colorimetryJobType, int cutMode,
                             int resolutionQualityId, int largeMediaId, int mediaId, int printType,
                             bool keepRawStream, unsigned int labelOffset, unsigned short language);

    // The raster library's write function: wraps each chunk in data packets.
    static int32_t write_callback(void* user, const uint8_t* data, int32_t length, uint8_t final);

private:
    long convertText(int32_t codePage, const std::string& text, size_t cut,
                     std::vector<uint8_t>* out);
    long fillTexts();
    bool openTempFile();
    void discardFiles();

    const VOLQLib_PrintSetting_t* printSetting_ = nullptr;
    HRMPLib_HandleM2_t* handle_ = nullptr;
    std::string filePath_;
    bool keepRawStream_ = false;
    std::vector<uint8_t> headerBuffer_;
    std::vector<uint8_t> trailerBuffer_;
    const VOLQLib_MChart_t* charts_ = nullptr;
    int32_t chartCount_ = 0;
    const VOLQLib_DryInfo_t* drying_ = nullptr;
    FILE* file_ = nullptr;
    std::string tempPath_; // the file is written here and renamed when whole
    std::string jobTitle_;
    std::string userName_;
    std::string hostName_;
    int32_t colorimetryJobType_ = 0;
    int32_t groupId_ = 0;
    int32_t modelId_ = 0;
    int32_t cutMode_ = 0;
    int32_t resolutionQualityId_ = 0;
    int32_t largeMediaId_ = 0;
    int32_t mediaId_ = 0;
    int32_t printType_ = 0;
    uint32_t labelOffset_ = 0;
    uint16_t language_ = 0;
    sjob_write_context write_;
};
