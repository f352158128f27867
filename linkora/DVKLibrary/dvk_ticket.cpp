// The exported ticket functions: checked wrappers over the ticket library.

#include "DVKLibrary/dvk_ticket.h"
#include "DVKLibrary/dvk_guard.h"

#include "DVKLibrary/dvk_result_map.h"

#include <cstring>
#include <new>

using namespace dvk;
using orv::pl::Array;
using orv::pl::Data;

namespace {

// DVKArray is only an opaque name for the library's array. These two casts change no reference
// count, so ownership is settled by the callers: giveArray retains and DVK_ArrayDispose releases.
orv::pl::Array* toArray(DVKArray* a) {
    return reinterpret_cast<orv::pl::Array*>(a);
}
DVKArray* fromArray(orv::pl::Array* a) {
    return reinterpret_cast<DVKArray*>(a);
}

// DVK type code -> ticket library placeholder code; 0 when not a known code.
int32_t tktTypeOf(uint32_t type) {
    // Array codes are the element code added to kDVKTypeArray, so a new element type needs two
    // cases here, one plain and one for its array. Both attribute setters treat 0 as unknown and
    // refuse it before they touch the ticket.
    switch (type) {
    case kDVKTypeCString:
        return kTktLibTypeCString;
    case kDVKTypeSInt32:
        return kTktLibTypeSInt32;
    case kDVKTypeBoolean:
        return kTktLibTypeBoolean;
    case kDVKTypeData:
        return kTktLibTypeData;
    case kDVKTypeArray + kDVKTypeCString:
        return kTktLibTypeCStringArray;
    case kDVKTypeArray + kDVKTypeSInt32:
        return kTktLibTypeSInt32Array;
    case kDVKTypeArray + kDVKTypeBoolean:
        return kTktLibTypeBooleanArray;
    case kDVKTypeArray + kDVKTypeData:
        return kTktLibTypeDataArray;
    default:
        return 0;
    }
}

// Boolean number -> the byte callers see: true and every text other than
// "false" and "UNKNOWN" read as 1.
uint8_t truthByte(uint32_t booleanNumber) {
    // Unknown can't be told from false once it has passed through here, as both come out as 0.
    return (booleanNumber == kTktLibBoolFalse || booleanNumber == kTktLibBoolUnknown) ? 0 : 1;
}

// The data copy rule shared by every data getter.
int32_t copyData(const Data& data, uint8_t* buffer, int32_t* length) {
    // Without a length the capacity of a buffer is unknown, so nothing is written and the call
    // fails. With both pointers null there is nothing to do and it succeeds.
    if (!length) {
        return buffer ? kDVKBufferTooSmall : kDVKSuccess;
    }
    const int32_t size = int32_t(data.size());
    int32_t rc = kDVKSuccess;
    // With 5 stored bytes, a null buffer just reports 5. A capacity of 3 fails, leaves the buffer
    // untouched and still reports 5, so the caller can allocate and call again. A capacity of 8
    // receives the 5 bytes followed by three zeros, and the length becomes 5.
    if (buffer) {
        // This comparison also catches a negative capacity, since even empty data has size 0. The
        // memset below therefore can't be handed a negative number turned into a huge size_t.
        if (size > *length) {
            rc = kDVKBufferTooSmall;
        } else {
            // Clears the whole capacity, not just the part about to be filled, so no old bytes
            // stay behind the data. It must run before length is overwritten with the real size.
            std::memset(buffer, 0, size_t(*length));
            if (size > 0) {
                std::memcpy(buffer, data.bytes(), size_t(size));
            }
        }
    }
    *length = size;
    return rc;
}

// Gives null for a null array, a negative index or one past the end. The sign is tested before the
// cast, as -1 would otherwise become a huge index. The pointer is borrowed from the array: the
// getters read it at once and release nothing.
orv::pl::Object* element(DVKArray* array, int32_t index) {
    Array* a = toArray(array);
    if (!a || index < 0 || size_t(index) >= a->size()) {
        return nullptr;
    }
    return a->at(size_t(index));
}

// Takes the raw ticket library code, not a converted one. The output is written only on success,
// so after a failure the caller's variable keeps its old value and must not be disposed of on the
// strength of this call.
int32_t giveArray(int32_t tktResult, TktLibArray* stored, DVKArray** out) {
    if (tktResult != kTktLibNoErr) {
        return ConvertTktLibError(tktResult);
    }
    // A success code without an array is reported as an internal error rather than handed out as a
    // null handle.
    if (!stored) {
        return kDVKInternal;
    }
    // The ticket holds its own reference. This extra one belongs to the caller, who gives it back
    // with DVK_ArrayDispose.
    stored->retain();
    *out = fromArray(stored);
    return kDVKSuccess;
}

} // namespace

