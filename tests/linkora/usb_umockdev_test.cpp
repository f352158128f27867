// The real libusb path, on a fake printer that umockdev presents in place of
// /sys and /dev: enumeration and the choice of the printer-class interface.
// Control and bulk transfers need scripted ioctls there; the scripted
// backend covers them instead.

#include "tavo_usb_multichannel/usbBackend.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs this test binary again under umockdev-run with the fake printer; its exit status.
int runUnderUmockdev(const std::string& filter) {
    std::string device = orv::test::sourceDir() + "/tests/linkora/data/usb_printer.umockdev";
    char path[4096] = {};
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return -1;
    }
    std::string self(path, size_t(n));
    std::vector<std::string> args = {"umockdev-run", "-d", device,
                                     "--",           self, "--gtest_filter=" + filter};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // umockdev preloads its library ahead of the sanitizer runtime, and its
    // own allocations are not ours to check.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0:detect_leaks=0").c_str(), 1);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "umockdev-run", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool insideTestbed() {
    return std::getenv("UMOCKDEV_DIR") != nullptr;
}

} // namespace

TEST(UsbUmockdev, LibusbEnumeratesFakePrinter) {
    if (!insideTestbed()) {
        if (access("/usr/bin/umockdev-run", X_OK) != 0) {
            ORV_MISSING_PREREQUISITE("umockdev-run is not installed");
        }
        EXPECT_EQ(runUnderUmockdev("UsbUmockdev.LibusbEnumeratesFakePrinter"), 0);
        return;
    }
    std::vector<usbio::UsbInterfaceInfo> all;
    ASSERT_EQ(usbio::libusbBackend().enumerate(&all), usbio::kUsbOK);
    ASSERT_EQ(all.size(), 2u) << "a vendor interface and a printer interface";
    std::vector<usbio::UsbInterfaceInfo> printers;
    for (const auto& i : all) {
        if (i.interfaceClass == usbio::kUsbClassPrinter &&
            i.interfaceSubClass == usbio::kUsbSubClassPrinter) {
            printers.push_back(i);
        }
    }
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].interfaceNumber, 1);
    EXPECT_EQ(printers[0].alternateSetting, 0);
    EXPECT_EQ(printers[0].configurationValue, 1);
    EXPECT_EQ(printers[0].interfaceProtocol, 2);
    EXPECT_EQ(printers[0].id >> 16, (1u << 8) | 2u) << "bus 1, address 2";
}
