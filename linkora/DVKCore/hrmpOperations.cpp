// HRMP operations: request builders, reply readers and entry points.

#include "DVKCore/hrmpOperations.h"

#include <cstring>
#include <initializer_list>

namespace {

// Writes a request payload after the header, refusing to pass the end of
// the send buffer.
class RequestWriter {
public:
    explicit RequestWriter(HrmpSession* s)
        : base_(s && s->sendBuffer ? s->sendBuffer->block : nullptr),
          capacity_(s && s->sendBuffer ? size_t(s->sendBuffer->size) : 0),
          position_(hrmp::kHeaderSize), ok_(base_ != nullptr && capacity_ >= hrmp::kHeaderSize) {}

    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) {
        uint8_t b[2];
        hrmp::putU16(b, v);
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        hrmp::putU32(b, v);
        bytes(b, 4);
    }
    void bytes(const uint8_t* p, size_t n) {
        if (!ok_ || (n && !p) || position_ + n > capacity_) {
            ok_ = false;
            return;
        }
        if (n) {
            std::memcpy(base_ + position_, p, n);
        }
        position_ += n;
    }
    // Refuses the request (a missing argument).
    void fail() { ok_ = false; }
    // A u16 count and that many id words. A count that does not fit the u16
    // field, or ids missing, refuses the request rather than cutting it.
    void idList(uint32_t count, const uint32_t* ids) {
        if (count > 0xFFFF || (count && !ids)) {
            fail();
            return;
        }
        u16(uint16_t(count));
        for (uint32_t i = 0; i < count; ++i) {
            u32(ids[i]);
        }
    }

    // Writes the header with the session's next sequence; the request size,
    // or 0 when the request was refused (the sequence is then not used).
    uint32_t finish(HrmpSession* s, uint16_t opcode, const uint32_t* callerWords) {
        size_t dataLength = position_ - hrmp::kHeaderSize;
        if (!ok_ || dataLength > hrmp::kMaxDataLength) {
            return 0;
        }
        uint16_t sequence = hrmpNextSequence(s);
        hrmp::writeHeader(base_, hrmp::requestHeader(opcode, sequence, uint16_t(dataLength),
                                                     callerWords ? callerWords[0] : 0,
                                                     callerWords ? callerWords[1] : 0));
        return uint32_t(position_);
    }

private:
    uint8_t* base_;
    size_t capacity_;
    size_t position_;
    bool ok_;
};

