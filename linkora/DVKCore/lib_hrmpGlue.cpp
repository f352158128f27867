// The protocol glue. See lib_hrmpGlue.h.

#include "DVKCore/lib_hrmpGlue.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends `n` bytes to a handle holding `*total` bytes; false when it
// cannot grow.
bool appendToHandle(Pwl_Mem_Handle out, uint64_t* total, const uint8_t* bytes, size_t n) {
    if (n == 0) {
        // Nothing to append counts as success and leaves the handle alone, so an empty reply may
        // come with a null `bytes`.
        return true;
    }
    // The handle is resized to exactly `*total + n` bytes, and `*total`, not the handle's own
    // size, marks where the data end. A caller that starts with a total of 0 therefore overwrites
    // whatever the handle held before. On failure `*total` keeps its old value.
    if (Pwl_Mem_SetHandleSize(out, *total + n) != 0) {
        return false;
    }
    // `out->block` is read only after the resize, because growing the handle may move the block.
    std::memcpy(out->block + *total, bytes, n);
    *total += n;
    return true;
}

// The most objects one Get2 request may carry with `attributes` attribute
// ids so that it stays within the send buffer: 28 + 4a + 2b <= 512.
uint16_t objectsPerRequest(uint16_t attributes) {
    // With more attribute ids than fit, this unsigned subtraction wraps to a huge number. The
    // check below catches that case before `room` is used, so the two belong together.
    size_t room = kHrmpSendBufferSize - hrmp::kHeaderSize - 8 - 2 * size_t(attributes);
    if (2 * size_t(attributes) + hrmp::kHeaderSize + 8 > kHrmpSendBufferSize) {
        return 0;
    }
    // Each object id takes 4 bytes. With one attribute, 512 - 28 - 2 leaves 482 bytes, which is
    // room for 120 objects. With 241 attributes only 2 bytes are left and the answer is 0, which
    // the batch loop's caller gets as a parameter error.
    return uint16_t(std::min<size_t>(room / 4, 0xFFFF));
}

// The caller words of the session's requests.
const uint32_t* callerWords(const GlueSession* s, uint32_t words[2]) {
    // The words go into the caller's array, which is also returned so that the call can stand
    // inside an argument list. The array has to outlive the codec call that reads it.
    words[0] = s->callerWord1;
    words[1] = s->callerWord2;
    return words;
}

// Converts one object's Get2 data (u32 id, u16 count, count x {u16 id,
// u16 length, value}) into the compact form in place: {u16 id, value}.
// False when the data do not hold what they declare.
bool toCompactForm(uint8_t* data, size_t length, uint16_t* attributeCount, size_t* compactLength) {
    // The fixed head is 6 bytes: the object id, which is dropped, and the attribute count. The
    // checks below compare against `length - read`, which cannot wrap because `read` never passes
    // `length`.
    if (length < 6) {
        return false;
    }
    uint16_t count = hrmp::getU16(data + 4);
    size_t read = 6;
    size_t write = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (length - read < 4) {
            return false;
        }
        uint16_t id = hrmp::getU16(data + read);
        uint16_t valueLength = hrmp::getU16(data + read + 2);
        read += 4;
        if (length - read < valueLength) {
            return false;
        }
        hrmp::putU16(data + write, id);
        // The value moves towards the front of the same buffer, so source and destination can
        // overlap and memcpy would not do. For the first attribute the source is at offset 10 and
        // the destination at 2, so a value longer than 8 bytes overlaps itself. Writing stays
        // behind reading, as each entry shrinks by its 2 length bytes.
        std::memmove(data + write + 2, data + read, valueLength);
        write += 2 + size_t(valueLength);
        read += valueLength;
    }
    *attributeCount = count;
    *compactLength = write;
    // One attribute with a 2-byte value comes in as 4 + 2 + 4 + 2 = 12 bytes and leaves as 4. The
    // compact form carries no lengths, so whoever reads several attributes has to know the size of
    // each value. After a false return the buffer may be partly rewritten and should only be
    // freed.
    return true;
}

// One Get2 of one object with `attributes`, into `out` in compact form.
int32_t z_ListAttributesOpen_Get2(GlueSession* s, uint32_t object, uint16_t attributeCount,
                                  const uint16_t* attributes, Pwl_Mem_Handle out, uint64_t* size,
                                  uint16_t* count) {
    HrmpGet2Request r;
    r.replyLimit = kGlueReplyLimit;
    r.objectCount = 1;
    r.objects = &object;
    r.attributeCount = attributeCount;
    r.attributes = attributes;
    HrmpGet2Result reply;
    uint32_t words[2];
    int32_t st = HRMP_Get2(s->codec, callerWords(s, words), &r, &reply);
    if (st != kHrmpStatusOK) {
        return st;
    }
    // An answer for no object is not an error here: the call succeeds with size 0 and count 0. The
    // batched Get2 refuses the same answer, because its loop could not advance on it.
    int32_t result = kGlueOK;
    uint16_t attributesRead = 0;
    size_t compact = 0;
    if (reply.answered > 0 && reply.data) {
        if (!toCompactForm(reply.data, reply.length, &attributesRead, &compact)) {
            result = kHrmpStatusBadData;
        }
    }
    if (result == kGlueOK) {
        uint64_t total = 0;
        // At least one byte is requested, so an empty result never asks for a handle of size 0.
        // The handle already has its final size when the append below runs; for an empty result
        // that append does nothing.
        if (Pwl_Mem_SetHandleSize(out, std::max<uint64_t>(compact, 1)) != 0) {
            result = kGlueErrHandle;
        } else {
            appendToHandle(out, &total, reply.data, compact);
            *size = compact;
            if (count) {
                *count = attributesRead;
            }
        }
    }
    // The reply block is freed on success and on bad data alike, since `out` holds its own copy by
    // now.
    HRMP_FreeMemory(reply.data);
    return result;
}

