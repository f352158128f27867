// The measurement job writer: fills the job handle, writes the header part,
// wraps the VOLQ stream in data packets as it is produced, then the trailer.
#include "c_sjob_creater.h"
#include "sjobcreate.h"
#include "zrsafe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fixed start of the attribute-280 value; the host name follows twice.
constexpr uint8_t kAttr280Lead[16] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09};
// The two host slots take bytes 32 to 47 and 48 to 63 of the value; bytes 16 to 31, between the
// lead and the slots, stay zero from the clearing of the handle.
constexpr size_t kAttr280HostOffset = 32;
constexpr size_t kHostSlot = 16;

// Text limits of the handle fields, in bytes before any conversion.
constexpr size_t kNameCut = 31;
// One less than the slot, which leaves room for the closing NUL.
constexpr size_t kHostCut = 15;
constexpr size_t kUnicodeNameBytes = 32;

// Fixed handle values of every measurement job.
constexpr uint16_t kAttr240 = 1;
constexpr uint16_t kContainerType = 3;
constexpr uint16_t kJobAttr2007 = 1;
constexpr uint16_t kDoc2158 = 201;
constexpr uint16_t kDoc2355 = 1;
constexpr uint16_t kDoc2409 = 3;
constexpr int32_t kDoc2410 = 0xFFFF;
constexpr int16_t kEndMode = 2;
constexpr int16_t kDateModeLocal = 2;
constexpr uint16_t kMediumWord = 19;
constexpr uint16_t kMediumLastByte = 3;
constexpr uint16_t kJobLog = 2;
// The date the printer is given, whatever the clock says.
constexpr uint16_t kYear = 2001, kMonth = 7, kDay = 1, kHour = 12, kMinute = 34, kSecond = 56;

// VOLQ output buffer size: each flushed chunk becomes one or two packets.
constexpr int32_t kStreamBuffer = 65535;

// Code page of a language, 0 for none.
int32_t codePageOf(uint16_t language) {
    // A value outside the enum also gives 0, so its texts are written as plain bytes and not
    // refused.
    switch (language) {
    case SJOB_LANGUAGE_CHINESE:
        return 936;
    case SJOB_LANGUAGE_KOREAN:
        return 949;
    case SJOB_LANGUAGE_CYRILLIC:
        return 1251;
    default:
        return 0;
    }
}

// Copies at most `cut` bytes of `text` and a NUL into a zeroed field.
void copyCut(char* field, size_t fieldSize, const std::string& text, size_t cut) {
    memset(field, 0, fieldSize);
    // The field must be larger than `cut`, or there is no room for the NUL. Clearing it first
    // keeps the bytes after a short text at zero.
    zr_strncpy(field, fieldSize, text.c_str(), std::min(text.size(), cut));
}

// Writes all bytes or reports failure.
bool writeAll(FILE* file, const uint8_t* bytes, size_t count) {
    // The stream is buffered, so success here does not prove that the bytes reached the disk;
    // make_sjob_hrmp checks the flush and the close for that.
    return fwrite(bytes, 1, count, file) == count;
}

} // namespace

c_sjob_creater::~c_sjob_creater() {
    if (handle_ != nullptr)
        HRMPLib_CloseM2(handle_);
    delete handle_;
    if (write_.raw != nullptr)
        fclose(write_.raw);
    if (file_ != nullptr)
        fclose(file_);
    // The path is still set only when the job was neither renamed into place nor discarded, as
    // when an exception leaves create_sjob before discardFiles can run.
    if (!tempPath_.empty())
        unlink(tempPath_.c_str());
}