// Walks reply data; every read is checked against what arrived.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool has(size_t k) const { return n_ - pos_ >= k; }
    uint8_t u8() { return p_[pos_++]; }
    uint16_t u16() {
        uint16_t v = hrmp::getU16(p_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t v = hrmp::getU32(p_ + pos_);
        pos_ += 4;
        return v;
    }
    const uint8_t* here() const { return p_ + pos_; }
    size_t left() const { return n_ - pos_; }
    void skip(size_t k) { pos_ += k; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// A copy of `n` bytes made with HRMP_AllocMemory; false without memory.
bool copyOut(const uint8_t* p, size_t n, uint8_t** out) {
    void* block = nullptr;
    if (n > 0xFFFF || HRMP_AllocMemory(uint16_t(n), &block) != kHrmpStatusOK) {
        return false;
    }
    std::memcpy(block, p, n);
    *out = static_cast<uint8_t*>(block);
    return true;
}

// The rest of the reply as a copy in `data` (and `cursor`, for readers
// that walk it later) and its size in `length`: nothing and 0 when nothing
// is left or the reader does not `want` it; false without memory.
template <class Length>
bool copyRest(Cursor& c, uint8_t** data, Length* length, uint8_t** cursor = nullptr,
              bool want = true) {
    *data = nullptr;
    *length = 0;
    if (cursor) {
        *cursor = nullptr;
    }
    if (!want || c.left() == 0) {
        return true;
    }
    if (!copyOut(c.here(), c.left(), data)) {
        return false;
    }
    *length = Length(c.left());
    if (cursor) {
        *cursor = *data;
    }
    return true;
}

// `count` big-endian words as a new host-order array; false without memory.
bool wordsOut(const uint8_t* p, size_t count, uint32_t** out) {
    void* block = nullptr;
    if (count * 4 > 0xFFFF || HRMP_AllocMemory(uint16_t(count * 4), &block) != kHrmpStatusOK) {
        return false;
    }
    auto* words = static_cast<uint32_t*>(block);
    for (size_t i = 0; i < count; ++i) {
        words[i] = hrmp::getU32(p + 4 * i);
    }
    *out = words;
    return true;
}

// The reply check and the data of an accepted status; false when the
// status is not accepted (it is then in *status).
bool replyData(const uint8_t* reply, uint64_t length, uint16_t sequence,
               std::initializer_list<int32_t> accepted, int32_t* status, Cursor* cursor,
               uint8_t* continued = nullptr) {
    const uint8_t* data = nullptr;
    uint16_t dataLength = 0;
    *status = z_getReturnPacket(reply, length, sequence, &data, &dataLength, continued);
    for (int32_t a : accepted) {
        if (*status == a) {
            *cursor = Cursor(data, dataLength);
            return true;
        }
    }
    return false;
}

// The prologue every reader shares: a result to fill, the reply check
// against the sent sequence, then `body(cursor, status)` on the data of an
// accepted status.
template <class Result, class Body>
int32_t decodeReply(const uint8_t* reply, uint64_t length, uint16_t sequence, Result* out,
                    std::initializer_list<int32_t> accepted, Body body,
                    uint8_t* continued = nullptr) {
    if (!out) {
        return kHrmpErrBadParam;
    }
    int32_t status;
    Cursor c(nullptr, 0);
    if (!replyData(reply, length, sequence, accepted, &status, &c, continued)) {
        return status;
    }
    return body(c, status);
}

// The prologue every builder shares: no request, no packet; `body` writes
// the payload (and may refuse it), then the header goes in front.
template <class Request, class Body>
uint32_t buildRequest(HrmpSession* s, const uint32_t* cw, uint16_t opcode, const Request* r,
                      Body body) {
    RequestWriter w(s);
    if (!r) {
        return 0;
    }
    body(w);
    return w.finish(s, opcode, cw);
}

// Width of a ListEx key by its type; 0 for a type without one.
size_t keyWidth(uint16_t type) {
    switch (type) {
    case 2:
        return 1;
    case 4:
    case 5:
        return 2;
    case 6:
    case 7:
        return 4;
    default:
        return 0;
    }
}

// Reads an endpoint record: type, length byte, address by type.
int32_t readEndpoint(Cursor& c, HrmpEndpoint* e) {
    if (!c.has(3)) {
        return kHrmpStatusBadData;
    }
    e->type = c.u16();
    c.u8(); // the printer's length byte; the type's layout decides
    uint8_t length = 0;
    if (!hrmpAddressLayout(e->type, &length) || !c.has(length)) {
        return kHrmpStatusBadData;
    }
    e->addressLength = length;
    std::memcpy(e->address, c.here(), length);
    c.skip(length);
    return kHrmpStatusOK;
}

// Build, exchange on channel 1, read.
template <class Make, class Get>
int32_t runOperation(HrmpSession* s, Make make, Get get) {
    if (!s) {
        return kHrmpErrBadParam;
    }
    uint32_t length = make();
    if (length == 0) {
        return kHrmpErrBadParam;
    }
    uint32_t received = 0;
    int32_t rc = z_PAPStatus(s, length, &received);
    if (rc != 0) {
        return rc;
    }
    return get(s->receiveBuffer->block, s->receivedLength, s->lastSequence);
}

} // namespace

// The address type of a bind's endpoint family.
uint16_t hrmpAddressTypeForFamily(uint16_t family) {
    switch (family) {
    case 2:
        return 1;
    case 3:
        return 4;
    case 20:
        return 19;
    default:
        return family;
    }
}

// The address bytes a type carries.
bool hrmpAddressLayout(uint16_t type, uint8_t* length) {
    switch (type) {
    case 1:
        *length = 6;
        return true;
    case 7:
        *length = 4;
        return true;
    case 15:
        *length = 18;
        return true;
    case 19:
        *length = 22;
        return true;
    case 3:
    case 5:
    case 9:
    case 11:
    case 13:
    case 17:
        *length = 0;
        return true;
    default:
        *length = 0;
        return false;
    }
}

// ---- builders ----

// Echo: the data as given.
uint32_t make_Echo(HrmpSession* s, const uint32_t* cw, const HrmpEchoRequest* r) {
    return buildRequest(s, cw, kHrmpOpEcho, r,
                        [&](RequestWriter& w) { w.bytes(r->data, r->length); });
}

// Get2: limit, selector, objects, attributes.
uint32_t make_Get2(HrmpSession* s, const uint32_t* cw, const HrmpGet2Request* r) {
    return buildRequest(s, cw, kHrmpOpGet2, r, [&](RequestWriter& w) {
        if ((r->objectCount && !r->objects) || (r->attributeCount && !r->attributes)) {
            w.fail();
            return;
        }
        w.u16(r->replyLimit);
        w.u8(r->selectorFlag);
        w.u8(r->selectorLength);
        w.bytes(r->selector, r->selectorLength);
        w.u16(r->objectCount);
        for (uint16_t i = 0; i < r->objectCount; ++i) {
            w.u32(r->objects[i]);
        }
        w.u16(r->attributeCount);
        for (uint16_t i = 0; i < r->attributeCount; ++i) {
            w.u16(r->attributes[i]);
        }
    });
}

// Set2: selector, object, attribute, value.
uint32_t make_Set2(HrmpSession* s, const uint32_t* cw, const HrmpSet2Request* r) {
    return buildRequest(s, cw, kHrmpOpSet2, r, [&](RequestWriter& w) {
        w.u8(r->selectorFlag);
        w.u8(r->selectorLength);
        w.bytes(r->selector, r->selectorLength);
        w.u32(r->object);
        w.u16(r->attribute);
        w.bytes(r->value, r->valueLength);
    });
}

// GetListElement: continuation, limit, state, selector, object, attribute, index.
uint32_t make_GetListElement(HrmpSession* s, const uint32_t* cw,
                             const HrmpGetListElementRequest* r) {
    return buildRequest(s, cw, kHrmpOpGetListElement, r, [&](RequestWriter& w) {
        w.u16(r->continuation);
        w.u16(r->replyLimit);
        w.u8(r->state);
        w.u8(r->selectorFlag);
        w.u8(r->selectorLength);
        w.bytes(r->selector, r->selectorLength);
        w.u32(r->object);
        w.u16(r->attribute);
        w.u16(r->index);
    });
}

// ListObjects2: continuation, limit, state, class, kind, two arguments, index.
uint32_t make_ListObjects2(HrmpSession* s, const uint32_t* cw, const HrmpListObjects2Request* r) {
    return buildRequest(s, cw, kHrmpOpListObjects2, r, [&](RequestWriter& w) {
        w.u16(r->continuation);
        w.u16(r->replyLimit);
        w.u8(r->state);
        w.u16(r->objectClass);
        w.u8(r->kind);
        w.u32(r->argument1);
        w.u32(r->argument2);
        w.u16(r->index);
    });
}

// ListEx: continuation, limit, state, object, key type, key, index.
uint32_t make_ListEx(HrmpSession* s, const uint32_t* cw, const HrmpListExRequest* r) {
    return buildRequest(s, cw, kHrmpOpListEx, r, [&](RequestWriter& w) {
        size_t width = keyWidth(r->keyType);
        if (width == 0) {
            w.fail();
            return;
        }
        w.u16(r->continuation);
        w.u16(r->replyLimit);
        w.u8(r->state);
        w.u32(r->object);
        w.u16(r->keyType);
        if (width == 1) {
            w.u8(uint8_t(r->key));
        } else if (width == 2) {
            w.u16(uint16_t(r->key));
        } else {
            w.u32(r->key);
        }
        w.u16(r->index);
    });
}

// ExecuteMethod: object, method, parameters.
uint32_t make_ExecuteMethod(HrmpSession* s, const uint32_t* cw, const HrmpExecuteMethodRequest* r) {
    return buildRequest(s, cw, kHrmpOpExecuteMethod, r, [&](RequestWriter& w) {
        w.u32(r->object);
        w.u16(r->method);
        w.bytes(r->parameters, r->parameterLength);
    });
}

// CancelJob, PauseJob, ResumeJob, Delete: one word.
uint32_t make_Job(HrmpSession* s, uint16_t opcode, const uint32_t* cw, const HrmpJobRequest* r) {
    return buildRequest(s, cw, opcode, r, [&](RequestWriter& w) { w.u32(r->id); });
}

// PromoteJob: the job and a second word.
uint32_t make_PromoteJob(HrmpSession* s, const uint32_t* cw, const HrmpPromoteJobRequest* r) {
    return buildRequest(s, cw, kHrmpOpPromoteJob, r, [&](RequestWriter& w) {
        w.u32(r->id);
        w.u32(r->second);
    });
}

// ExecuteFile2: file, operation, entries of attributes; a missing entry or
// attribute list ends the writing there.
uint32_t make_ExecuteFile2(HrmpSession* s, const uint32_t* cw, const HrmpExecuteFile2Request* r) {
    return buildRequest(s, cw, kHrmpOpExecuteFile2, r, [&](RequestWriter& w) {
        w.u32(r->file);
        w.u8(r->operation);
        w.u16(r->entryCount);
        for (uint16_t i = 0; r->entries && i < r->entryCount; ++i) {
            const HrmpFileEntry& e = r->entries[i];
            w.u32(e.object);
            w.u16(e.attributeCount);
            if (!e.attributes) {
                break;
            }
            for (uint16_t k = 0; k < e.attributeCount; ++k) {
                w.u16(e.attributes[k].id);
                w.u16(e.attributes[k].length);
                w.bytes(e.attributes[k].value, e.attributes[k].length);
            }
        }
    });
}

// DeleteFiles: u16 count, ids, password word. A count that does not fit
// the u16 field is refused rather than cut.
uint32_t make_DeleteFiles(HrmpSession* s, const uint32_t* cw, const HrmpDeleteFilesRequest* r) {
    return buildRequest(s, cw, kHrmpOpDeleteFiles, r, [&](RequestWriter& w) {
        w.idList(r->count, r->ids);
        w.u32(r->fileBox);
    });
}

// ReplaceFiles: u16 count, ids, three words.
uint32_t make_ReplaceFiles(HrmpSession* s, const uint32_t* cw, const HrmpReplaceFilesRequest* r) {
    return buildRequest(s, cw, kHrmpOpReplaceFiles, r, [&](RequestWriter& w) {
        w.idList(r->count, r->ids);
        for (uint32_t word : r->words) {
            w.u32(word);
        }
    });
}

// ChangeFileBoxPassword: four words, one byte.
uint32_t make_ChangeFileBoxPassword(HrmpSession* s, const uint32_t* cw,
                                    const HrmpChangeFileBoxPasswordRequest* r) {
    return buildRequest(s, cw, kHrmpOpChangeFileBoxPassword, r, [&](RequestWriter& w) {
        for (uint32_t word : r->words) {
            w.u32(word);
        }
        w.u8(r->byte1);
    });
}

// Reserve: class, object, address type.
uint32_t make_Reserve(HrmpSession* s, const uint32_t* cw, const HrmpReserveRequest* r) {
    return buildRequest(s, cw, kHrmpOpReserve, r, [&](RequestWriter& w) {
        w.u16(r->resourceClass);
        w.u32(r->object);
        w.u16(r->addressType);
    });
}

// Unreserve: the endpoint; types without a layout send no address bytes.
uint32_t make_Unreserve(HrmpSession* s, const uint32_t* cw, const HrmpEndpoint* r) {
    return buildRequest(s, cw, kHrmpOpUnreserve, r, [&](RequestWriter& w) {
        uint8_t length = 0;
        hrmpAddressLayout(r->type, &length);
        w.u16(r->type);
        w.u8(length);
        w.bytes(r->address, length);
    });
}

// AcquireResource: the resource id.
uint32_t make_AcquireResource(HrmpSession* s, const uint32_t* cw, uint32_t resourceId) {
    RequestWriter w(s);
    w.u32(resourceId);
    return w.finish(s, kHrmpOpAcquireResource, cw);
}

// ---- readers ----

// Echo: a version byte, or a copy of 2 bytes or more.
int32_t get_Echo(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpEchoResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (c.left() < 2) {
                               out->version = c.left() == 1 ? c.u8() : 0;
                               return status;
                           }
                           if (!copyRest(c, &out->data, &out->length)) {
                               return kHrmpStatusNoStatus;
                           }
                           return status;
                       });
}