// The GetListElement path: every attribute's elements in element list form.
int32_t z_ListAttributesOpen_GetListElement(GlueSession* s, uint32_t object,
                                            uint16_t attributeCount, const uint16_t* attributes,
                                            Pwl_Mem_Handle out, uint64_t* size, uint16_t* count) {
    // One scratch handle serves all attributes, because glue_hrmpGetListElement starts its total
    // at 0 on each call and so overwrites the previous attribute's elements.
    Pwl_Mem_Handle scratch = Pwl_Mem_NewHandle(RecievePacketSize(s->codec));
    if (!scratch) {
        return kGlueErrMemory;
    }
    uint64_t total = 0;
    int32_t result = kGlueOK;
    for (uint16_t i = 0; i < attributeCount && result == kGlueOK; ++i) {
        uint64_t got = 0;
        uint16_t elements = 0;
        result = glue_hrmpGetListElement(s, object, attributes[i], scratch, &got, &elements);
        if (result != kGlueOK) {
            break;
        }
        // Each attribute is written as {u16 id, u16 element count, elements}. This differs from
        // the compact form {u16 id, value}, so a reader has to know which path produced the data.
        // The count comes before the elements, which is why they are collected in the scratch
        // handle first.
        uint8_t head[4];
        hrmp::putU16(head, attributes[i]);
        hrmp::putU16(head + 2, elements);
        if (!appendToHandle(out, &total, head, 4) ||
            !appendToHandle(out, &total, scratch->block, size_t(got))) {
            result = kGlueErrHandle;
        }
    }
    Pwl_Mem_DisposeHandle(scratch);
    // After a failure `*size` and `*count` are left as they were, although `out` may already hold
    // the attributes read so far.
    if (result == kGlueOK) {
        *size = total;
        if (count) {
            *count = attributeCount;
        }
    }
    return result;
}

// Frees the session and everything it owns (not the caller's transport).
void freeSession(GlueSession* s) {
    // The codec session is not closed here. Once a bind has succeeded, HRMP_Unbind has to run
    // before this function, because the only pointer to the codec session kept here goes away with
    // `s`.
    dispose_JobAttrList(&s->jobList);
    Pwl_Mem_DisposeHandle(s->jobAttributes);
    Pwl_Mem_DisposeHandle(s->binderAttributes);
    Pwl_Mem_DisposeHandle(s->documentAttributes);
    delete s->bind;
    delete s;
}

// One of the single-word job operations.
template <class Op>
int32_t jobOperation(GlueSession* s, Op op, uint32_t id) {
    if (!s) {
        return kGlueErrParam;
    }
    // The codec operations used with this template share one request and result shape, so the
    // operation can be passed as a function. Protocol success is turned into kGlueOK, while other
    // statuses and transport errors go back to the caller unchanged.
    HrmpJobRequest r{id};
    HrmpJobResult out;
    uint32_t words[2];
    int32_t st = op(s->codec, callerWords(s, words), &r, &out);
    return st == kHrmpStatusOK ? kGlueOK : st;
}

} // namespace

// The recognised prefix of a transport URI, or null.
const char* zGetIOSignatureFromVbrdUri(const char* transportUri) {
    if (!transportUri) {
        return nullptr;
    }
    // The first prefix in this order that starts the URI wins. The result is the constant itself
    // and not a pointer into the URI, so it must not be freed.
    for (const char* prefix :
         {kTavoPrefixNet, kTavoPrefixNet6, kTavoPrefixMdns, kTavoPrefixUsb, kTavoPrefixNotUse}) {
        if (std::strncmp(transportUri, prefix, std::strlen(prefix)) == 0) {
            return prefix;
        }
    }
    return nullptr;
}

// A new copy of the URI's prefix (the caller frees it); -1 without one.
int32_t VbrdUriToEndpointFamily(const char* transportUri, char** prefixOut) {
    const char* prefix = zGetIOSignatureFromVbrdUri(transportUri);
    if (!prefix || !prefixOut) {
        return -1;
    }
    *prefixOut = strdup(prefix);
    // The copy comes from strdup and therefore has to be released with free, not delete. Running
    // out of memory gives the same -1 as an unknown prefix.
    return *prefixOut ? 0 : -1;
}

