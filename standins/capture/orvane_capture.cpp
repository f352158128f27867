// CUPS filter of the stand-in printer driver. Arguments follow the filter
// convention: job-id user title copies options [file]. A job with "isQVCA"
// renders its PDF into a capture file; a job with "isQVCA_Delete" deletes
// one and prints nothing. Nothing is written to standard output: the queue's
// printer receives no data from this driver.
// Whoever sets up a queue of the driver asks it for its capture folder with
// "--capture-folder" (printed on standard output): the folder, owned by the
// filter user, has to exist before the first job.
#include "capture_job.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

// True for a boolean option sent as true (IPP booleans arrive as "name").
bool isTrue(const char* value) {
    return value != nullptr && (strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0 ||
                                strcasecmp(value, "on") == 0);
}

// Copies standard input to a temporary file for the renderer; "" on failure.
std::string spoolStdin() {
    const char* tmp = getenv("TMPDIR");
    std::string path =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/orvane-capture-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return {};
    char buffer[65536];
    ssize_t n;
    bool ok = true;
    while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
        ok = ok && write(fd, buffer, static_cast<size_t>(n)) == n;
    if (close(fd) != 0 || n < 0 || !ok) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

// Resolution in dpi from a "Resolution" option such as "600x600dpi".
int dpiOf(const char* value) {
    static constexpr int kAllowed[] = {150, 300, 600, 1200};
    const int dpi = value != nullptr ? atoi(value) : 0;
    for (int allowed : kAllowed)
        if (dpi == allowed)
            return dpi;
    return 300;
}

// Says which capture path was refused and where captures may go.
void refused(const std::string& folder, const char* path) {
    fprintf(stderr, "ERROR: capture name refused: \"%s\" is not a capture file in %s\n",
            path != nullptr ? path : "", folder.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--capture-folder") == 0) {
        printf("%s\n", orv::standin::captureFolderFromPpd("").c_str());
        return 0;
    }
    if (argc < 6 || argc > 7) {
        fprintf(stderr, "ERROR: usage: %s job user title copies options [file]\n", argv[0]);
        return 1;
    }
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(argv[5], 0, &options);
    const char* ppd = getenv("PPD");
    const std::string folder = orv::standin::captureFolderFromPpd(ppd != nullptr ? ppd : "");
    int status = 0;

    if (isTrue(cupsGetOption("isQVCA_Delete", count, options))) {
        const char* path = cupsGetOption("isQVCA_Delete_File", count, options);
        const std::string name = orv::standin::captureNameIn(folder, path != nullptr ? path : "");
        if (name.empty()) {
            refused(folder, path);
            status = 1;
        } else if (std::string reason = orv::standin::deleteCapture(folder, name);
                   !reason.empty()) {
            fprintf(stderr, "ERROR: %s\n", reason.c_str());
            status = 1;
        }
    } else if (isTrue(cupsGetOption("isQVCA", count, options))) {
        const char* path = cupsGetOption("QVCASavedPath", count, options);
        const std::string name = orv::standin::captureNameIn(folder, path != nullptr ? path : "");
        if (name.empty()) {
            refused(folder, path);
            status = 1;
        } else {
            orv::standin::CaptureSettings settings;
            settings.dpi = dpiOf(cupsGetOption("Resolution", count, options));
            const char* model = cupsGetOption("ColorModel", count, options);
            settings.deepColor = model != nullptr && strcmp(model, "RGB48") == 0;
            // The printer lists the job under this name, and the wizard
            // finds its own jobs there by the titles it gave them.
            if (argv[3][0] != '\0')
                settings.jobName = argv[3];
            const std::string input = argc == 7 ? std::string(argv[6]) : spoolStdin();
            if (input.empty()) {
                fprintf(stderr, "ERROR: job data not readable\n");
                status = 1;
            } else {
                const std::string reason =
                    orv::standin::writeCapture(input, folder, name, settings);
                if (!reason.empty()) {
                    fprintf(stderr, "ERROR: %s\n", reason.c_str());
                    status = 1;
                }
                if (argc == 6)
                    unlink(input.c_str());
            }
        }
    }
    cupsFreeOptions(count, options);
    return status;
}