// Get2: answered count and a copy of the attribute data.
int32_t get_Get2(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpGet2Result* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(2)) {
                               return kHrmpStatusBadData;
                           }
                           out->answered = c.u16();
                           if (!copyRest(c, &out->data, &out->length, &out->cursor)) {
                               return kHrmpStatusBadData;
                           }
                           return status;
                       });
}

// Set2: object, attribute and a copy of the rest.
int32_t get_Set2(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpSet2Result* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(6)) {
                               return kHrmpStatusBadData;
                           }
                           out->object = c.u32();
                           out->attribute = c.u16();
                           if (!copyRest(c, &out->data, &out->length)) {
                               return kHrmpStatusNoStatus;
                           }
                           return status;
                       });
}

// GetListElement: handle, state, object, four words, the elements.
int32_t get_GetListElement(const uint8_t* reply, uint64_t length, uint16_t sequence,
                           HrmpGetListElementResult* out) {
    return decodeReply(
        reply, length, sequence, out, {1, 29}, [&](Cursor& c, int32_t status) -> int32_t {
            if (!c.has(15)) {
                return kHrmpStatusBadData;
            }
            out->continuation = c.u16();
            out->state = c.u8();
            out->object = c.u32();
            for (auto& word : out->words) {
                word = c.u16();
            }
            if (!copyRest(c, &out->data, &out->length, &out->cursor, out->words[3] != 0)) {
                return kHrmpStatusNoStatus;
            }
            return status;
        });
}