// Opens the protocol session with the fixed handshake.
int32_t glue_hrmpOpen(const char* transportUri, TavoObject* transport, uint8_t bindMode,
                      GlueSession** out, const HrmpTiming* timing) {
    if (!out) {
        return kGlueErrParam;
    }
    auto* s = new (std::nothrow) GlueSession;
    auto* bind = new (std::nothrow) HrmpBindRequest;
    if (!s || !bind) {
        // Either allocation may have failed alone; deleting the null one has no effect.
        delete s;
        delete bind;
        return kHrmpErrNoMemory;
    }
    // From here on the session owns the bind request, so freeSession releases both on each later
    // error path. The request keeps the caller's URI pointer and does not copy the text.
    s->bind = bind;
    bind->transportUri = transportUri;
    bind->transport = transport;
    bind->bindMode = bindMode;
    bind->protocolSession = s;

    char* prefix = nullptr;
    if (VbrdUriToEndpointFamily(transportUri, &prefix) != 0) {
        freeSession(s);
        return -1;
    }
    std::string p(prefix);
    std::free(prefix);
    // The prefix lookup recognises more prefixes than there are endpoint families. A URI with the
    // mDNS or the "not use" prefix gets past the lookup but ends in the last branch with -1,
    // before anything is bound.
    if (p == kTavoPrefixNet) {
        bind->endpointFamily = kHrmpFamilyNet;
    } else if (p == kTavoPrefixNet6) {
        bind->endpointFamily = kHrmpFamilyNet6;
    } else if (p == kTavoPrefixUsb) {
        bind->endpointFamily = kHrmpFamilyUsb;
    } else {
        freeSession(s);
        return -1;
    }
    int reserved = 0;
    // If the bind fails, there is no codec session to close, so freeing the protocol session is
    // enough. After it succeeds, errors have to go through the unbind at the end of this function.
    int32_t rc = HRMP_Bind(bind, &bind->endpointFamily, &reserved, &s->codec, timing);
    if (rc != kHrmpStatusOK) {
        freeSession(s);
        return rc;
    }
    // The handshake steps run in order and each one runs only if the previous ones succeeded: the
    // version echo, the question echo, the model name and the component state. The first failure
    // is kept in `result` and decides what the caller gets.
    int32_t result = glue_hrmpEcho(s, nullptr, nullptr, &s->protocolVersion);
    if (result == kGlueOK && s->protocolVersion != kGlueProtocolVersion) {
        result = kGlueErrVersionNot16;
    }
    if (result == kGlueOK) {
        uint8_t question[255] = {};
        std::memcpy(question, kGlueV2Question, std::strlen(kGlueV2Question));
        uint64_t length = std::strlen(kGlueV2Question);
        // The buffer and `length` carry the question out and the answer back. glue_hrmpEcho cuts
        // the reply to the length that was sent, so kGlueV2Answer must not be longer than
        // kGlueV2Question, or the comparison below could never succeed. The question itself has to
        // fit in the 255 bytes.
        result = glue_hrmpEcho(s, question, &length, nullptr);
        if (result == kGlueOK &&
            (length != std::strlen(kGlueV2Answer) ||
             std::memcmp(question, kGlueV2Answer, std::strlen(kGlueV2Answer)) != 0)) {
            result = kGlueErrNoV2Operations;
        }
    }
    if (result == kGlueOK) {
        result = glue_hrmpGetComponentModel(s, s->modelName);
    }
    if (result == kGlueOK) {
        result = glue_hrmpGetComponentState2(s, &s->componentState, &s->stateReason, &s->online,
                                             &s->detailCode);
    }
    if (result != kGlueOK) {
        // The unbind has to come first, because it needs the codec pointer stored in `s`. Its own
        // result is dropped in favour of the handshake error, and `*out` is left unwritten.
        HRMP_Unbind(s->codec);
        freeSession(s);
        return result;
    }
    *out = s;
    return kGlueOK;
}

// Closes the session. The codec session is gone after an unbind whatever it
// returned, so the protocol session is freed too and the error reported;
// keeping it would hand the caller a session with a freed codec inside.
int32_t glue_hrmpClose(GlueSession** session) {
    // A null or already closed session counts as closed. The pointer is cleared below, so a second
    // close through the same variable ends here.
    if (!session || !*session) {
        return kGlueOK;
    }
    int32_t rc = HRMP_Unbind((*session)->codec);
    freeSession(*session);
    *session = nullptr;
    return rc == kHrmpStatusOK ? kGlueOK : rc;
}

// Echo: without data the version byte, with data the reply copied back.
int32_t glue_hrmpEcho(GlueSession* s, void* data, uint64_t* length, uint8_t* version) {
    if (!s) {
        return kGlueErrParam;
    }
    // Data mode needs a buffer, a length pointer and a length above 0; if one is missing, the call
    // falls back to the version echo. The upper bound below exists because the request carries its
    // length in 16 bits.
    bool withData = data && length && *length > 0;
    if (withData && *length > 0xFFFF) {
        return kGlueErrParam;
    }
    HrmpEchoRequest r{withData ? static_cast<const uint8_t*>(data) : nullptr,
                      uint16_t(withData ? *length : 0)};
    HrmpEchoResult reply;
    uint32_t words[2];
    int32_t st = HRMP_Echo(s->codec, callerWords(s, words), &r, &reply);
    if (st != kHrmpStatusOK) {
        return st;
    }
    if (!withData) {
        if (version) {
            *version = reply.data ? reply.data[0] : reply.version;
        }
    } else {
        // `*length` is both the number of bytes sent and the capacity for the reply. The buffer is
        // cleared first so that no sent bytes remain behind a shorter reply: 10 bytes sent and 4
        // received give 4 bytes, 6 zeros and `*length` 4. A reply without data yields the version
        // as a single byte.
        std::memset(data, 0, size_t(*length));
        size_t n = reply.data ? std::min<size_t>(reply.length, size_t(*length))
                              : std::min<size_t>(1, size_t(*length));
        if (reply.data) {
            std::memcpy(data, reply.data, n);
        } else {
            static_cast<uint8_t*>(data)[0] = reply.version;
        }
        *length = n;
    }
    HRMP_FreeMemory(reply.data);
    return kGlueOK;
}

// Get2 over all objects in batches.
int32_t glue_hrmpGet2(GlueSession* s, uint16_t objectCount, const uint32_t* objects,
                      uint16_t attributeCount, const uint16_t* attributes, Pwl_Mem_Handle out,
                      uint32_t* size, uint16_t* answered) {
    return glue_hrmpGet2_ForObjCount(s, objectCount, objectCount, objects, attributeCount,
                                     attributes, out, size, answered);
}

