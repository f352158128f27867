// Job builder rules; see job_plan.h.
#include "job_plan.h"

#include <filesystem>
#include <system_error>

namespace orv::jobs {

int hrmpIdPrintType(uint16_t optimizeId) {
    switch (optimizeId) {
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 2;
    default:
        return 4;
    }
}

uint16_t sjobResolution(int32_t resolutionId) {
    static constexpr uint16_t kDpi[] = {150, 300, 600, 1200};
    return resolutionId >= 0 && resolutionId < 4 ? kDpi[resolutionId] : 0;
}

VOLQLib_DryInfo_t dryInfo(const DryingValues& v) {
    VOLQLib_DryInfo_t info{};
    info.fanMode = v.fanMode;
    info.fanDuty = v.fanDuty;
    info.fanTime = v.fanTime;
    if (v.applyFanMaxTime && v.totalDryTime <= v.fanTime)
        info.fanTime = static_cast<uint16_t>(v.totalDryTime);
    info.totalDryTime = v.applyFanMaxTime ? v.totalDryTime : 0;
    info.naturalDryTime = v.naturalDryTime;
    info.dryPosition = v.dryPosition;
    return info;
}

std::optional<std::vector<JobCharts>> chartsOfJobs(const std::vector<uint32_t>& chartsPerJob,
                                                   uint32_t recordCount) {
    std::vector<JobCharts> jobs;
    uint64_t next = 0;
    for (uint32_t count : chartsPerJob) {
        if (count > 255 || next + count > recordCount)
            return std::nullopt;
        jobs.push_back({static_cast<uint32_t>(next), count});
        next += count;
    }
    return jobs;
}

SJobMarks sjobMarks(uint32_t index, uint32_t jobCount, bool printLabel, uint32_t labelOffsetY,
                    int cutType, bool cutAfterThisJob) {
    SJobMarks marks;
    if (jobCount > 0 && index == jobCount - 1) {
        if (printLabel) {
            marks.labelOffset = labelOffsetY;
            marks.colorimetryJobType = 2;
        } else {
            marks.cutMode = cutType == 1 ? 2 : cutType == 3 ? 3 : 1;
        }
    }
    if (cutAfterThisJob)
        marks.cutMode = 2;
    return marks;
}

unsigned short sjobLanguage(const std::string& language) {
    return language == "zh_CN" ? 1 : language == "Korean" ? 2 : 0;
}

uint8_t labelCutCode(int cutType) {
    switch (cutType) {
    case 3:
        return 3;
    case 2:
        return 1;
    default:
        return 2;
    }
}

std::vector<uint8_t> labelNameBytes(const std::string& title, const std::string& language) {
    if (language != "zh_CN" && language != "Korean")
        return {title.begin(), title.end()};
    // The title is ASCII text of this program's own; each byte is one unit.
    std::vector<uint8_t> out;
    for (unsigned char c : title) {
        out.push_back(0);
        out.push_back(c);
    }
    return out;
}

bool runPJobs(uint32_t jobCount, const std::function<std::string(uint32_t)>& capturePath,
              const std::string& pjobFolder, const PJobSteps& steps) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(pjobFolder, ec);
    if (ec)
        return false;
    for (uint32_t i = 0; i < jobCount; ++i) {
        const std::string capture = capturePath(i);
        if (!steps.print(i, capture))
            return false;
        if (steps.proceeds && !steps.proceeds())
            return true;
        const fs::path copy = fs::path(pjobFolder) / ("pjob" + std::to_string(i) + ".prn");
        // The copy is synchronous: one size comparison tells a short copy.
        if (!fs::copy_file(capture, copy, fs::copy_options::overwrite_existing, ec) || ec)
            return false;
        const auto captured = fs::file_size(capture, ec);
        if (ec)
            return false;
        const auto copied = fs::file_size(copy, ec);
        if (ec || captured != copied)
            return false;
        if (!steps.remove(i, capture))
            return false;
    }
    return true;
}

} // namespace orv::jobs