// ListObjects2: the header words and the object ids.
int32_t get_ListObjects2(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpListObjects2Result* out) {
    return decodeReply(
        reply, length, sequence, out, {1, 4, 29}, [&](Cursor& c, int32_t status) -> int32_t {
            if (!c.has(16)) {
                return kHrmpStatusBadData;
            }
            out->continuation = c.u16();
            out->state = c.u8();
            out->word1 = c.u16();
            out->byte1 = c.u8();
            out->word2 = c.u32();
            out->word3 = c.u16();
            out->word4 = c.u16();
            out->count = c.u16();
            out->ids = nullptr;
            if (!c.has(size_t(out->count) * 4)) {
                return kHrmpStatusBadData;
            }
            if (c.left() > 0 && out->count > 0 && !wordsOut(c.here(), out->count, &out->ids)) {
                return kHrmpStatusNoStatus;
            }
            return status;
        });
}

// ListEx: handle, state, object, key, four words, the entries.
int32_t get_ListEx(const uint8_t* reply, uint64_t length, uint16_t sequence,
                   HrmpListExResult* out) {
    return decodeReply(reply, length, sequence, out, {1, 4},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(9)) {
                               return kHrmpStatusBadData;
                           }
                           out->continuation = c.u16();
                           out->state = c.u8();
                           out->object = c.u32();
                           out->keyType = c.u16();
                           size_t width = keyWidth(out->keyType);
                           if (width == 0) {
                               return kHrmpStatusNoStatus;
                           }
                           if (!c.has(width + 8)) {
                               return kHrmpStatusBadData;
                           }
                           out->key = width == 1 ? c.u8() : width == 2 ? c.u16() : c.u32();
                           for (auto& word : out->words) {
                               word = c.u16();
                           }
                           if (!copyRest(c, &out->data, &out->length, &out->cursor)) {
                               return kHrmpStatusNoStatus;
                           }
                           return status;
                       });
}