// Get2 over all objects, the first batch limited to `batchLimit`.
int32_t glue_hrmpGet2_ForObjCount(GlueSession* s, uint16_t objectCount, uint16_t batchLimit,
                                  const uint32_t* objects, uint16_t attributeCount,
                                  const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                  uint16_t* answered) {
    if (!s || !out || !size || (objectCount && !objects) || (attributeCount && !attributes)) {
        return kGlueErrParam;
    }
    // The count is zeroed before the first request, so each later error return leaves it at 0.
    // `*size` is written only on success, even though `out` may already hold earlier batches.
    if (answered) {
        *answered = 0;
    }
    uint16_t fit = objectsPerRequest(attributeCount);
    if (fit == 0) {
        return kGlueErrParam;
    }
    uint32_t remaining = objectCount;
    uint32_t position = 0;
    uint64_t total = 0;
    uint16_t answeredCount = 0;
    // A limit of 0 means no limit. As `batch` is only lowered inside the loop, both the limit and
    // any halving stay in force for all the batches that follow.
    uint32_t batch = std::min<uint32_t>(objectCount, batchLimit ? batchLimit : objectCount);
    int zeroRepeats = 0;
    uint32_t words[2];
    while (remaining > 0) {
        // Requests never outgrow the send buffer, whatever the printer listed.
        batch = std::min<uint32_t>({batch, remaining, fit});
        if (batch == 0) {
            batch = 1;
        }
        HrmpGet2Request r;
        r.replyLimit = kGlueReplyLimit;
        r.objectCount = uint16_t(batch);
        r.objects = objects + position;
        r.attributeCount = attributeCount;
        r.attributes = attributes;
        HrmpGet2Result reply;
        int32_t st = HRMP_Get2(s->codec, callerWords(s, words), &r, &reply);
        if (st == kHrmpStatusOK) {
            // An answer for no object would leave the loop where it is for
            // ever, and one for more objects than asked would run past the
            // list: both are refused.
            if (reply.answered == 0 || reply.answered > batch) {
                HRMP_FreeMemory(reply.data);
                return kHrmpStatusBadData;
            }
            // The data are appended as received, with their object ids, attribute counts and value
            // lengths, and not in the compact form of the attribute readers.
            bool grown = appendToHandle(out, &total, reply.data, reply.length);
            HRMP_FreeMemory(reply.data);
            if (!grown) {
                return kGlueErrHandle;
            }
            // The printer may answer fewer objects than were asked. Only the answered ones are
            // stepped over, and the next request starts with the first one left out.
            remaining -= reply.answered;
            position += reply.answered;
            if (reply.length > 0) {
                answeredCount = uint16_t(answeredCount + reply.answered);
            }
            zeroRepeats = 0;
        } else if (st == 5 || st == 11 || st == 33 || st == 34) {
            if (batch == 1) {
                if (st == 5 || st == 34) {
                    return st;
                }
                --remaining;
                ++position;
            } else {
                batch /= 2;
            }
        } else if (st == 0) {
            // Status 0 repeats the same request. The counter is reset only by a successful answer,
            // so halving the batch does not grant more repeats and the loop stays bounded.
            if (++zeroRepeats > kGlueMaxGet2Repeats) {
                return kHrmpStatusBadData;
            }
        } else {
            return st;
        }
    }
    if (answered) {
        *answered = answeredCount;
    }
    *size = uint32_t(total);
    return kGlueOK;
}

// GetListElement with continuation.
int32_t glue_hrmpGetListElement(GlueSession* s, uint32_t object, uint16_t attribute,
                                Pwl_Mem_Handle out, uint64_t* size, uint16_t* count) {
    if (!s || !out || !size || !count) {
        return kGlueErrParam;
    }
    HrmpGetListElementRequest r;
    r.replyLimit = kGlueReplyLimit;
    // The state drives the listing: 1 starts it, 3 asks for the next part and 4 ends it early
    // after a failure on this side.
    r.state = 1;
    r.object = object;
    r.attribute = attribute;
    *count = 0;
    uint64_t total = 0;
    int32_t result = kGlueOK;
    uint32_t words[2];
    for (int round = 0;; ++round) {
        HrmpGetListElementResult reply;
        bool aborting = r.state == 4;
        int32_t st = HRMP_GetListElement(s->codec, callerWords(s, words), &r, &reply);
        if (st != kHrmpStatusOK && st != kHrmpStatusContinue) {
            // Status 0 in the middle of a listing is taken as its end: what has been collected so
            // far is returned as a success.
            return st == 0 && !aborting ? (*size = total, kGlueOK) : st;
        }
        // The reply to an abort carries nothing of use. It is freed, and the error that caused the
        // abort is returned.
        if (aborting) {
            HRMP_FreeMemory(reply.data);
            return result != kGlueOK ? result : kGlueErrHandle;
        }
        // A continue status with a continuation of 0 names nothing to continue, so it ends the
        // listing like a plain success.
        bool more = st == kHrmpStatusContinue && reply.continuation != 0;
        if (!appendToHandle(out, &total, reply.data, reply.length)) {
            result = kGlueErrHandle;
        } else if (more && round + 1 >= s->maxContinuations) {
            result = kGlueErrHandle; // a listing that does not end is given up
        } else {
            *count = uint16_t(*count + reply.words[3]);
        }
        // The next request has to carry the continuation of the last reply and the element count
        // of that reply alone, not the running total. Both are copied before the next round
        // creates a new reply.
        r.continuation = reply.continuation;
        r.index = reply.words[3];
        HRMP_FreeMemory(reply.data);
        // A failure on the final part needs no abort request, because nothing is left open; the
        // error is returned directly.
        if (!more) {
            if (result != kGlueOK) {
                return result;
            }
            *size = total;
            return kGlueOK;
        }
        r.state = result == kGlueOK ? 3 : 4;
    }
}

