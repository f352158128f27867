// The built plug-in, loaded the way the applications load it: by path with
// dlopen, all 55 functions looked up by name in slot order, then driven
// through that table alone against a simulated printer.

#include "archive/keyed_archive.h"
#include "pontrel/Pontrel.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The plug-in's function table, filled by name like the loader fills it.
struct Plugin {
    // Stays null when loading fails, and then the table stays null too. Tests check it before they
    // call through the table.
    void* module = nullptr;
    int resolved = 0;
// PONTREL_FUNCTION_LIST is expanded once for the members, once for the lookup and once for the
// names in the export test. A function added to the list therefore takes part in all three.
#define PONTREL_SLOT(name) name##_fn name = nullptr;
    PONTREL_FUNCTION_LIST(PONTREL_SLOT)
#undef PONTREL_SLOT

    Plugin() {
        // RTLD_NOW resolves the plug-in's undefined symbols at once, so a missing dependency fails
        // here and not in the middle of a test. RTLD_LOCAL keeps its symbols out of the lookup for
        // libraries loaded later.
        module = dlopen(PONTREL_PATH, RTLD_NOW | RTLD_LOCAL);
        // Leaves before the lookups: on glibc a null handle would make dlsym search the running
        // program instead of the plug-in.
        if (!module) {
            return;
        }
// Turns each listed name into a string, looks it up and counts it if found. A missing export
// leaves a null member and makes resolved fall short of the expected count.
#define PONTREL_LOOKUP(name)                                                                       \
    name = reinterpret_cast<name##_fn>(dlsym(module, #name));                                      \
    resolved += name ? 1 : 0;
        PONTREL_FUNCTION_LIST(PONTREL_LOOKUP)
#undef PONTREL_LOOKUP
    }
};

// One table for the executable: the plug-in stays loaded, as in the wizard.
Plugin& plugin() {
    // Built on the first call and shared by all tests. The module is never closed, so the function
    // pointers stay valid until the process ends.
    static Plugin p;
    return p;
}

constexpr unsigned char kUntouched = 0xA5;

// Output memory for any export, filled with a pattern no export writes.
struct Outputs {
    // The alignment lets the start of the buffer serve as a structure or pointer output. Calls
    // with several outputs place them at offsets 0, 4 and 8, which keeps each one aligned and
    // apart from the others.
    alignas(8) unsigned char bytes[2048];
    Outputs() { std::memset(bytes, kUntouched, sizeof bytes); }
    template <class T>
    T* as(size_t offset = 0) {
        return reinterpret_cast<T*>(bytes + offset);
    }
    // Checks the whole buffer, so a write next to the intended output is noticed as well.
    bool untouched() const {
        for (unsigned char b : bytes) {
            if (b != kUntouched) {
                return false;
            }
        }
        return true;
    }
};

// One status export called with its outputs in `out`.
struct StatusCall {
    const char* name;
    // Hides the different signatures behind one shape of handle, outputs and openflag, so a loop
    // can put the same question to all of them. Calls without outputs ignore the buffer.
    std::function<PrinterResultCode(PrinterObjectHandle, Outputs&, uint8_t)> call;
};

// Every export that takes an openflag, with valid output pointers.
std::vector<StatusCall> statusCalls() {
    // The lambdas capture this reference by reference, which is sound after the return because it
    // names the static table and not a local.
    Plugin& p = plugin();
    // The loops run the entries in this order against one printer: change_mode_on comes before
    // change_mode_off, and calibration before abort_calibration. Keep such pairs in order when
    // adding entries. jobsend is absent because it takes no openflag.
    return {
        {"check_all_state",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.check_all_state(h, o.as<s_printerState>(), f);
         }},
        {"check_idle_state",
         [&p](auto h, Outputs& o, uint8_t f) { return p.check_idle_state(h, o.as<int32_t>(), f); }},
        {"check_printer_status",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.check_printer_status(h, o.as<int32_t>(), f);
         }},
        {"printer_detail_code_list",
         [&p](auto h, Outputs& o, uint8_t f) {
             // The list pointer takes bytes 0 to 7, so the count goes at offset 8. The job list
             // and media table calls below use the same layout.
             return p.printer_detail_code_list(h, o.as<int32_t*>(), o.as<int32_t>(8), f);
         }},
        {"check_online_state",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.check_online_state(h, o.as<uint8_t>(), f);
         }},
        {"check_mode_state",
         [&p](auto h, Outputs& o, uint8_t f) { return p.check_mode_state(h, o.as<int32_t>(), f); }},
        {"check_unit_state",
         [&p](auto h, Outputs& o, uint8_t f) { return p.check_unit_state(h, o.as<int32_t>(), f); }},
        {"check_unit_available",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.check_unit_available(h, o.as<uint8_t>(), f);
         }},
        {"check_ink_linger",
         [&p](auto h, Outputs& o, uint8_t f) { return p.check_ink_linger(h, o.as<int32_t>(), f); }},
        {"get_component_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             // Three separate 32-bit outputs, side by side at 0, 4 and 8.
             return p.get_component_info(h, o.as<int32_t>(), o.as<int32_t>(4), o.as<int32_t>(8), f);
         }},
        {"change_mode_on",
         [&p](auto h, Outputs& o, uint8_t f) { return p.change_mode_on(h, o.as<int32_t>(), f); }},
        {"change_mode_off",
         [&p](auto h, Outputs& o, uint8_t f) { return p.change_mode_off(h, o.as<int32_t>(), f); }},
        {"jobcancel", [&p](auto h, Outputs&, uint8_t f) { return p.jobcancel(h, 7, f); }},
        {"get_job_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_job_info(h, o.as<s_jobInfo*>(), o.as<int32_t>(8), f);
         }},
        {"get_job_remain_time",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_job_remain_time(h, o.as<int32_t>(), f);
         }},
        {"get_jobsend_complete_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_jobsend_complete_info(h, o.as<s_jobCompleteInfo>(), f);
         }},
        {"get_colorimetry_data_size",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_colorimetry_data_size(h, o.as<int32_t>(), f);
         }},
        {"get_colorimetry_data",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_colorimetry_data(h, o.as<const void*>(), f);
         }},
        {"get_printer_basic_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_printer_basic_info(h, o.as<s_prnBasicInfo>(), f);
         }},
        {"get_sensor_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_sensor_info(h, o.as<s_sensorInfo>(), f);
         }},
        {"get_load_media_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_load_media_info(h, o.as<s_media>(), f);
         }},
        {"get_mit_media_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_mit_media_info(h, o.as<s_mit_media_info*>(), o.as<int32_t>(8), f);
         }},
        {"get_calibration_adjust",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_calibration_adjust(h, o.as<uint8_t>(), f);
         }},
        {"calibration", [&p](auto h, Outputs&, uint8_t f) { return p.calibration(h, 1, f); }},
        {"abort_calibration",
         [&p](auto h, Outputs&, uint8_t f) { return p.abort_calibration(h, 1, f); }},
        {"get_calibration_status",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_calibration_status(h, o.as<int32_t>(), o.as<int32_t>(4), f);
         }},
        {"get_calibration_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_calibration_info(h, 3, 1, 0, o.as<s_calibration>(), f);
         }},
        {"set_cchk_deltae_info",
         [&p](auto h, Outputs&, uint8_t f) {
             return p.set_cchk_deltae_info(h, s_cchk_deltae{1, 2}, f);
         }},
        {"get_cchk_deltae_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_cchk_deltae_info(h, o.as<s_cchk_deltae>(), f);
         }},
        {"set_cchk_schedule_info",
         [&p](auto h, Outputs&, uint8_t f) {
             return p.set_cchk_schedule_info(h, s_cchk_schedule{1, 0, 0, 1, 1}, f);
         }},
        {"get_cchk_schedule_info",
         [&p](auto h, Outputs& o, uint8_t f) {
             return p.get_cchk_schedule_info(h, o.as<s_cchk_schedule>(), f);
         }},
    };
}