// The output is cleared before the library is called, so a failed creation leaves a null handle,
// which DVK_TicketDispose accepts.
int32_t DVK_TicketCreate(Ticket** out) {
    return guardedCall([&]() -> int32_t {
        if (!out) {
            return kDVKBadParameter;
        }
        *out = nullptr;
        TktLibTicket* t = nullptr;
        int32_t rc = ConvertTktLibError(TktLibCreateTicket(&t));
        if (rc == kDVKSuccess) {
            *out = fromTkt(t);
        }
        return rc;
    });
}

void DVK_TicketDispose(Ticket* ticket) {
    guardedVoid([&] {
        if (ticket) {
            TktLibDisposeTicket(toTkt(ticket));
        }
    });
}

// Stores a placeholder that stands for a type instead of a value. The type is translated first, so
// an unknown code leaves the ticket unchanged.
int32_t DVK_TicketSetAttribute(Ticket* ticket, const char* key, uint32_t type) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key) {
            return kDVKBadParameter;
        }
        int32_t tktType = tktTypeOf(type);
        if (tktType == 0) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibSetAttribute(toTkt(ticket), key, tktType));
    });
}

// Same as DVK_TicketSetAttribute, but the entry is addressed by a class key and a key within it;
// both are required.
int32_t DVK_TicketSet2ClassAttribute(Ticket* ticket, const char* classKey, const char* key,
                                     uint32_t type) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key) {
            return kDVKBadParameter;
        }
        int32_t tktType = tktTypeOf(type);
        if (tktType == 0) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibSet2ClassAttribute(toTkt(ticket), classKey, key, tktType));
    });
}

int32_t DVK_TicketSetCString(Ticket* ticket, const char* key, const char* value) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !value) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibSetCString(toTkt(ticket), key, value));
    });
}

// The bytes pointer must be non-null even for a length of 0, unlike the values pointer of
// DVK_TicketSetSInt32Array.
int32_t DVK_TicketSetData(Ticket* ticket, const char* key, const uint8_t* bytes, int32_t length) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !bytes) {
            return kDVKBadParameter;
        }
        // Has to come before the cast to size_t, where -1 would turn into an enormous length.
        if (length < 0) {
            return kDVKNoMemory; // as callers have always seen it
        }
        auto data = orv::pl::make<Data>(bytes, size_t(length));
        return ConvertTktLibError(TktLibSetCFData(toTkt(ticket), key, data.get()));
    });
}

int32_t DVK_TicketSetSInt32(Ticket* ticket, const char* key, int32_t value) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibSetSInt32(toTkt(ticket), key, value));
    });
}

// Exactly 1 is stored as true; 0, 2 and 255 are all stored as false. Callers with a C-style truth
// value must reduce it to 0 or 1 first.
int32_t DVK_TicketSetBoolean(Ticket* ticket, const char* key, uint8_t value) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(
            TktLibSetBoolean(toTkt(ticket), key, value == 1 ? kTktLibBoolTrue : kTktLibBoolFalse));
    });
}