// ListObjects2 with continuation; the ids in host order.
int32_t glue_hrmpListObjects2(GlueSession* s, uint16_t objectClass, uint8_t kind,
                              uint32_t argument1, uint32_t argument2, Pwl_Mem_Handle out,
                              uint64_t* size, uint16_t* count) {
    if (!s || !out || !size) {
        return kGlueErrParam;
    }
    HrmpListObjects2Request r;
    r.replyLimit = kGlueReplyLimit;
    r.state = 1;
    r.objectClass = objectClass;
    r.kind = kind;
    r.argument1 = argument1;
    r.argument2 = argument2;
    uint16_t listed = 0;
    uint64_t total = 0;
    int32_t result = kGlueOK;
    uint32_t words[2];
    for (int round = 0;; ++round) {
        HrmpListObjects2Result reply;
        bool aborting = r.state == 4;
        int32_t st = HRMP_ListObjects2(s->codec, callerWords(s, words), &r, &reply);
        if (st != kHrmpStatusOK && st != kHrmpStatusMore && st != kHrmpStatusContinue) {
            return st;
        }
        if (aborting) {
            HRMP_FreeMemory(reply.ids);
            // Inside this loop kGlueErrHandle is the only error that can lead to an abort, so it
            // is returned without looking at `result`.
            return kGlueErrHandle;
        }
        // Both 4 and 29 announce more ids here, but only together with a continuation other than
        // 0.
        bool more = st != kHrmpStatusOK && reply.continuation != 0;
        if (reply.ids && !appendToHandle(out, &total, reinterpret_cast<const uint8_t*>(reply.ids),
                                         size_t(reply.count) * 4)) {
            result = kGlueErrHandle;
        } else if (more && round + 1 >= s->maxContinuations) {
            result = kGlueErrHandle;
        } else {
            listed = uint16_t(listed + reply.count);
        }
        r.continuation = reply.continuation;
        r.index = reply.count;
        HRMP_FreeMemory(reply.ids);
        if (!more) {
            if (result != kGlueOK) {
                return result;
            }
            break;
        }
        r.state = result == kGlueOK ? 3 : 4;
    }
    *size = total;
    if (count) {
        *count = listed;
    }
    return kGlueOK;
}

// ListEx with a 16-bit key, with continuation.
int32_t glue_hrmpListEx_ushort(GlueSession* s, uint32_t object, uint16_t key, uint16_t* word,
                               Pwl_Mem_Handle out, uint64_t* size, uint16_t* count) {
    if (!s || !out || !size) {
        return kGlueErrParam;
    }
    HrmpListExRequest r;
    r.replyLimit = kGlueListExReplyLimit;
    r.state = 1;
    r.object = object;
    r.keyType = 4;
    r.key = key;
    uint16_t entries = 0;
    uint64_t total = 0;
    int32_t result = kGlueOK;
    uint32_t words[2];
    for (int round = 0;; ++round) {
        HrmpListExResult reply;
        bool aborting = r.state == 4;
        int32_t st = HRMP_ListEx(s->codec, callerWords(s, words), &r, &reply);
        if (st != kHrmpStatusOK && st != kHrmpStatusMore) {
            return st;
        }
        // The word is taken from each reply, the one to an abort included, so the caller ends up
        // with that of the last reply.
        if (word) {
            *word = reply.words[0];
        }
        if (aborting) {
            HRMP_FreeMemory(reply.data);
            return result;
        }
        // Unlike the other two listings, this one goes by the status alone: 4 means more, whatever
        // the continuation holds, and 29 is returned as an error.
        bool more = st == kHrmpStatusMore;
        if (!appendToHandle(out, &total, reply.data, reply.length)) {
            result = kGlueErrHandle;
        } else if (more && round + 1 >= s->maxContinuations) {
            result = kGlueErrHandle;
        } else {
            entries = uint16_t(entries + reply.words[3]);
        }
        r.continuation = reply.continuation;
        HRMP_FreeMemory(reply.data);
        if (!more) {
            if (result != kGlueOK) {
                return result;
            }
            break;
        }
        r.state = result == kGlueOK ? 3 : 4;
        // Only key 9 pauses between requests, and the last part is not followed by a pause because
        // the loop has been left by then. A pause of 0 turns this off.
        if (key == 9 && s->listExPauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s->listExPauseMs));
        }
    }
    *size = total;
    if (count) {
        *count = entries;
    }
    return kGlueOK;
}

// The attribute reader without the path output.
int32_t glue_hrmpListAttributesOpen(GlueSession* s, uint32_t object, uint16_t attributeCount,
                                    const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                    uint16_t* count) {
    return glue_hrmpListAttributesOpen2(s, object, attributeCount, attributes, out, size, count,
                                        nullptr);
}

// The attribute reader: Get2, then one Get2 per attribute, then
// GetListElement.
int32_t glue_hrmpListAttributesOpen2(GlueSession* s, uint32_t object, uint16_t attributeCount,
                                     const uint16_t* attributes, Pwl_Mem_Handle out, uint32_t* size,
                                     uint16_t* count, uint64_t* path) {
    if (!s || attributeCount == 0 || !attributes || !out || !size) {
        return kGlueErrParam;
    }
    uint64_t bits = 0;
    uint64_t total = 0;
    int32_t result =
        z_ListAttributesOpen_Get2(s, object, attributeCount, attributes, out, &total, count);
    if (result == kGlueOK) {
        bits |= 1;
    } else if (checkHRMPError(result)) {
        if (count) {
            *count = 0;
        }
        Pwl_Mem_Handle scratch = Pwl_Mem_NewHandle(out->size);
        result = scratch ? kGlueOK : kHrmpErrNoMemory;
        // The one-by-one path starts again at offset 0 of `out`, so nothing of the first attempt
        // is kept. Each attribute is read into the scratch handle and appended, which gives the
        // same {u16 id, value} layout as a single Get2 for all of them.
        uint64_t appended = 0;
        for (uint16_t i = 0; i < attributeCount && result == kGlueOK; ++i) {
            uint64_t one = 0;
            result =
                z_ListAttributesOpen_Get2(s, object, 1, &attributes[i], scratch, &one, nullptr);
            if (result == kGlueOK && !appendToHandle(out, &appended, scratch->block, one)) {
                result = kGlueErrHandle;
            }
        }
        Pwl_Mem_DisposeHandle(scratch);
        if (result == kGlueOK) {
            total = appended;
            bits |= 1;
        } else if (checkHRMPError(result)) {
            // The last path also writes from offset 0 and replaces whatever the loop above had
            // appended.
            result = z_ListAttributesOpen_GetListElement(s, object, attributeCount, attributes, out,
                                                         &total, count);
            if (result == kGlueOK) {
                bits |= 2;
            }
        }
    }
    if (result == kGlueOK) {
        *size = uint32_t(total);
    }
    // Bit 1 stands for the compact Get2 form and bit 2 for the element list form, so the caller
    // can tell how to parse `out`. The value is written on failure too and is then 0.
    if (path) {
        *path = bits;
    }
    return result;
}