struct PluginTest : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(plugin().module, nullptr) << dlerror();
        ASSERT_EQ(plugin().resolved, kPontrelFunctionCount);
        // Gives each test an empty storage directory of its own. It is set before the handle is
        // created, so the plug-in finds it in place from its first call.
        setenv("ORVANE_DVK_STORAGE", orv::test::makeTempDir("pontrel").c_str(), 1);
        handle_ = plugin().createObjectHandle();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        // The address is disposed of first, because it is reached through the handle that the next
        // line ends.
        plugin().disposePrinterAddress(handle_);
        plugin().disposeObjectHandle(handle_);
    }
    // Adds printer 0 from a connection description.
    uint64_t addPrinter(const char* type, const char* objectName, const char* serial = "",
                        const char* uri = nullptr) {
        const s_prnConnectionInfo info{type, objectName, serial, uri};
        // The answer is the index of the added printer: 0 for the first description on a handle
        // and 1 for the second.
        return plugin().setConnectionInfo(handle_, &info);
    }
    PrinterObjectHandle handle_ = nullptr;
};

TEST(PluginExports, AllFunctionsResolveByNameAndNothingElseIsExported) {
    Plugin& p = plugin();
    ASSERT_NE(p.module, nullptr) << dlerror();
    EXPECT_EQ(p.resolved, 55);
    // A set drops repeats, so 55 entries prove 55 different names; the count of resolved functions
    // alone would not reveal a name listed twice.
    std::set<std::string> names;
#define PONTREL_NAME(name) names.insert(#name);
    PONTREL_FUNCTION_LIST(PONTREL_NAME)
#undef PONTREL_NAME
    EXPECT_EQ(names.size(), 55u);
    // The controller's own code stays inside the plug-in.
    EXPECT_EQ(dlsym(p.module, "_ZN7pontrel10Controller6createEv"), nullptr);
    // Both strings are mangled C++ names of internal methods. dlsym finds a symbol only if it is
    // exported, so null shows that they stay hidden.
    EXPECT_EQ(dlsym(p.module, "_ZN7pontrel14PrinterManager7jobsendEPKvPjj"), nullptr);
}

// A null handle is a bad argument wherever a result code is answered, never
// a success; the calls that answer a value answer zero, NO or null.
TEST(PluginExports, NullHandleIsABadArgumentAndTouchesNothing) {
    Plugin& p = plugin();
    ASSERT_NE(p.module, nullptr);
    // One buffer serves all the calls and is checked once at the end, which also covers the calls
    // that return nothing.
    Outputs o;
    // Both values of openflag give the same answer, so the handle is judged before the session
    // matters.
    for (uint8_t openflag : {1, 0}) {
        for (const StatusCall& c : statusCalls()) {
            EXPECT_EQ(c.call(nullptr, o, openflag), kPrinterResultBadArgument) << c.name;
        }
    }
    // A valid size and valid data leave the handle as the only bad argument.
    uint32_t size = 4;
    EXPECT_EQ(p.jobsend(nullptr, "abcd", &size, kJobSendFlagLast), kPrinterResultBadArgument);
    EXPECT_EQ(p.createPrinterAddress(nullptr), kPrinterResultBadArgument);
    EXPECT_EQ(p.admin_open(nullptr), kPrinterResultBadArgument);
    EXPECT_EQ(p.admin_close(nullptr), kPrinterResultBadArgument);
    EXPECT_EQ(p.setConnectionInfo(nullptr, nullptr), 0u);
    EXPECT_EQ(p.isAddressCreated(nullptr), 0);
    EXPECT_EQ(p.get_printer_interface_type(nullptr), 0);
    EXPECT_EQ(p.get_printer_connect_name(nullptr), nullptr);
    EXPECT_EQ(p.canUSBSearch(nullptr), 0);
    EXPECT_EQ(p.create_searchPrinter_info(nullptr, nullptr, &size, nullptr), nullptr);
    // These calls return no code, so the test can show just that they come back and leave the
    // buffer alone.
    p.bonjour_printer_info(nullptr, o.as<s_bonjour>());
    p.delete_job_info(nullptr);
    p.delete_searchPrinter_info(nullptr);
    p.launch_print_monitor(nullptr, "queue");
    p.disposeObjectHandle(nullptr);
    EXPECT_TRUE(o.untouched());
}

