// Job builder rules; see job_plan.h.
#include "job_plan.h"

#include "fsutil/fs_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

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
    // The range test comes before the table is read, so a negative id or one of 4 and above gives
    // 0 instead of indexing outside kDpi.
    return resolutionId >= 0 && resolutionId < 4 ? kDpi[resolutionId] : 0;
}

VOLQLib_DryInfo_t dryInfo(const DryingValues& v) {
    VOLQLib_DryInfo_t info{};
    info.fanMode = v.fanMode;
    info.fanDuty = v.fanDuty;
    info.fanTime = v.fanTime;
    // The cast loses nothing here, since the total is no larger than a 16-bit fan time. A fan time
    // of 60 with a total of 45 becomes 45; with a total of 90 it stays 60.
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
    // Counted in 64 bits so that `next + count` cannot wrap and slip past the record limit.
    uint64_t next = 0;
    for (uint32_t count : chartsPerJob) {
        // Counts {3, 2} over 5 records give {0, 3} and {3, 2}; over 4 records the second job would
        // end at 5 and the whole split is refused. Records left over are accepted. The limit of
        // 255 matches the one-byte chart count of the S job record.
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
    // With no jobs, `jobCount - 1` would wrap to the largest index, hence the first test.
    if (jobCount > 0 && index == jobCount - 1) {
        if (printLabel) {
            marks.labelOffset = labelOffsetY;
            marks.colorimetryJobType = 2;
        } else {
            // A last job that is followed by a label does not come here and keeps cut mode 1,
            // whatever the cut type.
            marks.cutMode = cutType == 1 ? 2 : cutType == 3 ? 3 : 1;
        }
    }
    // Comes last so that it overrides the mode chosen above: cut type 3 on the last job gives 3,
    // but 2 when this flag is set.
    if (cutAfterThisJob)
        marks.cutMode = 2;
    return marks;
}

unsigned short sjobLanguage(const std::string& language) {
    return language == "zh_CN" ? 1 : language == "Korean" ? 2 : 0;
}

uint8_t labelCutCode(int cutType) {
    // Differs from the S job's cut mode for unlisted types: type 0 gives 2 here, while sjobMarks
    // gives 1.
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
        // High byte first: "A" becomes 00 41.
        out.push_back(0);
        out.push_back(c);
    }
    return out;
}

namespace {

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int value) : fd(value) {}
    ~Fd() {
        if (fd >= 0)
            close(fd);
    }
    // A copy would close the same descriptor number twice, perhaps after it had been given to
    // another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

} // namespace

bool copyCapture(const std::string& capture, const std::string& copy) {
    namespace fs = std::filesystem;
    const fs::path path(capture);
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    // The file is then opened relative to this descriptor, so the owner compared below belongs to
    // the very folder the file was found in, even if the path is changed meanwhile.
    Fd folder(open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folderInfo {};
    if (folder.fd < 0 || fstat(folder.fd, &folderInfo) != 0)
        return false;
    // The driver writes into a folder of its own user: a capture of any
    // other owner, a link or a special file was put there by someone else.
    Fd in(openat(folder.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (in.fd < 0 || fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != folderInfo.st_uid)
        return false;
    Fd out(open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return false;
    char buffer[65536];
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // The sign is tested first, so a failed read never reaches the cast to size_t.
        if (n < 0 || !fsutil::writeAll(out.fd, buffer, size_t(n)))
            return false;
        if (n == 0)
            break;
        copied += uint64_t(n);
    }
    // The capture is complete before its job completes: a size that moved
    // while it was read is a capture still being written or replaced.
    return copied == uint64_t(info.st_size) && fsync(out.fd) == 0;
}

bool runPJobs(uint32_t jobCount, const std::function<std::string(uint32_t)>& capturePath,
              const std::string& pjobFolder, const PJobSteps& steps) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(pjobFolder, ec);
    if (ec)
        return false;
    // Any failed step ends the loop, and copies of earlier jobs stay in the folder. With no jobs
    // the folder is still made and the result is true.
    for (uint32_t i = 0; i < jobCount; ++i) {
        const std::string capture = capturePath(i);
        if (!steps.print(i, capture))
            return false;
        // An empty `proceeds` means the run cannot be stopped. A stop leaves the capture just
        // printed where it is: stopping after the print of job 1 leaves only pjob0.prn.
        if (steps.proceeds && !steps.proceeds())
            return true;
        const fs::path copy = fs::path(pjobFolder) / ("pjob" + std::to_string(i) + ".prn");
        if (!copyCapture(capture, copy.string()))
            return false;
        // Removed only after the copy has succeeded, because until then the capture is the only
        // output of the print.
        if (!steps.remove(i, capture))
            return false;
    }
    return true;
}

} // namespace orv::jobs