// The GetListElement path alone.
int32_t glue_hrmpListAttributesOpenGetListElement(GlueSession* s, uint32_t object,
                                                  uint16_t attributeCount,
                                                  const uint16_t* attributes, Pwl_Mem_Handle out,
                                                  uint32_t* size, uint16_t* count) {
    if (!s || attributeCount == 0 || !attributes || !out || !size) {
        return kGlueErrParam;
    }
    uint64_t total = 0;
    int32_t result = z_ListAttributesOpen_GetListElement(s, object, attributeCount, attributes, out,
                                                         &total, count);
    if (result == kGlueOK) {
        *size = uint32_t(total);
    }
    return result;
}

// Set2, with a 4-byte selector when one is given (sent as stored).
int32_t glue_hrmpSet2(GlueSession* s, uint32_t object, uint16_t attribute, const void* value,
                      uint16_t valueLength, const uint32_t* selector) {
    if (!s || (valueLength && !value)) {
        return kGlueErrParam;
    }
    // The selector is copied byte for byte into a local array, which has to live until the codec
    // call returns because the request only points to it. The value is passed through in the same
    // way, so the caller has to supply it already encoded.
    uint8_t selectorBytes[4] = {};
    if (selector) {
        std::memcpy(selectorBytes, selector, 4);
    }
    HrmpSet2Request r{uint8_t(selector ? 1 : 0),
                      uint8_t(selector ? 4 : 0),
                      selector ? selectorBytes : nullptr,
                      object,
                      attribute,
                      static_cast<const uint8_t*>(value),
                      valueLength};
    HrmpSet2Result reply;
    uint32_t words[2];
    int32_t st = HRMP_Set2(s->codec, callerWords(s, words), &r, &reply);
    if (st != kHrmpStatusOK) {
        return st;
    }
    // The reply's data are not handed out, but the block still has to be freed.
    HRMP_FreeMemory(reply.data);
    return kGlueOK;
}

namespace {

// ExecuteMethod with the given caller words.
int32_t executeMethod(GlueSession* s, const uint32_t* words, uint32_t object, uint16_t method,
                      const void* input, const uint16_t* inputLength, void* output,
                      uint64_t* outputLength) {
    // A null `inputLength` means no parameters, even if `input` is given. A length above 0 without
    // `input` is refused below, before anything is sent.
    HrmpExecuteMethodRequest r{object, method,
                               inputLength ? static_cast<const uint8_t*>(input) : nullptr,
                               uint16_t(inputLength ? *inputLength : 0)};
    if (r.parameterLength && !r.parameters) {
        return kGlueErrParam;
    }
    HrmpExecuteMethodResult reply;
    int32_t st = HRMP_ExecuteMethod(s->codec, words, &r, &reply);
    // Status 4 counts as success here, but no further part is requested; the caller gets the data
    // of this one reply.
    if (st != kHrmpStatusOK && st != kHrmpStatusMore) {
        return st;
    }
    int32_t result = kGlueOK;
    if (output && outputLength) {
        // `*outputLength` is the capacity on entry and the reply's size on return. A reply that
        // does not fit is not cut: nothing is copied, `*outputLength` keeps its value and the call
        // reports an error, although the printer has already answered the method. Without both
        // output pointers the reply is dropped.
        if (reply.length > *outputLength) {
            result = kHrmpErrNoMemory;
        } else {
            if (reply.length) {
                std::memcpy(output, reply.data, reply.length);
            }
            *outputLength = reply.length;
        }
    }
    HRMP_FreeMemory(reply.data);
    return result;
}

} // namespace

// ExecuteMethod with the session's caller words.
int32_t glue_hrmpExecuteMethod(GlueSession* s, uint32_t object, uint16_t method, const void* input,
                               const uint16_t* inputLength, void* output, uint64_t* outputLength) {
    if (!s) {
        return kGlueErrParam;
    }
    uint32_t words[2];
    return executeMethod(s, callerWords(s, words), object, method, input, inputLength, output,
                         outputLength);
}

// ExecuteMethod with caller word 1 replaced by `userId` for this request.
int32_t glue_hrmpExecuteMethodbyUserID(GlueSession* s, uint32_t object, uint16_t method,
                                       const void* input, const uint16_t* inputLength,
                                       uint32_t userId, void* output, uint64_t* outputLength) {
    if (!s) {
        return kGlueErrParam;
    }
    // The replacement lives in a local array, so the session's own caller words stay as they are
    // for later requests.
    uint32_t words[2] = {userId, s->callerWord2};
    return executeMethod(s, words, object, method, input, inputLength, output, outputLength);
}

