// The printer controller plug-in loader: all-or-nothing binding, the
// not-loaded result of every wrapper, and every wrapper reaching its own
// export, against test plug-ins built beside this test.

#include "ac_bdl_loader.h"
#include "ac_cdl_loader.h"
#include "ac_plugin_launch.h"
#include "stub_access.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <type_traits>

namespace {

// Checks the wrapper functions in three conditions: before any load, after a failed load, and with
// a complete stub plug-in bound. One macro list of export names drives both the table of
// not-loaded results and the check that each wrapper reaches the export of its own name. The
// binding is state shared by the whole process, so a test that loads a plug-in must unload it
// again, or the next test starts from the wrong condition. The stub records the calls it receives
// in a control block, which the tests read to see what got through.
const std::string kStub = ORVANE_TEST_PONTREL_STUB;
const std::string kPartial = ORVANE_TEST_PONTREL_PARTIAL;

// Points at nothing, so it may only be handed along, never dereferenced. It must not be null,
// because the wrapper that disposes a handle drops a null one and would then never reach its
// export.
PrinterObjectHandle const kSomeHandle = reinterpret_cast<PrinterObjectHandle>(0x1234);

// A scope guard: a failed ASSERT_ returns from the test body at once, and the destructor still
// unbinds the plug-in for the tests that follow.
struct Unbind {
    ~Unbind() { BDLWRAP_disposeProcAddressFromBunlde(); }
};

// An argument of type T: the handle for the handle, else a zero value.
template <class T>
T argument() {
    if constexpr (std::is_same_v<T, PrinterObjectHandle>) {
        return kSomeHandle;
    } else {
        // Value initialisation gives null for a pointer and 0 for a number, so no wrapper receives
        // an indeterminate argument.
        return T();
    }
}

// Calls `wrapper` with a handle and zero arguments and describes its result:
// "nothing", "null", "non-null" or the number.
template <class R, class... A>
std::string callWithZeros(R (*wrapper)(A...)) {
    // The parameter types are deduced from the function pointer, so one helper fits every
    // signature. The choice is made at compile time because a void result can be neither tested
    // nor converted.
    if constexpr (std::is_void_v<R>) {
        wrapper(argument<A>()...);
        return "nothing";
    } else if constexpr (std::is_pointer_v<R>) {
        // Only null or not is reported, since an address would differ from run to run.
        return wrapper(argument<A>()...) ? "non-null" : "null";
    } else {
        // The cast brings bool and the integer types to one form, so true and 1 both read "1".
        return std::to_string(static_cast<int64_t>(wrapper(argument<A>()...)));
    }
}

// Every wrapper's result with zero arguments, by export name.
std::map<std::string, std::string> callEveryWrapper() {
    std::map<std::string, std::string> results;
// The name is turned into the map key and pasted into the wrapper's name, so the two cannot drift
// apart. A name listed twice would collapse into one key and upset the count in expectNotLoaded.
#define CALL(name) results[#name] = callWithZeros(BDLWRAP_##name);
    PONTREL_FUNCTION_LIST(CALL)
#undef CALL
    return results;
}

// The results every wrapper gives while the plug-in is not loaded.
void expectNotLoaded() {
    // Status calls answer 5; the rest null, NO or 0, or nothing.
    const std::map<std::string, std::string> notNothing = {
        {"createObjectHandle", "null"},
        {"setConnectionInfo", "0"},
        {"createPrinterAddress", "5"},
        {"isAddressCreated", "0"},
        {"check_all_state", "5"},
        {"check_idle_state", "5"},
        {"check_printer_status", "5"},
        {"printer_detail_code_list", "5"},
        {"check_online_state", "5"},
        {"check_mode_state", "5"},
        {"check_unit_state", "5"},
        {"check_unit_available", "5"},
        {"check_ink_linger", "5"},
        {"get_component_info", "5"},
        {"change_mode_on", "5"},
        {"change_mode_off", "5"},
        {"jobsend", "5"},
        {"jobcancel", "5"},
        {"get_job_info", "5"},
        {"get_job_remain_time", "5"},
        {"get_jobsend_complete_info", "5"},
        {"get_colorimetry_data_size", "5"},
        {"get_colorimetry_data", "5"},
        {"get_printer_basic_info", "5"},
        {"get_sensor_info", "5"},
        {"get_load_media_info", "5"},
        {"get_printer_interface_type", "0"},
        {"get_printer_connect_name", "null"},
        {"get_printer_object_name", "null"},
        {"get_mit_media_info", "5"},
        {"get_calibration_adjust", "5"},
        {"calibration", "5"},
        {"abort_calibration", "5"},
        {"get_calibration_status", "5"},
        {"get_calibration_info", "5"},
        {"set_cchk_deltae_info", "5"},
        {"get_cchk_deltae_info", "5"},
        {"set_cchk_schedule_info", "5"},
        {"get_cchk_schedule_info", "5"},
        {"admin_open", "5"},
        {"admin_close", "5"},
        {"exist_check_use_IPAddress", "0"},
        {"exist_check_bonjour_WithIP", "0"},
        {"create_searchPrinter_info", "null"},
        {"canUSBSearch", "0"},
    };
    const auto results = callEveryWrapper();
    // The 45 names in the table and 10 void wrappers make 55. A failure here returns from this
    // helper only, and the calling test goes on.
    ASSERT_EQ(results.size(), 55u);
    for (const auto& [name, result] : results) {
        // A name absent from the table is expected to return void, so a new export with a result
        // fails here under its own name until it gets a row.
        const auto it = notNothing.find(name);
        EXPECT_EQ(result, it == notNothing.end() ? "nothing" : it->second) << name;
    }
}

TEST(BdlLoader, BeforeLoadingEveryWrapperAnswersNotLoaded) {
    EXPECT_FALSE(BDLWRAP_acceptProcAddress());
    expectNotLoaded();
    BDLWRAP_disposeProcAddressFromBunlde(); // nothing held: nothing happens
    EXPECT_FALSE(BDLWRAP_acceptProcAddress());
}

TEST(BdlLoader, ABundleMissingOneExportIsNotLoadedAndReleased) {
    // Needed although both loads below should fail: if one did bind, the tests after this would
    // inherit it.
    Unbind unbind;
    EXPECT_FALSE(BDLWRAP_initProcAddressFromBunlde(kPartial));
    EXPECT_FALSE(BDLWRAP_acceptProcAddress());
    // Refusing to bind is not enough; the library opened for the attempt must be closed too, and
    // then no control block can be found in it.
    EXPECT_EQ(loadedStubControl(kPartial, "PontrelPartial"), nullptr)
        << "the partial bundle is given up";
    expectNotLoaded();

    EXPECT_FALSE(BDLWRAP_initProcAddressFromBunlde("/no/such/Pontrel.bundle"));
    EXPECT_FALSE(BDLWRAP_initProcAddressFromBunlde(""));
    expectNotLoaded();
}

TEST(BdlLoader, EveryWrapperReachesItsOwnExport) {
    Unbind unbind;
    ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(kStub));
    EXPECT_TRUE(BDLWRAP_acceptProcAddress());
    StubControl* control = loadedStubControl(kStub, "PontrelStub");
    ASSERT_NE(control, nullptr);

// The record is cleared before each call. Otherwise a wrapper that never reached the plug-in would
// leave the previous name standing, and the failure message would mislead.
#define REACHES(name)                                                                              \
    control->lastCall[0] = '\0';                                                                   \
    callWithZeros(BDLWRAP_##name);                                                                 \
    EXPECT_STREQ(control->lastCall, #name);
    PONTREL_FUNCTION_LIST(REACHES)
#undef REACHES

    // Results pass through unchanged.
    EXPECT_EQ(callWithZeros(BDLWRAP_createObjectHandle), "non-null");
    // The 3 here and the 1 below differ from the not-loaded 0, so they can only come from the
    // plug-in.
    EXPECT_EQ(callWithZeros(BDLWRAP_get_printer_interface_type), "3");
    EXPECT_EQ(callWithZeros(BDLWRAP_canUSBSearch), "1");

    // Disposing a null handle never reaches the plug-in.
    const int calls = control->calls;
    // Called directly, because callWithZeros would pass the non-null kSomeHandle.
    BDLWRAP_disposeObjectHandle(nullptr);
    EXPECT_EQ(control->calls, calls);
}

TEST(BdlLoader, UnloadingTwiceLeavesNothingBound) {
    ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(kStub));
    BDLWRAP_disposeProcAddressFromBunlde();
    EXPECT_FALSE(BDLWRAP_acceptProcAddress());
    EXPECT_EQ(loadedStubControl(kStub, "PontrelStub"), nullptr) << "the bundle is unloaded";
    BDLWRAP_disposeProcAddressFromBunlde();
    expectNotLoaded();

    // A failed load after a good one leaves nothing of the good one.
    ASSERT_TRUE(BDLWRAP_initProcAddressFromBunlde(kStub));
    EXPECT_FALSE(BDLWRAP_initProcAddressFromBunlde(kPartial));
    EXPECT_FALSE(BDLWRAP_acceptProcAddress());
    expectNotLoaded();
}

TEST(PlugInLaunch, APlugInThatCannotBeBoundShowsTheAlert) {
    using Launch = std::function<bool(const std::string&, const orv::app::LaunchAlert&)>;
    // The common function type lets two launchers of different plug-ins share one table of cases.
    const Launch printer = orv::app::launchPrinterControllerPlugIn;
    const Launch colour = orv::app::launchColourDataPlugIn;
    struct Case {
        const char* what;
        Launch launch;
        std::string bundle;
        bool bound;
    } cases[] = {
        {"printer controller, complete", printer, kStub, true},
        {"printer controller, one export missing", printer, kPartial, false},
        {"printer controller, no bundle", printer, "/no/such/Pontrel.bundle", false},
        {"colour data, exports missing", colour, ORVANE_TEST_CDL_PARTIAL, false},
        {"colour data, no bundle", colour, "/no/such/Brisol.bundle", false},
    };
    for (const auto& c : cases) {
        QStringList alerts;
        EXPECT_EQ(c.launch(c.bundle, [&](const QString& key) { alerts << key; }), c.bound)
            << c.what;
        // Comparing the whole list means exactly one alert on failure and none on success; a
        // repeated alert fails as well.
        EXPECT_EQ(alerts, c.bound ? QStringList() : QStringList{"WID628"}) << c.what;
        // In the colour rows this shows that no printer plug-in is bound, which relies on the
        // unloading at the end of each round.
        EXPECT_EQ(BDLWRAP_acceptProcAddress(), c.bound) << c.what;
        // No row offers a complete colour plug-in, so this holds even where the printer one binds.
        EXPECT_FALSE(LMXCDLWRAP_acceptProcAddress()) << c.what;
        // The first row leaves the stub bound; without this the next would not start from an empty
        // state.
        BDLWRAP_disposeProcAddressFromBunlde();
    }
}

} // namespace