// Only the pointers `setting`, `charts` and `drying` are stored, so what they point to must stay
// valid until the call returns; the texts are copied. The handle has to be filled before
// make_sjob_hrmp builds the header from it.
long c_sjob_creater::create_sjob(const VOLQLib_PrintSetting_t* setting, int groupId, int modelId,
                                 const VOLQLib_MChart_t* charts, int chartCount,
                                 const VOLQLib_DryInfo_t* drying, const std::string& path,
                                 const std::string& title, const std::string& userName,
                                 const std::string& hostName, int colorimetryJobType, int cutMode,
                                 int resolutionQualityId, int largeMediaId, int mediaId,
                                 int printType, bool keepRawStream, unsigned int labelOffset,
                                 unsigned short language) {
    printSetting_ = setting;
    groupId_ = groupId;
    modelId_ = modelId;
    charts_ = charts;
    chartCount_ = chartCount;
    drying_ = drying;
    filePath_ = path;
    jobTitle_ = title;
    userName_ = userName;
    hostName_ = hostName;
    colorimetryJobType_ = colorimetryJobType;
    cutMode_ = cutMode;
    resolutionQualityId_ = resolutionQualityId;
    largeMediaId_ = largeMediaId;
    mediaId_ = mediaId;
    printType_ = printType;
    keepRawStream_ = keepRawStream;
    labelOffset_ = labelOffset;
    language_ = language;
    // Tested before any work because the later steps read through both pointers without a test of
    // their own.
    if (setting == nullptr || drying == nullptr)
        return VOLQLIB_BAD_ARGUMENT;
    // The block carries the count in one byte; more charts would be lost.
    if (chartCount < 0 || chartCount > 255 || (chartCount > 0 && charts == nullptr))
        return VOLQLIB_BAD_ARGUMENT;
    // No file has been opened at this stage, so a failure needs no discardFiles; the destructor
    // releases the handle.
    long rc = initialize_hrmp_attributes();
    if (rc != 0)
        return rc;
    rc = make_sjob_hrmp();
    if (rc != 0)
        discardFiles();
    return rc;
}

// Converts at most `cut` bytes of `text` to UTF-16BE. A cut that splits a
// double-byte character is moved back to the character's start.
long c_sjob_creater::convertText(int32_t codePage, const std::string& text, size_t cut,
                                 std::vector<uint8_t>* out) {
    size_t length = std::min(text.size(), cut);
    while (true) {
        std::string part = text.substr(0, length);
        int32_t size = 0;
        // The call without a buffer only asks for the size, so HRMPLIB_BUFFER_TOO_SMALL is the
        // expected answer and any other code ends the conversion.
        int32_t rc = HRMPLib_ToUnicode(codePage, part.c_str(), nullptr, &size);
        // Malformed input is retried only if the text really was cut and only close to the cut, so
        // a text that is bad elsewhere still fails. With a limit of 31 the lengths 31, 30, 29 and
        // 28 are tried at most. Twenty two-byte characters fill 40 bytes: 31 splits the 16th, and
        // 30 keeps 15 whole ones.
        if (rc == HRMPLIB_CONVERT_MALFORMED && length < text.size() && length > 0 &&
            length + 3 > std::min(text.size(), cut)) {
            --length;
            continue;
        }
        if (rc != HRMPLIB_BUFFER_TOO_SMALL)
            return rc;
        out->assign(static_cast<size_t>(size), 0);
        // There is nothing to convert, and data() of an empty vector may be null, which would look
        // like another size query.
        if (size == 0)
            return HRMPLIB_OK;
        return HRMPLib_ToUnicode(codePage, part.c_str(), out->data(), &size);
    }
}

