// Context creation and the one output path every command goes through.
#include "volq_private.h"
#include "zrsafe.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" {

// New context with the documented defaults; null when memory runs out.
VOLQLib_t* VOLQLib_Create(int32_t bufferSize, void* user, VOLQLib_WriteFunc write) {
    if (write == nullptr)
        return nullptr;
    // Zeroed memory already gives an empty buffer, no PJL nodes, no working memory and no setting;
    // only fields with other defaults are set below.
    auto* context = static_cast<VOLQLib_t*>(calloc(1, sizeof(VOLQLib_t)));
    if (context == nullptr)
        return nullptr;
    memset(context->planeDepths, -1, sizeof context->planeDepths);
    context->shortEdge = 1;
    context->banner = 0xFF;
    context->savePaper = 0xFF;
    context->cutmediaCenter = -1;
    context->rollmediaCenter = -1;
    context->dMask = 0xFF;
    context->inkType = -1;
    context->singleSSC = -1;
    context->printStopOff = -1;
    context->compressionMethod = -1;
    context->write = write;
    context->user = user;
    context->bufferSize = bufferSize;
    // Without a buffer the pointer stays null, which free accepts later.
    if (bufferSize > 0) {
        context->buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(bufferSize)));
        if (context->buffer == nullptr) {
            free(context);
            return nullptr;
        }
    }
    return context;
}

// Frees everything the context owns.
void VOLQLib_Free(VOLQLib_t* context) {
    if (context == nullptr)
        return;
    for (VOLQLib_PJLNode_t* node = context->extraPJL; node != nullptr;) {
        // Read before the node is freed, as it is gone afterwards.
        VOLQLib_PJLNode_t* next = node->next;
        free(node);
        node = next;
    }
    free(context->workingMemory);
    free(context->buffer);
    free(context);
}

// Gathers bytes into buffer-sized writes; unbuffered contexts write through.
int32_t GData_SendData(VOLQLib_t* context, const uint8_t* bytes, int32_t count, uint8_t flush) {
    // Here the caller's flush value reaches the write function directly as the final flag.
    if (context->bufferSize <= 0)
        return context->write(context->user, bytes, count, flush);
    if (count <= 0)
        return VOLQLIB_OK;
    const int32_t size = context->bufferSize;
    // A buffer that is exactly full is not written yet. After any successful call with bytes and
    // no flush, at least one byte remains for GData_FlushData to send with the final flag.
    if (context->bufferFill + count > size) {
        if (context->bufferFill > 0) {
            // With size 8, fill 5 and count 14, take is 3: one full write goes out, 11 bytes
            // remain, the loop writes 8 directly and 3 are stored.
            int32_t take = size - context->bufferFill;
            memcpy(context->buffer + context->bufferFill, bytes, static_cast<size_t>(take));
            // Set before the write, so after a failure the buffer counts as full and the next call
            // with bytes tries the same write again, with take 0.
            context->bufferFill = size;
            int32_t rc = context->write(context->user, context->buffer, size, 0);
            if (rc != 0)
                return rc;
            context->bufferFill = 0;
            bytes += take;
            count -= take;
        }
        // Runs with the buffer empty, so these chunks skip the copy without overtaking earlier
        // bytes.
        while (count > size) {
            int32_t rc = context->write(context->user, bytes, size, 0);
            if (rc != 0)
                return rc;
            bytes += size;
            count -= size;
        }
    }
    if (zr_memcpy(context->buffer + context->bufferFill,
                  static_cast<size_t>(size - context->bufferFill), bytes,
                  static_cast<size_t>(count)) != ZR_OK)
        return VOLQLIB_DOES_NOT_FIT;
    context->bufferFill += count;
    if (flush)
        return GData_FlushData(context);
    return VOLQLIB_OK;
}

// Writes what the buffer holds with the final flag; kept on failure.
int32_t GData_FlushData(VOLQLib_t* context) {
    // An empty buffer makes no write, so no final flag is sent either.
    if (context->bufferSize <= 0 || context->bufferFill == 0)
        return VOLQLIB_OK;
    int32_t rc = context->write(context->user, context->buffer, context->bufferFill, 1);
    if (rc != 0)
        return rc;
    context->bufferFill = 0;
    return VOLQLIB_OK;
}

// Sends a NUL-terminated text found within `bound` bytes.
int32_t GData_SendCString(VOLQLib_t* context, const char* text, int32_t bound, uint8_t flush) {
    if (text == nullptr || bound <= 0)
        return VOLQLIB_DOES_NOT_FIT;
    size_t length = zr_strnlen(text, static_cast<size_t>(bound));
    // The NUL must lie inside the bound: with a bound of 32, a text of 31 characters passes and
    // one of 32 is refused.
    if (length >= static_cast<size_t>(bound))
        return VOLQLIB_DOES_NOT_FIT;
    return GData_SendData(context, reinterpret_cast<const uint8_t*>(text),
                          static_cast<int32_t>(length), flush);
}

} // extern "C"

namespace volq {

// Formats into the caller's fixed scratch buffer, then sends it whole.
int32_t sendFormatted(VOLQLib_t* context, char* scratch, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int rc = zr_vsprintf(scratch, size, format, args);
    va_end(args);
    // Returns before anything is sent, so a command that fails to format puts no partial text in
    // the stream.
    if (rc != 0)
        return VOLQLIB_DOES_NOT_FIT;
    // The scratch size serves as the bound for finding the NUL. Flush is 0, so in a buffered
    // context the command can wait there for more bytes.
    return GData_SendCString(context, scratch, static_cast<int32_t>(size), 0);
}

// Sends a literal command.
int32_t sendText(VOLQLib_t* context, const char* text) {
    // The length comes from strlen, so the text must be terminated and cannot contain a zero byte.
    return GData_SendData(context, reinterpret_cast<const uint8_t*>(text),
                          static_cast<int32_t>(strlen(text)), 0);
}

} // namespace volq
