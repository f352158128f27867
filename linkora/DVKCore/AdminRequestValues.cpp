// Reading request values for the set and control dispatchers.

#include "DVKCore/AdminRequestValues.h"

#include "DVKCore/AdminCommon.h"

#include <cstring>
#include <new>

namespace {

// The read of a key that is absent or holds another kind is no error.
int32_t presence(int32_t tktResult, bool* present) {
    *present = tktResult == kTktLibNoErr;
    if (tktResult == kTktLibNoErr || tktResult == kTktLibNotFoundErr ||
        tktResult == kTktLibParamErr) {
        return kCoreNoErr;
    }
    return ConvertTktLibErrToCoreErr(tktResult);
}

// The number of an array element, or kAdminMissingElement.
int32_t elementNumber(const orv::pl::Object* element) {
    const auto* number = orv::pl::as<orv::pl::Integer>(element);
    if (!number || number->value() < INT32_MIN || number->value() > INT32_MAX) {
        return kAdminMissingElement;
    }
    return int32_t(number->value());
}

} // namespace

// A signed 32-bit number.
int32_t AdminReadSInt32(TktLibTicket* request, const char* key, bool* present, int32_t* value) {
    return presence(TktLibGetSInt32(request, key, value), present);
}

// A C string as a Pascal string.
int32_t AdminReadCString(TktLibTicket* request, const char* key, bool* present, uint8_t text[256]) {
    char buffer[256] = {};
    int32_t rc = presence(TktLibGetCString(request, key, buffer, sizeof buffer), present);
    text[0] = 0;
    if (*present) {
        WritePascal(text, std::string_view(buffer, strnlen(buffer, 255)));
    }
    explicit_bzero(buffer, sizeof buffer);
    return rc;
}

// Data as a Pascal string of its first 255 bytes.
int32_t AdminReadByData(TktLibTicket* request, const char* key, bool* present, uint8_t text[256]) {
    TktLibData* data = nullptr;
    int32_t rc = presence(TktLibGetCFData(request, key, &data), present);
    text[0] = 0;
    if (*present && data) {
        WritePascal(text,
                    std::string_view(reinterpret_cast<const char*>(data->bytes()), data->size()));
    }
    return rc;
}

// An array of numbers.
int32_t AdminReadNumberArray(TktLibTicket* request, const char* key, bool* present,
                             std::vector<int32_t>* values) {
    TktLibArray* array = nullptr;
    int32_t rc = presence(TktLibGetCFArray(request, key, &array), present);
    values->clear();
    if (*present && array) {
        try {
            values->reserve(array->size());
        } catch (const std::bad_alloc&) {
            return kCoreErrMemory;
        }
        for (const auto& element : array->items()) {
            values->push_back(elementNumber(element.get()));
        }
    }
    return rc;
}

// The first number of an array, or the fallback.
int32_t AdminReadFirstNumber(TktLibTicket* request, const char* key, int32_t fallback,
                             int32_t* value) {
    *value = fallback;
    TktLibArray* array = nullptr;
    bool present = false;
    int32_t rc = presence(TktLibGetCFArray(request, key, &array), &present);
    if (present && array && array->size() > 0) {
        int32_t first = elementNumber(array->at(0));
        if (first != kAdminMissingElement) {
            *value = first;
        }
    }
    return rc;
}

// Stores the one-element control result list.
int32_t AdminStoreControlResult(TktLibTicket* response, int32_t result) {
    TktLibArray* list = CreateNumberArray(&result, 1);
    if (!list) {
        return kCoreErrMemory;
    }
    int32_t rc = TktLibSetCFArray(response, ADMIN_KEY_CONTROL_RESULTS, list);
    list->release();
    return rc == kTktLibNoErr ? kCoreNoErr : ConvertTktLibErrToCoreErr(rc);
}