// The model name: u16 character set, then a Pascal string (cut to 255 and
// to the value).
int32_t glue_hrmpGetComponentModel(GlueSession* s, uint8_t model[256]) {
    if (!s || !model) {
        return kGlueErrParam;
    }
    // The name starts out empty and stays so when the read fails or the value is too short.
    model[0] = 0;
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(64);
    if (!out) {
        return kHrmpErrNoMemory;
    }
    uint32_t size = 0;
    uint16_t attribute = kAttrComponentModel;
    int32_t rc = glue_hrmpListAttributesOpen(s, kObjectDevice, 1, &attribute, out, &size, nullptr);
    // Five bytes are the least that can hold a name: 2 for the attribute id, 2 for the character
    // set and 1 length byte. A two-letter name makes 7 bytes, with its length byte at offset 4 of
    // the block. The 64 bytes of the handle are only a starting size, as the reader resizes it.
    if (rc == kGlueOK && size >= 5) {
        const uint8_t* value = out->block + 2; // after the attribute id
        ReadPascal(value, size - 2, 2, model, 255);
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// Decodes a component-state value.
bool glueDecodeComponentState(const uint8_t* value, size_t length, uint8_t* state, uint8_t* reason,
                              uint8_t* online, uint32_t* detail) {
    if (!value || length < 3) {
        return false;
    }
    size_t n = value[2];
    // The value holds state, reason, a count n, n detail codes of 4 bytes, the primary code of 4
    // bytes and one online byte. With n = 2 that takes 16 bytes, with the primary code at offset
    // 11 and the online byte at 15. A shorter value is refused before any output is written, which
    // lets the caller's defaults stand.
    if (length < 3 + 4 * n + 5) {
        return false;
    }
    uint32_t primary = hrmp::getU32(value + 3 + 4 * n);
    uint32_t best = 0;
    bool matched = false;
    for (size_t i = 0; i < n; ++i) {
        uint32_t code = hrmp::getU32(value + 3 + 4 * i);
        if (code == kDetailCodeIgnored) {
            continue;
        }
        // The primary code wins as soon as it turns up in the list, even at or above
        // kDetailCodeLimit. Otherwise the largest code below the limit is taken, or 0 if there is
        // none. With codes 5 and 9, both below the limit and neither ignored, a primary of 5 gives
        // 5 and a primary of 7 gives 9. An ignored code is skipped even when it is the primary
        // one.
        if (code == primary) {
            best = code;
            matched = true;
            break;
        }
        if (code > best && code < kDetailCodeLimit) {
            best = code;
        }
    }
    (void)matched;
    if (state) {
        *state = value[0];
    }
    if (reason) {
        *reason = value[1];
    }
    if (detail) {
        *detail = best;
    }
    // Only the value 3 in the last byte means offline; other values report online.
    if (online) {
        *online = value[3 + 4 * n + 4] == 3 ? 0 : 1;
    }
    return true;
}

// The component state of the printer (601/282), defaults first.
int32_t glue_hrmpGetComponentState2(GlueSession* s, uint8_t* state, uint8_t* reason,
                                    uint8_t* online, uint32_t* detail) {
    if (!s) {
        return kGlueErrParam;
    }
    // The defaults are written before the first request, so they are what the caller sees after a
    // failed read. They also stay when the value arrives but is too short to decode, and the call
    // then still returns the result of the read.
    if (state) {
        *state = 1;
    }
    if (reason) {
        *reason = 0;
    }
    if (online) {
        *online = 1;
    }
    if (detail) {
        *detail = 0;
    }
    Pwl_Mem_Handle out = Pwl_Mem_NewHandle(64);
    if (!out) {
        return kHrmpErrNoMemory;
    }
    uint32_t size = 0;
    uint16_t attribute = kAttrComponentState;
    int32_t rc = glue_hrmpListAttributesOpen(s, kObjectPrinter, 1, &attribute, out, &size, nullptr);
    // The size check keeps `size - 2` from wrapping around; the decoder checks the length of the
    // value itself.
    if (rc == kGlueOK && size >= 2) {
        glueDecodeComponentState(out->block + 2, size - 2, state, reason, online, detail);
    }
    Pwl_Mem_DisposeHandle(out);
    return rc;
}

// Head cleaning with the marker codes.
int32_t glue_hrmpHeadCleaning(GlueSession* s, uint8_t cleaning, uint8_t count,
                              const uint8_t* markers) {
    if (!s || (count && !markers)) {
        return kGlueErrParam;
    }
    // The parameters are the cleaning kind, the number of markers and then the markers, so 3
    // markers make 5 bytes. With a count of 0 `markers` may be null, because the inserted range is
    // empty.
    std::vector<uint8_t> input;
    input.push_back(cleaning);
    input.push_back(count);
    input.insert(input.end(), markers, markers + count);
    uint16_t length = uint16_t(input.size());
    return glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodHeadCleaning, input.data(), &length,
                                  nullptr, nullptr);
}

// Test print of a kind.
int32_t glue_hrmpTestPrint(GlueSession* s, uint8_t kind) {
    // The parameter is the single byte `kind`, sent straight from the function's own argument. A
    // null session is refused by glue_hrmpExecuteMethod.
    uint16_t length = 1;
    return glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodTestPrint, &kind, &length, nullptr,
                                  nullptr);
}

// Start of a test print (calibration or colour check) of a kind.
int32_t glue_hrmpTestPrint2(GlueSession* s, uint8_t kind) {
    const uint8_t input[4] = {kTestPrint2Start, kind, 0, 0};
    uint16_t length = sizeof input;
    return glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodTestPrint2, input, &length, nullptr,
                                  nullptr);
}

// Test print with the service user id for kinds 1 and 131.
int32_t glue_hrmpTestPrintEx(GlueSession* s, uint8_t kind) {
    // The session is checked here and not left to the call below, because its caller word is read
    // first.
    if (!s) {
        return kGlueErrParam;
    }
    uint16_t length = 1;
    // For other kinds the session's own first caller word is passed on, which makes the request
    // the same as that of glue_hrmpTestPrint.
    uint32_t user = (kind == 1 || kind == 131) ? kServiceTestPrintUserId : s->callerWord1;
    return glue_hrmpExecuteMethodbyUserID(s, kObjectPrinter, kMethodTestPrint, &kind, &length, user,
                                          nullptr, nullptr);
}

