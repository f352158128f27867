// The private session bus fixture: a program on it owns a name, and another
// program on the same bus sees that name and the process behind it.
#include "test_support.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Asks the bus, from a separate dbus-send process, one question about `name`.
std::string askBus(const char* method, const std::string& name, int* rc) {
    std::string out;
    *rc = orv::test::runProgram({"dbus-send", "--session", "--print-reply",
                                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 std::string("org.freedesktop.DBus.") + method, "string:" + name},
                                &out);
    return out;
}

} // namespace

TEST(DbusFixture, NamesOwnedOnThePrivateBusAreSeenByOtherPrograms) {
    ORV_REQUIRE_SERVICE("dbus");
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(address, nullptr);
    EXPECT_NE(std::string(address).find("/orvane-dbus."), std::string::npos)
        << "not the private bus: " << address;

    DBusError err;
    dbus_error_init(&err);
    DBusConnection* conn = dbus_bus_get_private(DBUS_BUS_SESSION, &err);
    ASSERT_NE(conn, nullptr) << (dbus_error_is_set(&err) ? err.message : "");
    const std::string name = "com.orvane.test.Smoke" + std::to_string(getpid());
    int owned = dbus_bus_request_name(conn, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    ASSERT_EQ(owned, DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        << (dbus_error_is_set(&err) ? err.message : "");

    int rc = 0;
    std::string owner = askBus("GetNameOwner", name, &rc);
    ASSERT_EQ(rc, 0) << owner;
    EXPECT_NE(owner.find(dbus_bus_get_unique_name(conn)), std::string::npos) << owner;
    std::string pid = askBus("GetConnectionUnixProcessID", name, &rc);
    ASSERT_EQ(rc, 0) << pid;
    EXPECT_NE(pid.find("uint32 " + std::to_string(getpid())), std::string::npos) << pid;

    dbus_connection_close(conn);
    dbus_connection_unref(conn);
    std::string gone = askBus("GetNameOwner", name, &rc);
    EXPECT_NE(rc, 0) << "the name goes with its owner: " << gone;
}