// ExecuteMethod: object, method and a copy of the method's result bytes.
int32_t get_ExecuteMethod(const uint8_t* reply, uint64_t length, uint16_t sequence,
                          HrmpExecuteMethodResult* out) {
    return decodeReply(reply, length, sequence, out, {1, 4},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(6)) {
                               return kHrmpStatusBadData;
                           }
                           out->object = c.u32();
                           out->method = c.u16();
                           if (!copyRest(c, &out->data, &out->length)) {
                               return kHrmpStatusBadData;
                           }
                           return status == kHrmpStatusMore ? kHrmpStatusMore : kHrmpStatusOK;
                       });
}

// CancelJob, PauseJob, ResumeJob, Delete: one word.
int32_t get_Job(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpJobResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(4)) {
                               return kHrmpStatusBadData;
                           }
                           out->value = c.u32();
                           return status;
                       });
}

// PromoteJob: two words.
int32_t get_PromoteJob(const uint8_t* reply, uint64_t length, uint16_t sequence,
                       HrmpPromoteJobResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(8)) {
                               return kHrmpStatusBadData;
                           }
                           out->words[0] = c.u32();
                           out->words[1] = c.u32();
                           return status;
                       });
}

// ExecuteFile2: two words and a byte.
int32_t get_ExecuteFile2(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpExecuteFile2Result* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(9)) {
                               return kHrmpStatusBadData;
                           }
                           out->word1 = c.u32();
                           out->word2 = c.u32();
                           out->byte1 = c.u8();
                           return status;
                       });
}