// Marks a suspended job.
int32_t glue_hrmpIndicateSuspendedJob(GlueSession* s, uint32_t job, uint8_t value) {
    // The 7 parameter bytes are the value, a fixed 1, the job id in bytes 2 to 5 and a closing 0.
    uint8_t input[7] = {value, 1, 0, 0, 0, 0, 0};
    hrmp::putU32(input + 2, job);
    uint16_t length = sizeof input;
    return glue_hrmpExecuteMethod(s, kObjectPrinter, kMethodIndicateSuspendedJob, input, &length,
                                  nullptr, nullptr);
}

// CancelJob.
int32_t glue_hrmpCancelJob(GlueSession* s, uint32_t job) {
    // The null check for this and the three wrappers after it is in jobOperation.
    return jobOperation(s, HRMP_CancelJob, job);
}

// Delete.
int32_t glue_hrmpDelete(GlueSession* s, uint32_t object) {
    return jobOperation(s, HRMP_Delete, object);
}

// PauseJob.
int32_t glue_hrmpPauseJob(GlueSession* s, uint32_t job) {
    return jobOperation(s, HRMP_PauseJob, job);
}

// ResumeJob.
int32_t glue_hrmpResumeJob(GlueSession* s, uint32_t job) {
    return jobOperation(s, HRMP_ResumeJob, job);
}

// PromoteJob.
int32_t glue_hrmpPromoteJob(GlueSession* s, uint32_t job) {
    if (!s) {
        return kGlueErrParam;
    }
    // This request has a second field, sent as 0, so it does not fit the single-word form that
    // jobOperation builds.
    HrmpPromoteJobRequest r{job, 0};
    HrmpPromoteJobResult out;
    uint32_t words[2];
    int32_t st = HRMP_PromoteJob(s->codec, callerWords(s, words), &r, &out);
    return st == kHrmpStatusOK ? kGlueOK : st;
}

// Sets a stored file's copies (attribute 2007).
int32_t glue_hrmpExecuteFile2_setCopy(GlueSession* s, uint32_t file, uint16_t copies) {
    if (!s) {
        return kGlueErrParam;
    }
    uint8_t value[2];
    hrmp::putU16(value, copies);
    // The request is nested: one file entry holding one attribute with a 2-byte value. Each level
    // only points to the next, so the local variables have to stay in place until the codec call
    // returns. The file id appears both in the request and in its entry.
    HrmpFileAttribute attribute{2007, 2, value};
    HrmpFileEntry entry{file, 1, &attribute};
    HrmpExecuteFile2Request r{file, 1, 1, &entry};
    HrmpExecuteFile2Result out;
    uint32_t words[2];
    int32_t st = HRMP_ExecuteFile2(s->codec, callerWords(s, words), &r, &out);
    return st == kHrmpStatusOK ? kGlueOK : st;
}

namespace {

// Copies the reply's ids over the caller's when they fit.
void takeIds(const HrmpFileIdsResult& reply, uint64_t* count, uint32_t* ids) {
    // `*count` is the capacity of `ids` on entry. If the reply holds more ids than that, both the
    // count and the ids stay as the caller passed them. In either case the reply's block is freed
    // here, so callers must not touch `reply.ids` afterwards.
    if (*count >= reply.count) {
        *count = reply.count;
        if (reply.count) {
            std::memcpy(ids, reply.ids, size_t(reply.count) * 4);
        }
    }
    HRMP_FreeMemory(reply.ids);
}

} // namespace

// Deletes stored files.
int32_t glue_hrmpDeleteFiles(GlueSession* s, uint64_t* count, uint32_t* ids, uint32_t password) {
    // A count of 0 is accepted and `ids` may then be null. Counts above 65535 are refused before a
    // request is built.
    if (!s || !count || (*count && !ids) || *count > 0xFFFF) {
        return kGlueErrParam;
    }
    HrmpDeleteFilesRequest r{uint32_t(*count), ids, password};
    HrmpFileIdsResult reply;
    uint32_t words[2];
    int32_t st = HRMP_DeleteFiles(s->codec, callerWords(s, words), &r, &reply);
    if (st != kHrmpStatusOK) {
        return st;
    }
    // The caller's array served as the request's id list until now. It can be overwritten at this
    // point because the exchange is complete.
    takeIds(reply, count, ids);
    return kGlueOK;
}

// Moves stored files to another box.
int32_t glue_hrmpReplaceFiles(GlueSession* s, uint64_t* count, uint32_t* ids, uint32_t box,
                              uint32_t password1, uint32_t password2) {
    if (!s || !count || (*count && !ids) || *count > 0xFFFF) {
        return kGlueErrParam;
    }
    // The three words go out as first password, box, second password, which is not the order of
    // the function's parameters. Swapping them would compile without a warning, since all have the
    // same type.
    HrmpReplaceFilesRequest r{uint32_t(*count), ids, {password1, box, password2}};
    HrmpFileIdsResult reply;
    uint32_t words[2];
    int32_t st = HRMP_ReplaceFiles(s->codec, callerWords(s, words), &r, &reply);
    if (st != kHrmpStatusOK) {
        return st;
    }
    takeIds(reply, count, ids);
    return kGlueOK;
}

// Changes a file box's password.
int32_t glue_hrmpChangeFileBoxPassword(GlueSession* s, uint32_t box, uint32_t word1, uint32_t word2,
                                       uint32_t word3, uint8_t flags) {
    if (!s) {
        return kGlueErrParam;
    }
    // The box id leads the four words, the other three follow in parameter order and the flags are
    // a separate field. The words are passed on as given, without a check of their contents.
    HrmpChangeFileBoxPasswordRequest r{{box, word1, word2, word3}, flags};
    HrmpChangeFileBoxPasswordResult out;
    uint32_t words[2];
    int32_t st = HRMP_ChangeFileBoxPassword(s->codec, callerWords(s, words), &r, &out);
    return st == kHrmpStatusOK ? kGlueOK : st;
}