TEST_F(PluginTest, WithoutPrinterStatusCallsAnswerOneAndWriteNothing) {
    Plugin& p = plugin();
    // The handle is valid here but has no connection description. The answer is the same with
    // openflag 0, where a missing session would otherwise give a bad argument, so the printer is
    // looked for before the session.
    for (uint8_t openflag : {1, 0}) {
        for (const StatusCall& c : statusCalls()) {
            // A new buffer for each call ties an unwanted write to the name of the export that
            // made it.
            Outputs o;
            EXPECT_EQ(c.call(handle_, o, openflag), kPrinterResultNoPrinter) << c.name;
            EXPECT_TRUE(o.untouched()) << c.name;
        }
    }
    Outputs o;
    uint32_t size = 4;
    EXPECT_EQ(p.jobsend(handle_, "abcd", &size, kJobSendFlagLast), kPrinterResultNoPrinter);
    // A refused block must not change the caller's size, since that value tells how much was
    // taken.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(p.createPrinterAddress(handle_), kPrinterResultNoPrinter);
    EXPECT_EQ(p.admin_open(handle_), kPrinterResultNoPrinter);
    EXPECT_EQ(p.admin_close(handle_), kPrinterResultNoPrinter);
    EXPECT_EQ(p.isAddressCreated(handle_), 0);
    EXPECT_EQ(p.get_printer_interface_type(handle_), 0);
    EXPECT_EQ(p.get_printer_connect_name(handle_), nullptr);
    EXPECT_EQ(p.get_printer_object_name(handle_), nullptr);
    EXPECT_EQ(p.exist_check_use_IPAddress(handle_, 1, 1), 0);
    EXPECT_EQ(p.exist_check_bonjour_WithIP(handle_, "127.0.0.1", 1, 1), 0);
    p.bonjour_printer_info(handle_, o.as<s_bonjour>());
    // Releasing results that were never fetched has no effect, so callers may clean up without
    // keeping track.
    p.delete_detail_code_list(handle_);
    p.delete_sensor_info(handle_);
    p.delete_colorimetry_data(handle_);
    p.delete_mit_media_info(handle_);
    p.disposePrinterAddress(handle_);
    EXPECT_TRUE(o.untouched());
}

TEST_F(PluginTest, ConnectionDescriptionsNamePrinterZero) {
    const std::string longName(1500, 'n');
    // For IPv4 and IPv6 the connect name is the address itself, while USB and Bonjour answer their
    // type word and leave the device name to the object name. A null object name becomes an empty
    // text. The name of 1500 characters is cut to 1024 in both answers.
    const struct {
        const char* type;
        const char* objectName;
        int32_t interfaceType;
        std::string connectName;
        std::string objectNameOut;
    } rows[] = {
        {"IPv4", "192.0.2.7", kPrinterInterfaceIPv4, "192.0.2.7", "192.0.2.7"},
        {"IPv6", "fe80::1", kPrinterInterfaceIPv6, "fe80::1", "fe80::1"},
        {"USB", "Lmx Model A", kPrinterInterfaceUSB, "USB", "Lmx Model A"},
        {"Bonjour", "Lmx Model A (lab)", kPrinterInterfaceBonjour, "Bonjour", "Lmx Model A (lab)"},
        {"System_Installed", "ignored", kPrinterInterfaceUnknown, "", ""},
        {"ipv4", "192.0.2.7", kPrinterInterfaceUnknown, "", ""}, // compared exactly
        {"USB", nullptr, kPrinterInterfaceUSB, "USB", ""},
        {"IPv4", longName.c_str(), kPrinterInterfaceIPv4, longName.substr(0, 1024),
         longName.substr(0, 1024)},
    };
    Plugin& p = plugin();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // Each row needs its own handle, because a second description on the same handle would be
        // added as printer 1 and the questions would still answer for printer 0.
        PrinterObjectHandle h = p.createObjectHandle();
        ASSERT_NE(h, nullptr);
        const s_prnConnectionInfo info{r.type, r.objectName, nullptr, nullptr};
        EXPECT_EQ(p.setConnectionInfo(h, &info), 0u);
        EXPECT_EQ(p.get_printer_interface_type(h), r.interfaceType);
        // The returned text is compared by content with a std::string, so an unknown type has to
        // answer an empty text here. Null is the answer for a handle without any printer.
        EXPECT_EQ(p.get_printer_connect_name(h), r.connectName);
        EXPECT_EQ(p.get_printer_object_name(h), r.objectNameOut);
        s_bonjour record;
        // The filling of 'x' makes a field without its own terminator run on visibly in the
        // comparisons below.
        std::memset(&record, 'x', sizeof record);
        p.bonjour_printer_info(h, &record);
        EXPECT_EQ(std::string(record.serviceName), r.objectNameOut.substr(0, 1024));
        EXPECT_STREQ(record.serviceType, "_printer._tcp.");
        EXPECT_STREQ(record.serviceDomain, "local.");
        EXPECT_EQ(record.serviceDomain[19], '\0'); // NUL-padded
        p.disposeObjectHandle(h);
    }
}