namespace {

// The id list of DeleteFiles and ReplaceFiles replies.
int32_t readIds(Cursor& c, HrmpFileIdsResult* out) {
    if (!c.has(2)) {
        return kHrmpStatusBadData;
    }
    out->count = c.u16();
    out->ids = out->cursor = nullptr;
    out->byteLength = 0;
    if (!c.has(size_t(out->count) * 4)) {
        return kHrmpStatusBadData;
    }
    if (out->count > 0) {
        if (!wordsOut(c.here(), out->count, &out->ids)) {
            return kHrmpStatusBadData;
        }
        out->cursor = out->ids;
        out->byteLength = uint32_t(out->count) * 4;
    }
    return kHrmpStatusOK;
}

} // namespace

// DeleteFiles: the ids that were deleted.
int32_t get_DeleteFiles(const uint8_t* reply, uint64_t length, uint16_t sequence,
                        HrmpFileIdsResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           int32_t rc = readIds(c, out);
                           return rc == kHrmpStatusOK ? status : rc;
                       });
}

// ReplaceFiles: a word, a half word, then the ids.
int32_t get_ReplaceFiles(const uint8_t* reply, uint64_t length, uint16_t sequence,
                         HrmpFileIdsResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(6)) {
                               return kHrmpStatusBadData;
                           }
                           out->word = c.u32();
                           out->word2 = c.u16();
                           int32_t rc = readIds(c, out);
                           return rc == kHrmpStatusOK ? status : rc;
                       });
}

// ChangeFileBoxPassword: a word and a byte.
int32_t get_ChangeFileBoxPassword(const uint8_t* reply, uint64_t length, uint16_t sequence,
                                  HrmpChangeFileBoxPasswordResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(5)) {
                               return kHrmpStatusBadData;
                           }
                           out->word = c.u32();
                           out->byte1 = c.u8();
                           return status;
                       });
}

// Reserve: two words and the data channel's endpoint.
int32_t get_Reserve(const uint8_t* reply, uint64_t length, uint16_t sequence,
                    HrmpReserveResult* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           if (!c.has(6)) {
                               return kHrmpStatusBadData;
                           }
                           out->word1 = c.u16();
                           out->word2 = c.u32();
                           int32_t rc = readEndpoint(c, &out->endpoint);
                           return rc == kHrmpStatusOK ? status : rc;
                       });
}

// Unreserve: the endpoint given back.
int32_t get_Unreserve(const uint8_t* reply, uint64_t length, uint16_t sequence, HrmpEndpoint* out) {
    return decodeReply(reply, length, sequence, out, {1},
                       [&](Cursor& c, int32_t status) -> int32_t {
                           int32_t rc = readEndpoint(c, out);
                           return rc == kHrmpStatusOK ? status : rc;
                       });
}

// AcquireResource: a word and a copy of the resource bytes; 29 while the
// continued flag says more packets follow.
int32_t get_AcquireResource(const uint8_t* reply, uint64_t length, uint16_t sequence,
                            HrmpAcquireResourceResult* out) {
    uint8_t continued = 0;
    return decodeReply(
        reply, length, sequence, out, {1},
        [&](Cursor& c, int32_t status) -> int32_t {
            if (!c.has(4)) {
                return kHrmpStatusBadData;
            }
            out->word = c.u32();
            if (!copyRest(c, &out->data, &out->length)) {
                return kHrmpStatusNoStatus;
            }
            return continued ? kHrmpStatusContinue : status;
        },
        &continued);
}

// ---- entry points ----

#define HRMP_ENTRY(Name, Request, Result)                                                          \
    int32_t HRMP_##Name(HrmpSession* s, const uint32_t* cw, const Request* r, Result* out) {       \
        return runOperation(                                                                       \
            s, [&] { return make_##Name(s, cw, r); },                                              \
            [&](const uint8_t* reply, uint64_t length, uint16_t sequence) {                        \
                return get_##Name(reply, length, sequence, out);                                   \
            });                                                                                    \
    }