// Null values with a count of 0 are accepted and store an empty array. A negative count gets past
// the null test and is answered with kDVKNoMemory, as in DVK_TicketSetData.
int32_t DVK_TicketSetSInt32Array(Ticket* ticket, const char* key, const int32_t* values,
                                 int32_t count) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || (!values && count > 0)) {
            return kDVKBadParameter;
        }
        if (count < 0) {
            return kDVKNoMemory;
        }
        auto array = orv::pl::make<Array>();
        for (int32_t i = 0; i < count; ++i) {
            array->append(orv::pl::num(values[i]));
        }
        return ConvertTktLibError(TktLibSetCFArray(toTkt(ticket), key, array.get()));
    });
}

// There is no size query here: a null buffer or a length of 0 is refused, whereas
// DVK_TicketGetData accepts a null buffer to report the size.
int32_t DVK_TicketGetCString(Ticket* ticket, const char* key, char* buffer, uint32_t length) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !buffer || length == 0) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibGetCString(toTkt(ticket), key, buffer, length));
    });
}

int32_t DVK_TicketGetSInt32(Ticket* ticket, const char* key, int32_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !out) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibGetSInt32(toTkt(ticket), key, out));
    });
}

// The library's number goes to a local first, so the caller's byte is written only on success and
// only ever with 0 or 1.
int32_t DVK_TicketGetBoolean(Ticket* ticket, const char* key, uint8_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !out) {
            return kDVKBadParameter;
        }
        uint32_t number = 0;
        int32_t rc = ConvertTktLibError(TktLibGetBoolean(toTkt(ticket), key, &number));
        if (rc == kDVKSuccess) {
            *out = truthByte(number);
        }
        return rc;
    });
}

// The buffer and length may be null here because copyData decides what those mean. The bytes are
// copied out, so no reference to the stored data is taken and the caller has nothing to release.
int32_t DVK_TicketGetData(Ticket* ticket, const char* key, uint8_t* buffer, int32_t* length) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key) {
            return kDVKBadParameter;
        }
        TktLibData* data = nullptr;
        int32_t rc = ConvertTktLibError(TktLibGetCFData(toTkt(ticket), key, &data));
        return rc == kDVKSuccess ? copyData(*data, buffer, length) : rc;
    });
}

// The caller gets a reference of its own to the stored array, not a copy of its elements, and must
// dispose of it.
int32_t DVK_TicketGetArray(Ticket* ticket, const char* key, DVKArray** out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !key || !out) {
            return kDVKBadParameter;
        }
        TktLibArray* stored = nullptr;
        // The code stays unconverted because giveArray does the conversion; converting it here as
        // well would translate it twice.
        int32_t rc = TktLibGetCFArray(toTkt(ticket), key, &stored);
        return giveArray(rc, stored, out);
    });
}

int32_t DVK_TicketGet2ClassCString(Ticket* ticket, const char* classKey, const char* key,
                                   char* buffer, uint32_t length) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key || !buffer || length == 0) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(
            TktLibGet2ClassCString(toTkt(ticket), classKey, key, buffer, length));
    });
}

int32_t DVK_TicketGet2ClassSInt32(Ticket* ticket, const char* classKey, const char* key,
                                  int32_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key || !out) {
            return kDVKBadParameter;
        }
        return ConvertTktLibError(TktLibGet2ClassSInt32(toTkt(ticket), classKey, key, out));
    });
}

int32_t DVK_TicketGet2ClassBoolean(Ticket* ticket, const char* classKey, const char* key,
                                   uint8_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key || !out) {
            return kDVKBadParameter;
        }
        uint32_t number = 0;
        int32_t rc =
            ConvertTktLibError(TktLibGet2ClassBoolean(toTkt(ticket), classKey, key, &number));
        if (rc == kDVKSuccess) {
            *out = truthByte(number);
        }
        return rc;
    });
}