TEST_F(PluginTest, SecondConnectionIsAppendedButPrinterZeroStays) {
    EXPECT_EQ(addPrinter("IPv4", "192.0.2.1"), 0u);
    // The index 1 shows that the second description was stored, yet the two questions after it
    // still describe the first.
    EXPECT_EQ(addPrinter("USB", "Lmx Model B"), 1u);
    EXPECT_STREQ(plugin().get_printer_object_name(handle_), "192.0.2.1");
    EXPECT_EQ(plugin().get_printer_interface_type(handle_), kPrinterInterfaceIPv4);
}

TEST_F(PluginTest, PrintQueueWithoutDeviceUriHasNoAddress) {
    addPrinter("System_Installed", nullptr, nullptr, nullptr);
    // A print queue gets its address from the device URI. Without one the description is accepted,
    // but creating the address fails.
    EXPECT_EQ(plugin().createPrinterAddress(handle_), kPrinterResultNoConnection);
    EXPECT_EQ(plugin().isAddressCreated(handle_), 0);
    Outputs o;
    // With openflag 1 the call tries to open its own session first. That fails for lack of an
    // address, so the question is never answered and the output stays as it was.
    EXPECT_EQ(plugin().check_idle_state(handle_, o.as<int32_t>(), 1), kPrinterResultNoConnection);
    EXPECT_TRUE(o.untouched());
    EXPECT_EQ(plugin().admin_open(handle_), kPrinterResultNoConnection);
}

// A simulated printer reached over IPv4 as printer 0 of the handle.
struct SimulatedPrinter : PluginTest {
    void SetUp() override {
        // The base creates the handle that the rest of this method uses, so it has to run first.
        PluginTest::SetUp();
        printersim::PrinterConfig config;
        config.address = orv::test::loopbackAddress(5);
        // The model has to be complete before the simulator is built from the configuration in the
        // next statement.
        configure(config.model);
        printer_ = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        // The simulator listens before the address is created, so the plug-in finds a peer from
        // its first connection on.
        ASSERT_TRUE(printer_->start(&error)) << error;
        addPrinter("IPv4", config.address.c_str());
        ASSERT_EQ(plugin().createPrinterAddress(handle_), kPrinterResultSuccess);
        ASSERT_EQ(plugin().isAddressCreated(handle_), 1);
    }
    void TearDown() override {
        // Ends a session a test may have left open, while the simulator still runs and can answer.
        // Without an open session this is harmless: admin_close then answers success.
        plugin().admin_close(handle_);
        PluginTest::TearDown();
        // Null when SetUp stopped before the simulator was built.
        if (printer_) {
            printer_->stop();
        }
    }
    // What the printer is: the simulator's plausible printer unless a test changes it.
    virtual void configure(printersim::ModelConfig&) {}
    std::unique_ptr<printersim::SimPrinter> printer_;
};

// Whether the handle's session is open, seen from outside: a call with
// openflag NO needs one and answers 4 without it.
bool sessionOpen(PrinterObjectHandle h) {
    // The output pointer is valid, so with a valid handle a bad argument can only mean that there
    // is no session.
    Outputs o;
    return plugin().check_unit_state(h, o.as<int32_t>(), 0) != kPrinterResultBadArgument;
}

TEST_F(SimulatedPrinter, EveryStatusCallRunsWithItsOwnSessionOrTheCallersOne) {
    Plugin& p = plugin();
    // openflag NO without admin_open: no session to work in.
    for (const StatusCall& c : statusCalls()) {
        Outputs o;
        EXPECT_EQ(c.call(handle_, o, 0), kPrinterResultBadArgument) << c.name;
    }
    // openflag YES: a session of its own, opened at the printer and closed again.
    for (const StatusCall& c : statusCalls()) {
        // Opening a session sends an echo request to the printer, so a higher count afterwards
        // proves that the call opened one of its own.
        const size_t opened = printer_->received(printersim::kOpEcho);
        Outputs o;
        const PrinterResultCode rc = c.call(handle_, o, 1);
        // The exact result depends on what the simulator has to offer, for example whether a run
        // or a job exists. Only the three codes for a missing argument or session, an internal
        // failure and a missing printer are ruled out.
        EXPECT_NE(rc, kPrinterResultBadArgument) << c.name;
        EXPECT_NE(rc, kPrinterResultException) << c.name;
        EXPECT_NE(rc, kPrinterResultNoPrinter) << c.name;
        EXPECT_GT(printer_->received(printersim::kOpEcho), opened) << c.name;
        // Holds whatever the call itself answered: the session it opened has to be closed on the
        // error paths too.
        EXPECT_FALSE(sessionOpen(handle_)) << c.name;
    }
    // A series between admin_open and admin_close; an openflag YES call in
    // between works in that session and leaves it open.
    ASSERT_EQ(p.admin_open(handle_), kPrinterResultSuccess);
    for (const StatusCall& c : statusCalls()) {
        Outputs o;
        const PrinterResultCode rc = c.call(handle_, o, 0);
        EXPECT_NE(rc, kPrinterResultBadArgument) << c.name;
        EXPECT_NE(rc, kPrinterResultException) << c.name;
        EXPECT_NE(rc, kPrinterResultNoPrinter) << c.name;
        // The result is of no interest here. What counts is that the call uses the open session
        // and does not close it at its end, as it would its own.
        c.call(handle_, o, 1);
        EXPECT_TRUE(sessionOpen(handle_)) << c.name;
    }
    EXPECT_EQ(p.admin_close(handle_), kPrinterResultSuccess);
    EXPECT_FALSE(sessionOpen(handle_));
    // Closing twice is a success, so a caller may close without knowing whether a session is open.
    EXPECT_EQ(p.admin_close(handle_), kPrinterResultSuccess);
}

