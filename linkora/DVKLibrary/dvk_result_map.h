// The maps that turn the result codes of the layers below the device-service
// interface into its own codes. Each lower layer is mapped here once.
#pragma once

#include "linkora/DVKResultCodes.h"

#include <cstdint>

namespace dvk {

// Core error code -> DVK result code.
int32_t LocalConvertCoreError(int32_t coreError);
// Shared device table result -> DVK result code.
int32_t LocalConvertSharedInfoError(int32_t sharedInfoError);
// Device record result -> DVK result code.
int32_t LocalConvertDeviceInfoError(int32_t deviceInfoError);
// Ticket library result -> DVK result code.
int32_t ConvertTktLibError(int32_t tktLibError);
// Discovery failure code -> DVK result code.
int32_t LocalSearchErrorCodeToLibErrorCode(int32_t searchError);

} // namespace dvk
