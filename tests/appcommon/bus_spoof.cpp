// Test tool: an impostor of a program of the suite. It opens a session bus
// connection, forks, and runs PROGRAM in its own place while its child keeps
// the connection and, once PROGRAM runs, posts one notification on it in
// that process's name:
//   bus_spoof finish PROGRAM [ARG...]  the runner's finish, with a whole
//                                      calibration record for "SPOOFED"
//   bus_spoof quit PROGRAM [ARG...]    the console's quit request
// The bus still puts the connection down to the process that opened it, now
// PROGRAM. The child writes "sent" to the shared standard output once the
// bus has passed the signal on, and keeps the connection while PROGRAM runs
// (a receiver asks the bus about the sender after the signal). libdbus
// directly: the connection must live on in a forked child, which Qt's bus
// thread does not allow.
#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <dbus/dbus.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orv::app;

namespace {

// Whether process `pid` runs `program` (a resolved path).
bool runs(pid_t pid, const std::string& program) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, size_t(n)) == program;
}

void appendEntry(DBusMessageIter* dict, const char* key, int type, const void* value) {
    DBusMessageIter entry, variant;
    const char signature[] = {char(type), '\0'};
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

void appendRecord(DBusMessageIter* dict) {
    static std::vector<unsigned char> record(kCalibInfoDataSize, 0);
    const unsigned char* bytes = record.data();
    const char* key = AppsProcessCalibInfo;
    DBusMessageIter entry, variant, array;
    dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "ay", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "y", &array);
    dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &bytes, int(record.size()));
    dbus_message_iter_close_container(&variant, &array);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(dict, &entry);
}

// The notification in the name of process `pid`.
DBusMessage* forged(bool finish, pid_t pid, const std::string& path, const std::string& iface) {
    DBusMessage* m = dbus_message_new_signal(path.c_str(), iface.c_str(), "notification");
    const std::string name =
        finish ? FinishTargetApplicationNotification : QuitTargetApplicationsNotification;
    const char* n = name.c_str();
    DBusMessageIter args, dict;
    dbus_message_iter_init_append(m, &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &n);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (finish) {
        const dbus_int64_t processId = pid;
        const dbus_int32_t type = kProcessTypeCalibration;
        const char* printer = "SPOOFED";
        appendEntry(&dict, AppsProcessId, DBUS_TYPE_INT64, &processId);
        appendEntry(&dict, AppsProcessType, DBUS_TYPE_INT32, &type);
        appendEntry(&dict, AppsProcessPrinterId, DBUS_TYPE_STRING, &printer);
        appendRecord(&dict);
    }
    dbus_message_iter_close_container(&args, &dict);
    return m;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "finish") != 0 && std::strcmp(argv[1], "quit") != 0)) {
        std::fprintf(stderr, "usage: bus_spoof finish|quit PROGRAM [ARG...]\n");
        return 2;
    }
    const bool finish = std::strcmp(argv[1], "finish") == 0;
    char resolved[PATH_MAX];
    if (!realpath(argv[2], resolved)) {
        std::perror(argv[2]);
        return 2;
    }
    const std::string program = resolved;
    const std::string path = notificationPath().toStdString();
    const std::string iface = notificationInterface().toStdString();

    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        std::fprintf(stderr, "bus_spoof: %s\n", error.message);
        return 2;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    const pid_t impostor = getpid();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child > 0) {
        // The connection's socket closes on exec; the child's copy stays.
        execv(argv[2], argv + 2);
        std::perror(argv[2]);
        _exit(127);
    }
    for (int i = 0; i < 3000 && !runs(impostor, program); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!runs(impostor, program)) {
        std::fprintf(stderr, "bus_spoof: %s did not start\n", argv[2]);
        _exit(1);
    }
    DBusMessage* m = forged(finish, impostor, path, iface);
    const bool sent = dbus_connection_send(bus, m, nullptr);
    dbus_message_unref(m);
    dbus_connection_flush(bus);
    // A round trip: the bus has passed the signal on before this returns.
    dbus_bus_name_has_owner(bus, "org.freedesktop.DBus", &error);
    if (!sent) {
        _exit(1);
    }
    std::puts("sent");
    std::fflush(stdout);
    while (runs(impostor, program)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    _exit(0);
}