// Job name, panel message, client name and the host slots of attribute 280.
long c_sjob_creater::fillTexts() {
    HRMPLib_HandleM2_t& h = *handle_;
    const int32_t codePage = codePageOf(language_);
    // Points into the handle, so filling the slots changes the attribute value directly.
    uint8_t* hostSlots = h.attr280Value + kAttr280HostOffset;
    // Without a code page the bytes go in unconverted, and the two charset fields keep the zero
    // they were cleared to.
    if (codePage == 0) {
        copyCut(h.jobName, sizeof h.jobName, jobTitle_, kNameCut);
        copyCut(h.panelMessage, sizeof h.panelMessage, jobTitle_, kNameCut);
        copyCut(h.clientName, sizeof h.clientName, userName_, kNameCut);
        for (int slot = 0; slot < 2; ++slot)
            copyCut(reinterpret_cast<char*>(hostSlots + slot * kHostSlot), kHostSlot, hostName_,
                    kHostCut);
        return HRMPLIB_OK;
    }
    h.textCharset = HRMPLIB_CHARSET_UCS2;
    h.panelCharset = HRMPLIB_CHARSET_UCS2;
    std::vector<uint8_t> text;
    // `text` is used again for the host and user names, so each result must be copied out before
    // the next conversion.
    long rc = convertText(codePage, jobTitle_, kNameCut, &text);
    if (rc != 0)
        return rc;
    // The first 32 bytes, the 32nd cleared: a 16th character is cut.
    size_t count = std::min(text.size(), kUnicodeNameBytes);
    memset(h.jobName, 0, sizeof h.jobName);
    memcpy(h.jobName, text.data(), count);
    h.jobName[kUnicodeNameBytes - 1] = 0;
    // Takes the finished job name, terminator included, so it must follow the lines above. It
    // reads as many bytes as the panel field holds, so jobName must be at least that large.
    memcpy(h.panelMessage, h.jobName, sizeof h.panelMessage);

    rc = convertText(codePage, hostName_, kHostCut, &text);
    if (rc != 0)
        return rc;
    // At most 15 bytes are copied, which leaves the last byte of each slot zero. A host name of
    // five ASCII letters gives 10 bytes followed by 6 zeros.
    count = std::min(text.size(), kHostSlot - 1);
    for (int slot = 0; slot < 2; ++slot) {
        memset(hostSlots + slot * kHostSlot, 0, kHostSlot);
        memcpy(hostSlots + slot * kHostSlot, text.data(), count);
    }

    rc = convertText(codePage, userName_, kNameCut, &text);
    if (rc != 0)
        return rc;
    count = std::min(text.size(), kUnicodeNameBytes);
    memset(h.clientName, 0, sizeof h.clientName);
    memcpy(h.clientName, text.data(), count);
    h.clientName[kUnicodeNameBytes - 1] = 0;
    return HRMPLIB_OK;
}

long c_sjob_creater::initialize_hrmp_attributes() {
    // The nothrow form turns a failed allocation into a return code here instead of an exception.
    handle_ = new (std::nothrow) HRMPLib_HandleM2_t;
    if (handle_ == nullptr)
        return HRMPLIB_NO_MEMORY;
    // Cleared before the library opens it, because fillTexts and the packet builders rely on
    // fields that are not assigned below being zero or set by the library.
    memset(handle_, 0, sizeof *handle_);
    long rc = HRMPLib_OpenM2(handle_);
    if (rc != 0)
        return rc;
    HRMPLib_HandleM2_t& h = *handle_;
    h.creatorId = 0;
    h.groupId = static_cast<uint16_t>(groupId_);
    h.attr240 = kAttr240;
    h.containerType = kContainerType;
    h.containerCount = 0;
    h.attr280Switch = 1;
    // Fills the first 16 bytes only; fillTexts adds the host names from byte 32 on, so neither
    // overwrites the other.
    memcpy(h.attr280Value, kAttr280Lead, sizeof kAttr280Lead);
    rc = fillTexts();
    if (rc != 0)
        return rc;
    h.jobAttr2007 = kJobAttr2007;
    h.doc2158 = kDoc2158;
    // The ids are narrowed to 16 bits without a test, so callers must pass values from 0 to 65535.
    // `mediaId_` belongs here and `largeMediaId_` in `mediumType` below; swapping them would
    // compile without complaint.
    h.doc2214 = static_cast<uint16_t>(mediaId_);
    h.doc2042 = static_cast<uint16_t>(resolutionQualityId_);
    h.doc2343 = static_cast<uint16_t>(printType_);
    h.doc2217 = static_cast<uint16_t>(cutMode_);
    h.doc2355 = kDoc2355;
    h.doc2409 = kDoc2409;
    h.doc2410 = kDoc2410;
    h.endMode = kEndMode;
    h.dateMode = kDateModeLocal;
    h.year = kYear;
    h.month = kMonth;
    h.day = kDay;
    h.hour = kHour;
    h.minute = kMinute;
    h.second = kSecond;
    h.mediumType = static_cast<uint16_t>(largeMediaId_);
    h.mediumWord = kMediumWord;
    // The same paper size goes into the VOLQ print setting in make_sjob_volq; a change to one
    // place must be made in the other, or the header and the stream disagree.
    h.mediumValueA = static_cast<uint32_t>(printSetting_->paperWidth);
    h.mediumValueB = static_cast<uint32_t>(printSetting_->paperLength);
    h.mediumLastByte = kMediumLastByte;
    h.jobLog = kJobLog;
    h.colorimetryJobType = static_cast<uint16_t>(colorimetryJobType_);
    return HRMPLIB_OK;
}

