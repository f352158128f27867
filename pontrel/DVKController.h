// The plug-in's only door to the device service: addresses from device URIs,
// administration sessions with retries, ticket reading and writing, job
// connections and printer lists. Every device-service result is mapped here
// into a PrinterResultCode, so no device-service code reaches the
// applications.
#pragma once

#include "linkora/DVKLibrary.h"
#include "pontrel/PontrelTypes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The context handle of an administration or job session.
typedef struct CLibContext CLibContext;

namespace pontrel {

// Size of the connection and object name buffers (1024 bytes and a NUL).
constexpr size_t kPrinterNameBufferSize = 1025;

class DVKController {
public:
    // Starts the device service; null when it does not start.
    static std::unique_ptr<DVKController> create();
    // Ends the device service when this object started it.
    ~DVKController();

    DVKController(const DVKController&) = delete;
    DVKController& operator=(const DVKController&) = delete;

    // ---- addresses
    // The text before the first ":"; empty when there is none or it is empty.
    static std::string protocolType(const char* uri);
    // Address from a device URI (volqbe, mdns, dnssd, firewire, usb, lpd);
    // null on failure. The names are buffers of kPrinterNameBufferSize bytes.
    CLibPrinterAddress* createPrinterAddressWithURI(const char* uri, PrinterInterfaceType* ifType,
                                                    char* connectName, char* objectName);
    // Address from an interface type and an object name; null for types 0, 5.
    CLibPrinterAddress* createPrinterAddressWithIOM(PrinterInterfaceType ifType,
                                                    const char* objectName);
    // Decodes a URI part (repeated percent-decoding, bracket trimming) into
    // `out` (1024 bytes: at most 1023 and a NUL).
    static void objectStringForDVK(const std::string& part, char* out);
    void disposePrinterAddress(CLibPrinterAddress* address);

    // ---- sessions
    // Up to five tries one pause apart; 0, or 8 with the context null.
    int32_t executeAdminOpen(CLibPrinterAddress* address, CLibContext** context);
    int32_t executeAdminClose(CLibContext* context);
    // Pause between session tries (one second unless a test shortens it).
    void setOpenRetryPause(std::chrono::milliseconds pause) { retryPause_ = pause; }

    // ---- tickets
    int32_t ticketCreate(Ticket** ticket);
    void disposeTicket(Ticket* ticket);
    // Requests a key of a DVK type, inside `classKey` when it is given.
    int32_t ticketSetAttribute(Ticket* ticket, const char* key, const char* classKey,
                               uint32_t type);
    // Sets a number value of a request.
    int32_t setSint32Value(Ticket* ticket, const char* key, int32_t value);
    int32_t executeAdminGetInfo(CLibContext* context, Ticket* request, Ticket* response);
    int32_t executeAdminSetInfo(CLibContext* context, Ticket* request, Ticket* response);
    int32_t executeAdminControl(CLibContext* context, Ticket* request, Ticket* response);

    // Typed values; `classKey` null reads a top-level key.
    int32_t sint32Value(Ticket* ticket, const char* key, const char* classKey, int32_t* out);
    int32_t booleanValue(Ticket* ticket, const char* key, const char* classKey, uint8_t* out);
    // A null buffer asks the size only; `size` in: buffer capacity, out: data size.
    int32_t dataValue(Ticket* ticket, const char* key, const char* classKey, uint8_t* buffer,
                      int32_t* size);
    int32_t stringValue(Ticket* ticket, const char* key, const char* classKey, char* buffer,
                        uint32_t length);

    // Arrays into a destination of `capacity` entries (or slots); elements
    // beyond it are read but not stored.
    int32_t sint32Values(Ticket* ticket, const char* key, const char* classKey, int32_t* out,
                         size_t capacity);
    int32_t booleanValues(Ticket* ticket, const char* key, const char* classKey, uint8_t* out,
                          size_t capacity);
    int32_t stringValues(Ticket* ticket, const char* key, const char* classKey, char* out,
                         uint32_t slotLength, size_t capacity);
    // counts[0] in: slot length; out: one byte count per element.
    int32_t dataValues(Ticket* ticket, const char* key, const char* classKey, uint8_t* out,
                       uint32_t* counts, size_t capacity);
    // Number of elements of an array value; *error 7 when it cannot be read.
    uint32_t arrayCountFromTicket(Ticket* ticket, const char* key, const char* classKey,
                                  int32_t* error);
    // The numbers of a number array; *error 7 when it cannot be read.
    std::vector<int32_t> arrayFromTicket(Ticket* ticket, const char* key, const char* classKey,
                                         int32_t* error);
    // The array handle; nothing when *error is already set; -50 for a null
    // ticket or key, else the device-service result.
    DVKArray* createArrayFromTicket(Ticket* ticket, const char* key, const char* classKey,
                                    int32_t* error);
    void disposeTicketArray(DVKArray* array);

    // ---- jobs
    // Job connection on the measurement port or channel; 0, or 8.
    int32_t executeJobOpen2(CLibPrinterAddress* address, CLibContext** context, int32_t port,
                            int32_t channel);
    int32_t executeJobClose(CLibContext* context, uint8_t abort);
    // One block; `size` in: bytes offered, out: bytes taken. A refused block is 7.
    int32_t executeJobSend(CLibContext* context, const void* data, uint8_t flag, uint32_t* size);

    // ---- printer lists
    // Search kinds: 2 (echo, with four address bytes), 4 (Bonjour), 5 (USB).
    DVKPrinterList* createDVKPrinterList(int32_t kind, const uint8_t address[4],
                                         const std::vector<std::string>& supportList);
    void disposePrinterList(DVKPrinterList* list);
    uint32_t printerListGetCount(DVKPrinterList* list);
    // The printer's name and address (owned by the caller); empty and no
    // address on failure or for a name that is not UTF-8.
    std::string printerNameAndAddressFromPrinterList(DVKPrinterList* list, uint32_t index,
                                                     CLibPrinterAddress** address);
    // Yes when no process has a USB printer registered.
    bool canUSBSearch();
    // 0 equal, 1 different, -1 when either is null or not UTF-8.
    static int32_t isTargetPrinter(const char* storedSerial, const char* deviceSerial);

private:
    DVKController() = default;
    std::chrono::milliseconds retryPause_{1000};
    bool started_ = false;
    friend struct DVKControllerAccess;
};

// True when `s` is well-formed UTF-8 (lead and continuation bytes only).
bool isUtf8(const std::string& s);

// Maps the result of an administration get, set or control.
int32_t mapAdminResult(int32_t dvkResult);

// Lets tests and the ticket code use the ticket functions without starting
// the device service.
struct DVKControllerAccess {
    static std::unique_ptr<DVKController> unstarted() {
        return std::unique_ptr<DVKController>(new DVKController());
    }
};

} // namespace pontrel
