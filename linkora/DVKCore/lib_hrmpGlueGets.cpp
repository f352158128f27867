// Printer attribute getters of the protocol glue: binary resources.

#include "lib_hrmpGlue.h"

#include <cstring>

namespace {

constexpr uint16_t kReserveClass = 2012;
constexpr uint32_t kReserveObject = 501;
constexpr size_t kUsbEndpointAddressLength = 18;

} // namespace

// Reads a binary resource over the data channel of the same transport.
int32_t glue_hrmpBinaryAquireResource(GlueSession* s, uint32_t resourceId, Pwl_Mem_Handle out,
                                      uint32_t* size) {
    if (!s || !out || !size) {
        return kGlueErrParam;
    }
    uint32_t words[2] = {s->callerWord1, s->callerWord2};
    HrmpReserveRequest reserve;
    reserve.resourceClass = kReserveClass;
    reserve.object = kReserveObject;
    reserve.addressType = hrmpAddressTypeForFamily(s->bind->endpointFamily);
    HrmpReserveResult reserved;
    int32_t result = HRMP_Reserve(s->codec, words, &reserve, &reserved);
    bool haveEndpoint = result == kHrmpStatusOK;
    if (haveEndpoint) {
        result = kGlueOK;
        if (s->bind->endpointFamily == kHrmpFamilyUsb) {
            // On USB the data channel is named by a fixed address: 17 zero
            // bytes and "0".
            std::memset(reserved.endpoint.address, 0, sizeof reserved.endpoint.address);
            reserved.endpoint.address[kUsbEndpointAddressLength - 1] = '0';
        }
    }
    TavoObject* data = tavoCreate(s->bind->transportUri);
    s->bind->dataTransport = data;
    if (!data) {
        result = haveEndpoint ? kHrmpStatusBadData : result;
    }
    HrmpSession* dataSession = nullptr;
    if (haveEndpoint && data) {
        uint16_t savedMode = s->bind->bindMode;
        s->bind->bindMode = kHrmpBindData;
        int reservedArg = 0;
        int32_t rc = HRMP_Bind(s->bind, &reserved.endpoint.type, &reservedArg, &dataSession,
                               &s->codec->timing);
        s->bind->bindMode = savedMode;
        if (rc != 0 && rc != kHrmpStatusOK) {
            result = rc;
        }
    }
    if (dataSession) {
        *size = 0;
        uint64_t total = 0;
        uint32_t id = resourceId;
        uint16_t sequence = 0;
        for (int round = 0;; ++round) {
            HrmpAcquireResourceResult part;
            int32_t st = HRMP_AcquireResource(dataSession, words, &id, &part, &sequence);
            if (st == kHrmpStatusOK || st == kHrmpStatusContinue) {
                bool grown = true;
                if (part.length) {
                    grown = Pwl_Mem_SetHandleSize(out, total + part.length) == 0;
                    if (grown) {
                        std::memcpy(out->block + total, part.data, part.length);
                        total += part.length;
                    }
                }
                HRMP_FreeMemory(part.data);
                if (!grown) {
                    result = kGlueErrHandle;
                    break;
                }
                if (st == kHrmpStatusOK) {
                    result = kGlueOK;
                    break;
                }
                // A resource that never ends is given up.
                if (round + 1 >= s->maxContinuations) {
                    result = kGlueErrHandle;
                    break;
                }
                id = 0;
                continue;
            }
            result = st == 0 ? kGlueOK : st;
            break;
        }
        if (result == kGlueOK) {
            *size = uint32_t(total);
        }
        HRMP_Unbind(dataSession);
    }
    tavoDestroy(data);
    s->bind->dataTransport = nullptr;
    if (haveEndpoint) {
        HrmpEndpoint back;
        HRMP_Unreserve(s->codec, words, &reserved.endpoint, &back);
    }
    return result;
}