// A temporary file beside the job file, renamed over it once whole.
bool c_sjob_creater::openTempFile() {
    // Being in the same folder keeps the later rename within one file system, where it replaces
    // the target in a single step. mkstemp writes the chosen name over the X characters, so
    // `pattern` then holds the real path.
    std::string pattern = filePath_ + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0)
        return false;
    // Readable like any file the wizard writes, not only by its owner.
    fchmod(fd, 0644);
    file_ = fdopen(fd, "w+b");
    // A failed fdopen leaves the descriptor open, and `tempPath_` is not set yet, so neither
    // discardFiles nor the destructor would clean up; it is done here.
    if (file_ == nullptr) {
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    tempPath_ = pattern;
    return true;
}

// Removes what a failed job wrote: the temporary file and the raw copy.
void c_sjob_creater::discardFiles() {
    // Each pointer is cleared after its close so that the destructor does not close the stream
    // again.
    if (write_.raw != nullptr) {
        fclose(write_.raw);
        write_.raw = nullptr;
    }
    // `rawTried` shows that this job got as far as opening the raw copy. A job that failed earlier
    // leaves a .volq file of a previous run alone.
    if (!write_.rawPath.empty() && write_.rawTried)
        unlink(write_.rawPath.c_str());
    if (file_ != nullptr) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

long c_sjob_creater::make_sjob_hrmp() {
    uint32_t size = 0;
    // Both the header and the trailer are built in two calls, the first without a buffer to learn
    // the size and the second to fill it.
    long rc = HRMPLib_CreateHeaderM2(handle_, nullptr, &size);
    if (rc != HRMPLIB_BUFFER_TOO_SMALL)
        return rc;
    headerBuffer_.assign(size, 0);
    rc = HRMPLib_CreateHeaderM2(handle_, headerBuffer_.data(), &size);
    if (rc != 0)
        return rc;
    // Opened only once the header has been built, so a handle the library rejects leaves nothing
    // on disk.
    if (!openTempFile())
        return -1;
    if (!writeAll(file_, headerBuffer_.data(), size))
        return -1;
    headerBuffer_.clear();
    headerBuffer_.shrink_to_fit();

    // The data packets are appended to the same stream, so this must stay between the header and
    // the trailer.
    rc = make_sjob_volq();
    if (rc != 0)
        return rc;

    size = 0;
    if (HRMPLib_CreateTrailerM2(handle_, nullptr, &size) != HRMPLIB_BUFFER_TOO_SMALL)
        return -1;
    trailerBuffer_.assign(size, 0);
    if (HRMPLib_CreateTrailerM2(handle_, trailerBuffer_.data(), &size) != 0)
        return HRMPLIB_NO_MEMORY;
    if (!writeAll(file_, trailerBuffer_.data(), size))
        return HRMPLIB_NO_MEMORY;
    trailerBuffer_.clear();
    HRMPLib_CloseM2(handle_);

    // The close is checked because it writes out what is still buffered. `raw` is also null when
    // the copy could not be opened, and the job then goes on without it.
    if (write_.raw != nullptr) {
        bool rawOk = fclose(write_.raw) == 0;
        write_.raw = nullptr;
        if (!rawOk)
            return -1;
    }
    // The data is forced to disk before the rename, so the final name does not come to stand for a
    // file whose contents are not yet stored.
    bool written = fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    // fclose stands first in the expression so that it runs even after a failed flush. The pointer
    // is dropped either way, since a stream may not be used after fclose, whatever it returns.
    written = fclose(file_) == 0 && written;
    file_ = nullptr;
    if (!written || rename(tempPath_.c_str(), filePath_.c_str()) != 0)
        return -1;
    // The temporary name no longer exists after the rename; clearing it tells the destructor that
    // there is nothing to remove. If the rename fails it stays set, and discardFiles deletes the
    // file.
    tempPath_.clear();
    return 0;
}

long c_sjob_creater::make_sjob_volq() {
    // The context takes the current handle and file, so it can be filled only after both have been
    // opened.
    write_.handle = handle_;
    write_.file = file_;
    write_.rawPath = keepRawStream_ ? filePath_ + ".volq" : std::string();
    // Allocated once at the largest packet size and used again for every chunk.
    write_.packet.assign(HRMPLIB_MAX_DATA_PACKET, 0);

    VOLQLib_PrintSetting_t setting;
    // Only the fields listed here are taken from the caller; the others keep the library's initial
    // values. A further field set by the caller has no effect until it is copied here too.
    VOLQLib_InitPrintSetting(&setting);
    setting.hResolution = printSetting_->hResolution;
    setting.vResolution = printSetting_->vResolution;
    setting.paperWidth = printSetting_->paperWidth;
    setting.paperLength = printSetting_->paperLength;
    setting.topMargin = printSetting_->topMargin;
    setting.bottomMargin = printSetting_->bottomMargin;
    setting.leftMargin = printSetting_->leftMargin;
    setting.rightMargin = printSetting_->rightMargin;
    zr_strcpy(setting.paperName, sizeof setting.paperName, "CUSTOM");

    // The library gets the address of `write_`, so this object must stay in place until
    // VOLQLib_Free.
    VOLQLib_t* volq = VOLQLib_Create(kStreamBuffer, &write_, &c_sjob_creater::write_callback);
    if (volq == nullptr)
        return -1;
    VOLQLib_SJob_t record;
    VOLQLib_InitSJobData(&record);
    record.labelOffset = labelOffset_;
    record.model = static_cast<uint8_t>(modelId_);
    record.drying = *drying_;
    // The cast loses nothing, because create_sjob has refused counts above 255.
    record.chartCount = static_cast<uint8_t>(chartCount_);
    record.charts = charts_;

    // The first error skips the remaining steps and is the one returned, while the library object
    // is freed on every path.
    long rc = VOLQLib_StartVOLQData(volq);
    if (rc == 0)
        rc = VOLQLib_SendSJobData(volq, &setting, &record);
    if (rc == 0)
        rc = VOLQLib_EndVOLQData(volq);
    VOLQLib_Free(volq);
    return rc;
}

int32_t c_sjob_creater::write_callback(void* user, const uint8_t* data, int32_t length,
                                       uint8_t final) {
    auto* w = static_cast<sjob_write_context*>(user);
    // A negative length would turn into a huge count in the unsigned casts below.
    if (length < 0)
        return -1;
    if (!w->rawPath.empty()) {
        // Tried once, on the first chunk. Trying again on a later chunk could leave a raw copy
        // that lacks its beginning.
        if (!w->rawTried) {
            w->rawTried = true;
            w->raw = fopen(w->rawPath.c_str(), "wb");
        }
        // A copy that could not be opened is passed over, but one that fails while being written
        // ends the job.
        if (w->raw != nullptr && !writeAll(w->raw, data, static_cast<size_t>(length)))
            return -1;
    }
    // `final` is handed on unchanged, so the packet library learns which chunk is the last. The
    // lambda captures nothing, as it must to serve as a plain function pointer; the file reaches
    // it through the last argument.
    return HRMPLib_WriteDataM2(
        w->handle, data, static_cast<uint32_t>(length), final, w->packet.data(),
        static_cast<uint32_t>(w->packet.size()),
        [](void* file, const uint8_t* packet, uint32_t size) {
            return writeAll(static_cast<FILE*>(file), packet, size) ? 1 : 0;
        },
        w->file);
}

extern "C" long create_sjob(const VOLQLib_PrintSetting_t* setting, int groupId, int modelId,
                            const VOLQLib_MChart_t* charts, int chartCount,
                            const VOLQLib_DryInfo_t* drying, const char* path, const char* title,
                            const char* userName, const char* hostName, int colorimetryJobType,
                            int cutMode, int resolutionQualityId, int largeMediaId, int mediaId,
                            int printType, bool keepRawStream, unsigned int labelOffset,
                            unsigned short language) {
    // Tested here because building a std::string from a null pointer is undefined. The other
    // pointers are tested in the member function.
    if (path == nullptr || title == nullptr || userName == nullptr || hostName == nullptr)
        return -1;
    // No exception may pass into a C caller. The object lives inside the try block, so its
    // destructor has released the handle and files before an error code is returned.
    try {
        c_sjob_creater creater;
        return creater.create_sjob(setting, groupId, modelId, charts, chartCount, drying, path,
                                   title, userName, hostName, colorimetryJobType, cutMode,
                                   resolutionQualityId, largeMediaId, mediaId, printType,
                                   keepRawStream, labelOffset, language);
    } catch (const std::bad_alloc&) {
        return HRMPLIB_NO_MEMORY;
    } catch (...) {
        return -1;
    }
}
