// The colour data plug-in loaded with dlopen the way the programs load it:
// what it exports, and that it binds its own trace log.
#include "lmxcdl.h"
#include "tracelog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <set>
#include <string>

namespace {

// Every name the plug-in may export: the LMXCDL_ interface and the
// unadorned helpers of the trace log and the spectral conversion.
const std::set<std::string> kExportable = {
    "LMXCDL_CreateCGATSInstance", "LMXCDL_DeleteCGATSInstance", "LMXCDL_ReadCGATS",
    "LMXCDL_WriteCGATS", "LMXCDL_WriteText", "LMXCDL_SetRGB", "LMXCDL_GetRGB", "LMXCDL_SetCMYK",
    "LMXCDL_GetCMYK", "LMXCDL_SetLAB", "LMXCDL_GetLAB", "LMXCDL_SetXYZ", "LMXCDL_GetXYZ",
    "LMXCDL_SetSpectroRef", "LMXCDL_GetSpectroRef", "LMXCDL_SetSensorInfo", "LMXCDL_SetCMYK_ALPHA",
    "LMXCDL_GetCMYK_ALPHA", "LMXCDL_CreateMChartInstance", "LMXCDL_DeleteMChartInstance",
    "LMXCDL_SetMChartSetting", "LMXCDL_SetMChartData_RGB", "LMXCDL_SetMChartData_CMYK",
    "LMXCDL_SetMChartData_CMYK_ALPHA", "LMXCDL_CalcTiffInfoEx", "LMXCDL_GetMChartData",
    "LMXCDL_GetPatchWCountByWidth", "LMXCDL_CalcTiffWidthInfo", "LMXCDL_CalcTiffHeightInfo",
    "LMXCDL_GetPageSize", "LMXCDL_CreateTiffEx", "LMXCDL_CreateTiff_M",
    "LMXCDL_CreateChartToBuffer", "LMXCDL_SpectroRefToLAB", "LMXCDL_SpectroRefToXYZ",
    "LMXCDL_DeltaE", "LMXCDL_GetMChartIDList", "LMXCDL_GetSpectrorefByMChartID",
    // unadorned helpers
    "trace_proc_name", "trace_remove", "trace_level", "trace_pos", "trace_set_olevel", "trace_msg",
    "spectr_trans", "procfree", "g_dlight_data", "g_dcmf_2degree_data", "g_dcmf_10degree_data",
    "g_cimoutdata"};

// Every family is built: the plug-in exports exactly these names.
const std::set<std::string>& kRequired = kExportable;

std::string pluginPath() {
    const char* p = std::getenv("BRISOL_SO");
    return p ? p : "";
}

std::set<std::string> dynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    std::string cmd = "nm -D --defined-only '" + path + "'";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) {
        return names;
    }
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
            s.pop_back();
        }
        auto sp = s.rfind(' ');
        names.insert(sp == std::string::npos ? s : s.substr(sp + 1));
    }
    pclose(f);
    return names;
}

TEST(Plugin, ExportsOnlyItsInterface) {
    std::set<std::string> names = dynamicSymbols(pluginPath());
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names) {
        EXPECT_TRUE(kExportable.count(n)) << "unexpected export " << n;
    }
    for (const std::string& n : kRequired) {
        EXPECT_TRUE(names.count(n)) << "missing export " << n;
    }
}

// This program exports its own trace log under the same names. The plug-in
// must keep calling its own silent copy, not this one.
TEST(Plugin, BindsItsOwnTraceLog) {
    void* so = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(so, nullptr) << dlerror();
    auto create = reinterpret_cast<LMXCDL_CGATS (*)()>(dlsym(so, "LMXCDL_CreateCGATSInstance"));
    auto setRGB = reinterpret_cast<LMXCDL_RESULT (*)(LMXCDL_CGATS, const cdlRGB*, size_t)>(
        dlsym(so, "LMXCDL_SetRGB"));
    auto destroy =
        reinterpret_cast<void (*)(LMXCDL_CGATS)>(dlsym(so, "LMXCDL_DeleteCGATSInstance"));
    auto pluginLevel = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(so, "trace_level"));
    ASSERT_TRUE(create && setRGB && destroy && pluginLevel);
    EXPECT_NE(reinterpret_cast<void*>(pluginLevel), reinterpret_cast<void*>(&trace_level));

    trace_level(0x01); // this program's copy: everything to stdout
    LMXCDL_CGATS c = create();
    cdlRGB rgb{1, 2, 3};
    testing::internal::CaptureStdout();
    EXPECT_EQ(setRGB(c, &rgb, 1), LMXCDL_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // And the plug-in's own copy, once opened, does write.
    pluginLevel(0x11);
    testing::internal::CaptureStdout();
    EXPECT_EQ(setRGB(c, &rgb, 1), LMXCDL_OK);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("LMXCDL_SetRGB in"), std::string::npos);
    pluginLevel(0x51);
    trace_level(0x51);
    destroy(c);
    dlclose(so);
}

} // namespace