HRMP_ENTRY(Echo, HrmpEchoRequest, HrmpEchoResult)
HRMP_ENTRY(Get2, HrmpGet2Request, HrmpGet2Result)
HRMP_ENTRY(Set2, HrmpSet2Request, HrmpSet2Result)
HRMP_ENTRY(GetListElement, HrmpGetListElementRequest, HrmpGetListElementResult)
HRMP_ENTRY(ListObjects2, HrmpListObjects2Request, HrmpListObjects2Result)
HRMP_ENTRY(ListEx, HrmpListExRequest, HrmpListExResult)
HRMP_ENTRY(ExecuteMethod, HrmpExecuteMethodRequest, HrmpExecuteMethodResult)
HRMP_ENTRY(PromoteJob, HrmpPromoteJobRequest, HrmpPromoteJobResult)
HRMP_ENTRY(ExecuteFile2, HrmpExecuteFile2Request, HrmpExecuteFile2Result)
HRMP_ENTRY(DeleteFiles, HrmpDeleteFilesRequest, HrmpFileIdsResult)
HRMP_ENTRY(ReplaceFiles, HrmpReplaceFilesRequest, HrmpFileIdsResult)
HRMP_ENTRY(ChangeFileBoxPassword, HrmpChangeFileBoxPasswordRequest, HrmpChangeFileBoxPasswordResult)
HRMP_ENTRY(Reserve, HrmpReserveRequest, HrmpReserveResult)
HRMP_ENTRY(Unreserve, HrmpEndpoint, HrmpEndpoint)

#undef HRMP_ENTRY

namespace {

// One of the four single-word job operations.
int32_t jobOperation(HrmpSession* s, uint16_t opcode, const uint32_t* cw, const HrmpJobRequest* r,
                     HrmpJobResult* out) {
    return runOperation(
        s, [&] { return make_Job(s, opcode, cw, r); },
        [&](const uint8_t* reply, uint64_t length, uint16_t sequence) {
            return get_Job(reply, length, sequence, out);
        });
}

} // namespace

// CancelJob.
int32_t HRMP_CancelJob(HrmpSession* s, const uint32_t* cw, const HrmpJobRequest* r,
                       HrmpJobResult* out) {
    return jobOperation(s, kHrmpOpCancelJob, cw, r, out);
}

// PauseJob.
int32_t HRMP_PauseJob(HrmpSession* s, const uint32_t* cw, const HrmpJobRequest* r,
                      HrmpJobResult* out) {
    return jobOperation(s, kHrmpOpPauseJob, cw, r, out);
}

// ResumeJob.
int32_t HRMP_ResumeJob(HrmpSession* s, const uint32_t* cw, const HrmpJobRequest* r,
                       HrmpJobResult* out) {
    return jobOperation(s, kHrmpOpResumeJob, cw, r, out);
}

// Delete (an object).
int32_t HRMP_Delete(HrmpSession* s, const uint32_t* cw, const HrmpJobRequest* r,
                    HrmpJobResult* out) {
    return jobOperation(s, kHrmpOpDelete, cw, r, out);
}

// One part of a binary resource on the data session.
int32_t HRMP_AcquireResource(HrmpSession* s, const uint32_t* cw, const uint32_t* resourceId,
                             HrmpAcquireResourceResult* out, uint16_t* sequence) {
    if (!sequence) {
        return kTavoErrNoCause;
    }
    if (!s || !resourceId || !out) {
        return kHrmpErrBadParam;
    }
    uint64_t receiveSize = s->receiveBuffer->size;
    uint64_t received = 0;
    int32_t rc;
    uint16_t expected;
    if (*resourceId != 0) {
        uint32_t length = make_AcquireResource(s, cw, *resourceId);
        if (length == 0) {
            return kHrmpErrBadParam;
        }
        rc = z_GetStatus(s->transport, kTavoModeStream, s->sendBuffer, length, s->receiveBuffer,
                         &received, &receiveSize, sequence, &s->timing);
        expected = s->lastSequence;
    } else {
        rc = z_ReadPacket(s->transport, kTavoModeStream, *sequence, s->receiveBuffer, &received,
                          &receiveSize, &s->timing);
        expected = *sequence;
    }
    s->receivedLength = received;
    if (rc != 0) {
        return rc;
    }
    return get_AcquireResource(s->receiveBuffer->block, received, expected, out);
}
