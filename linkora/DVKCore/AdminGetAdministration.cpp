// Get groups of administration: the administrator password's state and
// authentication, job log printing and supplemental information.

#include "DVKCore/AdminGetGroups.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kOperationRead = 2;

} // namespace

// Group 44: whether an administrator password is set.
int32_t AdminGetAdminPasswordState(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDGetAdministratorPassword"),
                            [](GlueSession* s, auto* answer) {
                                int32_t state = 0;
                                int32_t rc = glue_hrmpAdministratorPasswordState(s, &state);
                                *answer = state;
                                return rc;
                            });
}

// Group 45: administrator authentication. The password is read from the
// request for this call only: never stored in the response, wiped after.
int32_t AdminGetAdminAuthentication(AdminGetCall& call) {
    TktLibData* data = nullptr;
    int32_t probe =
        TktLibGetCFData(call.request, ADMIN_KEY("WQDAdministratorAuthenticationPassword"), &data);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    uint8_t password[256] = {};
    size_t n = std::min<size_t>(data->size(), 255);
    password[0] = uint8_t(n);
    std::memcpy(password + 1, data->bytes(), n);
    int32_t result = 1;
    int32_t rc = glue_hrmpAdminAuthenticationPassword(call.session, password, &result);
    volatile uint8_t* wipe = password;
    for (size_t i = 0; i < sizeof password; ++i) {
        wipe[i] = 0;
    }
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return AdminStored(
        TktLibSetSInt32(call.response, ADMIN_KEY("WQDAdministratorAuthenticationResult"), result));
}

// Group 46: job log printing.
int32_t AdminGetJobLogPrintSetting(AdminGetCall& call) {
    return AdminNumberGroup(call, ADMIN_KEY("WQDJobLogPrintSetting"),
                            [](GlueSession* s, auto* answer) {
                                uint8_t value = 0;
                                int32_t rc = glue_hrmpJobLogPrintSetting(s, kOperationRead, &value);
                                *answer = value;
                                return rc;
                            });
}

// Group 48: supplemental information of a kind.
int32_t AdminGetSupplementalInfo(AdminGetCall& call) {
    int32_t kind = 0;
    int32_t probe = TktLibGetSInt32(call.request, ADMIN_KEY("WQDGetSupplementalInfoType"), &kind);
    if (probe != kTktLibNoErr) {
        return AdminStored(probe);
    }
    int32_t value = 0;
    int32_t rc = glue_hrmpSupplementalInfo(call.session, uint8_t(kind), &value);
    if (rc != kGlueOK) {
        return AdminGetterResult(rc);
    }
    return AdminStored(
        TktLibSetSInt32(call.response, ADMIN_KEY("WQDGetSupplementalInfoValue"), value));
}