// Follows the same size-query and zero-fill rules as DVK_TicketGetData, through copyData.
int32_t DVK_TicketGet2ClassData(Ticket* ticket, const char* classKey, const char* key,
                                uint8_t* buffer, int32_t* length) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key) {
            return kDVKBadParameter;
        }
        TktLibData* data = nullptr;
        int32_t rc = ConvertTktLibError(TktLibGet2ClassCFData(toTkt(ticket), classKey, key, &data));
        return rc == kDVKSuccess ? copyData(*data, buffer, length) : rc;
    });
}

int32_t DVK_TicketGet2ClassArray(Ticket* ticket, const char* classKey, const char* key,
                                 DVKArray** out) {
    return guardedCall([&]() -> int32_t {
        if (!ticket || !classKey || !key || !out) {
            return kDVKBadParameter;
        }
        TktLibArray* stored = nullptr;
        int32_t rc = TktLibGet2ClassCFArray(toTkt(ticket), classKey, key, &stored);
        return giveArray(rc, stored, out);
    });
}

// A null array counts as 0, so a loop bounded by this count simply does not run. An empty array
// gives the same answer.
uint32_t DVK_ArrayGetCount(DVKArray* array) {
    return guardedValue<uint32_t>(
        0u, [&]() -> uint32_t { return array ? uint32_t(toArray(array)->size()) : 0; });
}

// Elements of another kind than the getter reads are refused with 10553:
// reading them was never meaningful and must not be guessed at.
int32_t DVK_ArrayGetCString(DVKArray* array, int32_t index, char* buffer, uint32_t length) {
    return guardedCall([&]() -> int32_t {
        if (!buffer || length == 0) {
            return kDVKBadParameter;
        }
        // Texts in these arrays are held as Data elements, not String ones; String elements are
        // what DVK_ArrayGetBoolean reads.
        auto* data = orv::pl::as<Data>(element(array, index));
        if (!data) {
            return kDVKBadParameter;
        }
        // The converter takes a signed length. A capacity of 0xFFFFFFFF would arrive as -1, so it
        // is capped at INT32_MAX, which only understates the room available.
        return ConvertTktLibError(TktLibConvertCFDataToCString(
            data, buffer, int32_t(std::min<uint32_t>(length, INT32_MAX))));
    });
}

int32_t DVK_ArrayGetSInt32(DVKArray* array, int32_t index, int32_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!out) {
            return kDVKBadParameter;
        }
        auto* number = orv::pl::as<orv::pl::Integer>(element(array, index));
        if (!number) {
            return kDVKBadParameter;
        }
        *out = int32_t(number->value());
        return kDVKSuccess;
    });
}

int32_t DVK_ArrayGetBoolean(DVKArray* array, int32_t index, uint8_t* out) {
    return guardedCall([&]() -> int32_t {
        if (!out) {
            return kDVKBadParameter;
        }
        // Booleans in an array are kept as text, so the element is turned into a boolean number
        // and then into the same byte the ticket getters give.
        auto* text = orv::pl::as<orv::pl::String>(element(array, index));
        if (!text) {
            return kDVKBadParameter;
        }
        uint32_t number = 0;
        TktLibConvertCFStringToBooleanNum(text, &number);
        *out = truthByte(number);
        return kDVKSuccess;
    });
}

// The element is checked before the buffer and length, so a bad index or another kind of element
// leaves both untouched.
int32_t DVK_ArrayGetData(DVKArray* array, int32_t index, uint8_t* buffer, int32_t* length) {
    return guardedCall([&]() -> int32_t {
        auto* data = orv::pl::as<Data>(element(array, index));
        if (!data) {
            return kDVKBadParameter;
        }
        return copyData(*data, buffer, length);
    });
}

// Releases the single reference taken in giveArray, so each array obtained from a getter needs
// exactly one call. The ticket's own reference is not affected, and null is ignored.
void DVK_ArrayDispose(DVKArray* array) {
    guardedVoid([&] {
        if (array) {
            toArray(array)->release();
        }
    });
}
