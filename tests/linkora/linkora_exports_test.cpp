// The built Linkora shared object exports the device-service interface, and
// only it.

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(LinkoraExports, DeviceServiceFunctionsAreVisible) {
    void* lib = dlopen(LINKORA_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* names[] = {"DVK_Initialize",
                           "DVK_Terminate",
                           "DVK_GetVersion",
                           "DVK_GetConnectionCount",
                           "DVK_GetConnectionCountOnSandbox",
                           "DVK_AdminOpen",
                           "DVK_AdminOpenOnSandbox",
                           "DVK_AdminGetInfo",
                           "DVK_AdminSetInfo",
                           "DVK_AdminControlInfo",
                           "DVK_AdminClose",
                           "DVK_JobOpen",
                           "DVK_JobOpenOnSandbox",
                           "DVK_JobOpen2",
                           "DVK_JobOpen2OnSandbox",
                           "DVK_JobSend",
                           "DVK_JobCancel",
                           "DVK_JobClose",
                           "DVK_TicketCreate",
                           "DVK_TicketDispose",
                           "DVK_TicketGetCString",
                           "DVK_PrinterListCreate",
                           "DVK_PrinterAddressCreate",
                           "DVK_IOMListCreate",
                           "DVK_GetPrinterName",
                           "DVK_PrinterAddressSetDefaultOfValkoreForVOLQCUPS",
                           "DVK_WritePrinterAddressToFile",
                           "DVK_ReadPrinterAddressFromFile",
                           "DVK_PrinterAddressGetIomName",
                           "DVK_PrinterAddressGetPrinterInfo",
                           "DVK_PrinterListCreateFromPreference",
                           "DVK_PrinterAddressCopyArchive"};
    for (const char* name : names) {
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    }
    // Internals stay hidden.
    EXPECT_EQ(dlsym(lib, "_ZN3dvk21LibConnectorAdminOpenEPPvP18CLibPrinterAddress"), nullptr);
    auto version = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DVK_GetVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version(), 0x0100);
    dlclose(lib);
}

} // namespace