TEST_F(SimulatedPrinter, NullOutputsAnswerFour) {
    Plugin& p = plugin();
    Outputs o;
    EXPECT_EQ(p.check_idle_state(handle_, nullptr, 1), kPrinterResultBadArgument);
    EXPECT_EQ(p.check_all_state(handle_, nullptr, 1), kPrinterResultBadArgument);
    // Here just one of the two outputs is null, which is enough for a refusal.
    EXPECT_EQ(p.get_job_info(handle_, nullptr, o.as<int32_t>(), 1), kPrinterResultBadArgument);
    EXPECT_EQ(p.get_mit_media_info(handle_, nullptr, o.as<int32_t>(), 1),
              kPrinterResultBadArgument);
    EXPECT_EQ(p.printer_detail_code_list(handle_, nullptr, o.as<int32_t>(), 1),
              kPrinterResultBadArgument);
    uint32_t size = 4;
    EXPECT_EQ(p.jobsend(handle_, nullptr, &size, kJobSendFlagLast), kPrinterResultBadArgument);
    EXPECT_EQ(p.jobsend(handle_, "abcd", nullptr, kJobSendFlagLast), kPrinterResultBadArgument);
    // An abort with no job open has nothing to end.
    EXPECT_EQ(p.jobsend(handle_, "abcd", &size, kJobSendFlagAbort), kPrinterResultSuccess);
    // All these calls were refused although they asked for a session, and none may stay open
    // afterwards.
    EXPECT_FALSE(sessionOpen(handle_));
}

TEST_F(SimulatedPrinter, JobWithoutMeasurementModeHasNoPortToOpen) {
    Plugin& p = plugin();
    uint32_t size = 4;
    // No change_mode_on answered a port: the job connection cannot open.
    EXPECT_EQ(p.jobsend(handle_, "abcd", &size, kJobSendFlagLast), kPrinterResultNoConnection);
    // The failed attempt left no job behind, so an abort still has nothing to end and succeeds.
    EXPECT_EQ(p.jobsend(handle_, "abcd", &size, kJobSendFlagAbort), kPrinterResultSuccess);
}

TEST_F(SimulatedPrinter, PrintQueueDeviceUriNamesThePrinter) {
    Plugin& p = plugin();
    // A separate handle is needed because handle_ already has the IPv4 printer as its printer 0.
    PrinterObjectHandle queue = p.createObjectHandle();
    ASSERT_NE(queue, nullptr);
    const std::string address = orv::test::loopbackAddress(5);
    const std::string uri = "lpd://" + address + "/";
    const s_prnConnectionInfo info{"System_Installed", nullptr, nullptr, uri.c_str()};
    p.setConnectionInfo(queue, &info);
    EXPECT_EQ(p.get_printer_interface_type(queue), kPrinterInterfaceUnknown); // not built yet
    // Creating the address is the step that reads the URI. It turns the queue into an IPv4 printer
    // at the host named there, which is why the interface type changes between the line before and
    // the line after.
    EXPECT_EQ(p.createPrinterAddress(queue), kPrinterResultSuccess);
    EXPECT_EQ(p.get_printer_interface_type(queue), kPrinterInterfaceIPv4);
    EXPECT_EQ(p.get_printer_connect_name(queue), address);
    EXPECT_EQ(p.admin_open(queue), kPrinterResultSuccess);
    EXPECT_TRUE(sessionOpen(queue));
    EXPECT_EQ(p.admin_close(queue), kPrinterResultSuccess);
    p.disposeObjectHandle(queue);
}

// A printer with state, codes, identity, inks and jobs of its own.
struct DescribedPrinter : SimulatedPrinter {
    // Called from SetUp, not from a constructor, so the virtual call reaches this override. The
    // values are distinct enough to show in the tests which field an answer came from.
    void configure(printersim::ModelConfig& model) override {
        auto& d = model.device;
        d.modelName = "Orvane Lmx Model A";
        d.deviceNumber = "SN-7";
        d.location = "Room 5";
        d.state = 4;
        d.reason = 9;
        d.spectrophotometerState = 2;
        // The order matters: calls that report a single detail code answer the first of these,
        // while the list call answers both.
        d.detailCodes = {0x02000011, 0x02000012};
        // Pairs of ink and level. The one at 10 is low, none is empty, so the ink question answers
        // 23.
        d.inks = {{1, 80}, {2, 10}, {7, 55}};
        printersim::SimJob chart;
        chart.id = 0x77;
        chart.name = "Chart 1";
        chart.status = 5;
        chart.reason = 2;
        model.jobs.jobs = {chart};
        model.jobs.completion = {9, 0, 0x55, 3, "Chart 0", 3, "chart0.tif"};
        model.jobs.remain.currentPageTime = 75;
        printersim::Resource colorimetry;
        colorimetry.id = 0x100000;
        // The pattern is i * 7 modulo 256, so byte 499 is 3493 - 13 * 256 = 165. A shifted or
        // missing piece changes the values that follow it.
        for (int i = 0; i < 3000; ++i) {
            colorimetry.data.push_back(uint8_t(i * 7));
        }
        model.resources = {colorimetry};
    }
};

TEST_F(DescribedPrinter, StatusQuestionsReadThePrinter) {
    Plugin& p = plugin();
    // One session covers the whole series, which is why the calls up to admin_close pass openflag
    // 0.
    ASSERT_EQ(p.admin_open(handle_), kPrinterResultSuccess);
    int32_t state = -1, code = -1, reason = -1;
    EXPECT_EQ(p.check_idle_state(handle_, &state, 0), 0);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(p.get_component_info(handle_, &code, &state, &reason, 0), 0);
    EXPECT_EQ(code, 0x02000011);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(reason, 9);
    int32_t* codes = nullptr;
    int32_t count = 0;
    // The plug-in fills in a pointer to its own list; delete_detail_code_list below releases it,
    // and the pointer must not be used after that.
    ASSERT_EQ(p.printer_detail_code_list(handle_, &codes, &count, 0), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(codes[1], 0x02000012);
    uint8_t flag = 9;
    EXPECT_EQ(p.check_online_state(handle_, &flag, 0), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p.check_unit_state(handle_, &state, 0), 0);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(p.check_unit_available(handle_, &flag, 0), 0);
    // The printer reports state 2, which check_unit_state passes on as it is, while this call
    // reduces it to not available.
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(p.check_ink_linger(handle_, &state, 0), 0);
    EXPECT_EQ(state, 23); // one ink at 10
    s_printerState all;
    // Gathers in one call the answers asked for singly above, so the values have to agree with
    // them.
    ASSERT_EQ(p.check_all_state(handle_, &all, 0), 0);
    EXPECT_EQ(all.printerState, 4);
    EXPECT_EQ(all.detailCode, 0x02000011);
    EXPECT_EQ(all.modeState, 2); // 2: not in measurement mode
    EXPECT_EQ(all.inkState, 23);
    EXPECT_EQ(all.unitState, 2);
    // A null reason: 4, with the detail code already written.
    code = -1;
    // The outputs are handled one after another and not checked together beforehand. A caller that
    // gets a bad argument here may therefore find part of its outputs changed.
    EXPECT_EQ(p.get_component_info(handle_, &code, &state, nullptr, 0), kPrinterResultBadArgument);
    EXPECT_EQ(code, 0x02000011);
    s_prnBasicInfo basic;
    EXPECT_EQ(p.get_printer_basic_info(handle_, &basic, 0), 0);
    EXPECT_STREQ(basic.model, "Orvane Lmx Model A");
    EXPECT_STREQ(basic.location, "Room 5");
    EXPECT_STREQ(basic.serial, "SN-7");
    EXPECT_EQ(basic.unitAvailable, 0);
    s_media media;
    EXPECT_EQ(p.get_load_media_info(handle_, &media, 0), 0);
    EXPECT_EQ(media.trayAlias, 201); // the first loaded roll
    EXPECT_EQ(media.loadStatus, 1);
    s_sensorInfo sensor;
    EXPECT_EQ(p.get_sensor_info(handle_, &sensor, 0), 0);
    // Only the presence of a text is checked, since the fixture does not set one itself. The
    // pointer is valid until the delete call that follows.
    EXPECT_NE(sensor.sensorSerialStr, nullptr);
    p.delete_sensor_info(handle_);
    p.delete_detail_code_list(handle_);
    EXPECT_EQ(p.admin_close(handle_), kPrinterResultSuccess);
}

TEST_F(DescribedPrinter, ColorimetryResourceIsFetchedOnceAndKept) {
    Plugin& p = plugin();
    int32_t size = 0;
    // Asking for the size already fetches the whole resource, because the size is that of the
    // cached bytes. The cache outlives the session, which this call opens and closes itself.
    ASSERT_EQ(p.get_colorimetry_data_size(handle_, &size, 1), 0);
    ASSERT_EQ(size, 3000);
    const void* data = nullptr;
    // Taken after the first question, so an unchanged count later proves that the second one was
    // answered from the cache.
    const size_t fetches = printer_->received(printersim::kOpAcquireResource);
    ASSERT_GT(fetches, 0u);
    ASSERT_EQ(p.get_colorimetry_data(handle_, &data, 1), 0);
    ASSERT_NE(data, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Steps of 499 check seven places, from byte 0 to byte 2994, and so reach nearly to the end of
    // the 3000 bytes.
    for (int i = 0; i < 3000; i += 499) {
        EXPECT_EQ(bytes[i], uint8_t(i * 7)) << i;
    }
    // Cached: the second question fetched nothing new; after deleting, it is fetched again.
    EXPECT_EQ(printer_->received(printersim::kOpAcquireResource), fetches);
    // From here on data points to released memory, so the test asks for the size again and leaves
    // the old pointer alone.
    p.delete_colorimetry_data(handle_);
    ASSERT_EQ(p.get_colorimetry_data_size(handle_, &size, 1), 0);
    EXPECT_GT(printer_->received(printersim::kOpAcquireResource), fetches);
}

// The text under `key` of a search result entry, or "<none>".
std::string resultText(const orv::pl::Array& result, size_t index, const char* key) {
    const auto* entry = orv::pl::as<orv::pl::Dictionary>(result.at(index));
    const auto* text = entry ? orv::pl::as<orv::pl::String>(entry->get(key)) : nullptr;
    return text ? text->value() : "<none>";
}

TEST_F(DescribedPrinter, SearchByAddressFindsThePrinterOfASupportedModel) {
    Plugin& p = plugin();
    auto models = orv::pl::make<orv::pl::Array>();
    // The printer calls itself "Orvane Lmx Model A", so a listed model is found even though it is
    // not the complete name.
    models->append(orv::pl::str("Lmx Model A"));
    std::vector<uint8_t> supported;
    ASSERT_TRUE(orv::archive::archiveArray(*models, &supported));
    s_searchInfo request{};
    request.range = kSearchKindIPv4;
    const std::string address = orv::test::loopbackAddress(5);
    // Writes the address as four bytes in network order, the form the request holds it in.
    ASSERT_EQ(inet_pton(AF_INET, address.c_str(), request.ipv4Address), 1);
    // The request only points at the archived list, so the vector must stay alive and unchanged
    // through both searches.
    request.supportedList = supported.data();
    request.supportedListLength = uint32_t(supported.size());

    for (int round = 0; round < 2; ++round) { // the second search replaces the first result
        uint32_t size = 0;
        uint8_t skipped = 9;
        const void* bytes = p.create_searchPrinter_info(handle_, &request, &size, &skipped);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(skipped, 0);
        // The result buffer belongs to the handle and the next search replaces it, so each round
        // decodes it before searching again.
        auto result = orv::archive::unarchiveArray(bytes, size);
        ASSERT_TRUE(result);
        ASSERT_EQ(result->size(), 1u);
        EXPECT_EQ(resultText(*result, 0, "connection_type"), "IPv4");
        EXPECT_EQ(resultText(*result, 0, "connection_address"), address);
        EXPECT_EQ(resultText(*result, 0, "serial_number"), "SN-7");
    }
    p.delete_searchPrinter_info(handle_);

    // No request: nothing searched, nothing held.
    uint32_t size = 7;
    EXPECT_EQ(p.create_searchPrinter_info(handle_, nullptr, &size, nullptr), nullptr);
    // The size is set to 0 as well, so a caller cannot combine a null result with the 7 it passed
    // in.
    EXPECT_EQ(size, 0u);
}

TEST_F(DescribedPrinter, JobQuestionsReadThePrinter) {
    Plugin& p = plugin();
    s_jobInfo* jobs = nullptr;
    int32_t count = 0;
    ASSERT_EQ(p.get_job_info(handle_, &jobs, &count, 1), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(jobs[0].jobHandle, 0x77);
    EXPECT_EQ(jobs[0].jobStatus, 5);
    EXPECT_STREQ(jobs[0].jobName, "Chart 1");
    // Releases the list that jobs points to, so the fields are compared before this line.
    p.delete_job_info(handle_);
    int32_t remain = -1;
    EXPECT_EQ(p.get_job_remain_time(handle_, &remain, 1), 0);
    EXPECT_EQ(remain, 75);
    s_jobCompleteInfo done;
    // The completion record describes a job of its own, handle 0x55, and not the listed job 0x77.
    // It is copied into the caller's structure and needs no release.
    EXPECT_EQ(p.get_jobsend_complete_info(handle_, &done, 1), 0);
    EXPECT_EQ(done.jobHandle, 0x55);
    EXPECT_EQ(done.state, 9);
    EXPECT_STREQ(done.jobName, "Chart 0");
}

// The bytes the printer's job port has received once `size` arrived (3 s at most).
std::string jobBytesOnceThere(printersim::SimPrinter& printer, size_t size) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<uint8_t> bytes = printer.jobBytes();
    // A send can return before the simulator has read the bytes, so the data is polled for. On a
    // timeout whatever has arrived is returned, and the caller's comparison then shows what is
    // missing.
    while (bytes.size() < size && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bytes = printer.jobBytes();
    }
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(SimulatedPrinter, MeasurementModeCarriesTheJobBlocks) {
    Plugin& p = plugin();
    int32_t result = 0, mode = -1;
    // Result 1 is what makes the plug-in keep the answered port for jobsend. The port lasts beyond
    // the session that this call opens and closes.
    ASSERT_EQ(p.change_mode_on(handle_, &result, 1), 0);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(p.check_mode_state(handle_, &mode, 1), 0);
    EXPECT_EQ(mode, 1);

    // The first block opens the job connection, the following ones use it and the flag of the
    // final block ends the job. The three blocks have 6 + 5 + 3 = 14 bytes.
    const struct {
        const char* bytes;
        uint32_t flag;
    } blocks[] = {
        {"chart-", kJobSendFlagMore}, {"part-", kJobSendFlagMore}, {"end", kJobSendFlagLast}};
    for (const auto& b : blocks) {
        uint32_t size = uint32_t(std::strlen(b.bytes));
        EXPECT_EQ(p.jobsend(handle_, b.bytes, &size, b.flag), 0) << b.bytes;
        // An unchanged size means the whole block was taken.
        EXPECT_EQ(size, std::strlen(b.bytes));
    }
    EXPECT_EQ(jobBytesOnceThere(*printer_, 14), "chart-part-end");
    EXPECT_EQ(printer_->jobConnectionsAccepted(), 1u); // one connection for the three blocks

    // An aborted job: its first block went out, the connection is ended.
    uint32_t size = 4;
    EXPECT_EQ(p.jobsend(handle_, "abrt", &size, kJobSendFlagMore), 0);
    // The bytes passed with the abort flag are not sent: 14 bytes from the first job and 4 from
    // the block before make the 18 expected next, not 22.
    EXPECT_EQ(p.jobsend(handle_, "abrt", &size, kJobSendFlagAbort), 0);
    EXPECT_EQ(jobBytesOnceThere(*printer_, 18), "chart-part-endabrt");

    ASSERT_EQ(p.change_mode_off(handle_, &result, 1), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(p.check_mode_state(handle_, &mode, 1), 0);
    EXPECT_EQ(mode, 2);
    // The port was forgotten with the mode: no job connection any more.
    EXPECT_EQ(p.jobsend(handle_, "late", &size, kJobSendFlagLast), kPrinterResultNoConnection);
}

TEST_F(SimulatedPrinter, ColourCheckRunsToItsEndAndIsRecorded) {
    Plugin& p = plugin();
    constexpr int32_t kColourCheck = 150;
    // The run is started, polled and read back in one session, so all calls up to admin_close pass
    // openflag 0.
    ASSERT_EQ(p.admin_open(handle_), 0);
    ASSERT_EQ(p.calibration(handle_, kColourCheck, 0), 0);
    // last starts below zero so that a first progress of 0 would still count as an advance.
    int32_t status = 0, progress = -1, last = -1;
    // Polls until status 1 reports the end. The limit of ten keeps a run that never finishes from
    // hanging the test; the check after the loop then fails.
    for (int poll = 0; poll < 10 && status != 1; ++poll) {
        ASSERT_EQ(p.get_calibration_status(handle_, &status, &progress, 0), 0);
        EXPECT_GT(progress, last); // every poll advances the simulated run
        last = progress;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(progress, 100);
    s_calibration info;
    // The first argument, 3, is the media type asked about and comes back as mediaTypeEx. The type
    // and result fields belong to the colour check that has just finished.
    ASSERT_EQ(p.get_calibration_info(handle_, 3, 1, 0, &info, 0), 0);
    EXPECT_EQ(info.colorCheckType, kColourCheck);
    EXPECT_EQ(info.colorCheckResult, 1);
    EXPECT_STREQ(info.mediaLcdName, "Simulated Glossy Paper"); // a medium the table lacks
    EXPECT_EQ(info.mediaTypeEx, 3);

    // A second run cancelled on its way.
    ASSERT_EQ(p.calibration(handle_, kColourCheck, 0), 0);
    // Names the same kind of run that was started. The status then becomes 2, which sets a
    // cancelled run apart from one that ended with 1.
    EXPECT_EQ(p.abort_calibration(handle_, kColourCheck, 0), 0);
    EXPECT_EQ(p.get_calibration_status(handle_, &status, &progress, 0), 0);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(p.admin_close(handle_), 0);
}

TEST_F(SimulatedPrinter, ColourCheckSettingsAreWrittenAndReadBack) {
    Plugin& p = plugin();
    s_cchk_deltae deltaE{};
    // Writing and reading each open a session of their own, so the value read back has to come
    // from the printer and not from an open session.
    EXPECT_EQ(p.set_cchk_deltae_info(handle_, s_cchk_deltae{2, 250}, 1), 0);
    EXPECT_EQ(p.get_cchk_deltae_info(handle_, &deltaE, 1), 0);
    EXPECT_EQ(deltaE.deltaEType, 2);
    EXPECT_EQ(deltaE.threshold, 250);
    // A threshold the printer does not accept is reported, and the old one stays.
    EXPECT_EQ(p.set_cchk_deltae_info(handle_, s_cchk_deltae{2, 0}, 1),
              kPrinterResultThresholdRefused);
    EXPECT_EQ(p.get_cchk_deltae_info(handle_, &deltaE, 1), 0);
    EXPECT_EQ(deltaE.threshold, 250);

    // Both values are tried because the flag takes different numbers in the record and in the
    // printer's answer, and has to come back as exactly 1 or 0.
    for (uint8_t automatic : {1, 0}) {
        // Shifts bind tighter than the bitwise or. The date is 3 << 11 | 1 << 8 = 0x1900 and the
        // time is 30 << 16 | 7 << 24 = 0x071E0000. Both have to return unchanged.
        const s_cchk_schedule wanted{2, 3 << 11 | 1 << 8, 30 << 16 | 7 << 24, 1, automatic};
        s_cchk_schedule got{};
        EXPECT_EQ(p.set_cchk_schedule_info(handle_, wanted, 1), 0);
        EXPECT_EQ(p.get_cchk_schedule_info(handle_, &got, 1), 0);
        EXPECT_EQ(got.execTiming, wanted.execTiming);
        EXPECT_EQ(got.date, wanted.date);
        EXPECT_EQ(got.time, wanted.time);
        EXPECT_EQ(got.execMode, wanted.execMode);
        EXPECT_EQ(got.autoCalibration, automatic);
    }
    uint8_t adjust = 9;
    EXPECT_EQ(p.get_calibration_adjust(handle_, &adjust, 1), 0);
    s_mit_media_info* table = nullptr;
    int32_t count = 0;
    EXPECT_EQ(p.get_mit_media_info(handle_, &table, &count, 1), 0);
    EXPECT_GT(count, 0);
    EXPECT_NE(table, nullptr);
    // The table belongs to the plug-in, so it is released through this call and not by the caller.
    p.delete_mit_media_info(handle_);
}

TEST_F(SimulatedPrinter, AddressAndSearchBufferCalls) {
    Plugin& p = plugin();
    EXPECT_STREQ(p.get_printer_connect_name(handle_), orv::test::loopbackAddress(5).c_str());
    EXPECT_EQ(p.canUSBSearch(handle_), 1); // nothing of this process holds a USB printer
    // No search has run on this handle, so there is nothing to release and the call has no effect.
    p.delete_searchPrinter_info(handle_);
    p.disposePrinterAddress(handle_);
    EXPECT_EQ(p.isAddressCreated(handle_), 0);
    // Disposing of the address keeps the printer's description, so the answer is no connection and
    // not no printer. TearDown disposes of the address once more, which is allowed.
    EXPECT_EQ(p.admin_open(handle_), kPrinterResultNoConnection);
}

} // namespace
