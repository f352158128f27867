// Transport dispatch: chooses a transport table by the URI's prefix and
// forwards every call through it, refusing missing arguments before the
// transport ever sees them.

#include "tavowrapper/tavowrapperPrivate.h"

#include "tavo_tcpip/tavolib.h"
#include "tavowrapper/tavoUSBlib.h"

#include <cstring>
#include <new>

struct TavoObject {
    TavoTable* table = nullptr;
    void* handle = nullptr;
};

namespace {

// True when `text` begins with `prefix` (exact bytes).
bool hasPrefix(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

struct PrefixRow {
    const char* prefix;
    TavoSignature signature;
};

// Recognised prefixes in the order they are tried.
constexpr PrefixRow kPrefixes[] = {
    {kTavoPrefixNet, TavoSignature::TcpIp},     {kTavoPrefixNet6, TavoSignature::TcpIp},
    {kTavoPrefixMdns, TavoSignature::TcpIp},    {kTavoPrefixUsb, TavoSignature::Usb},
    {kTavoPrefixNotUse, TavoSignature::NotUse},
};

// The matching prefix row, or null.
const PrefixRow* findPrefix(const char* uri) {
    if (!uri) {
        return nullptr;
    }
    for (const auto& row : kPrefixes) {
        if (hasPrefix(uri, row.prefix)) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

// The transport the URI's prefix names (exact, case-sensitive comparison).
TavoSignature LocalGetIOSignatureFromVbrdUri(const char* transportUri) {
    const PrefixRow* row = findPrefix(transportUri);
    return row ? row->signature : TavoSignature::None;
}

// The address: the URI without its prefix; empty for a non-transport URI.
std::string LocalVbrdUriToPrinterAddress(const char* transportUri) {
    const PrefixRow* row = findPrefix(transportUri);
    return row ? std::string(transportUri + std::strlen(row->prefix)) : std::string();
}

// The table of a signature; false when the signature has none.
bool LocalAssignTAVOFunctionPointer(TavoSignature signature, TavoTable* table) {
    switch (signature) {
    case TavoSignature::TcpIp:
        *table = TavoTable{nullptr,      tavolibCreate, tavolibOpen,   tavolibRead,
                           tavolibWrite, tavolibClose,  tavolibDestroy};
        return true;
    case TavoSignature::Usb:
        *table = TavoTable{nullptr,         tavoUSBlibCreate, tavoUSBlibOpen,   tavoUSBlibRead,
                           tavoUSBlibWrite, tavoUSBlibClose,  tavoUSBlibDestroy};
        return true;
    default:
        return false;
    }
}

// A transport object over `table`, created with `address`; null on failure.
TavoObject* tavoCreateWithTable(const TavoTable& table, const char* address) {
    if (!table.create || !address) {
        return nullptr;
    }
    auto* object = new (std::nothrow) TavoObject;
    if (!object) {
        return nullptr;
    }
    object->table = new (std::nothrow) TavoTable(table);
    if (object->table) {
        object->handle = table.create(address);
    }
    if (!object->handle) {
        delete object->table;
        delete object;
        return nullptr;
    }
    return object;
}

namespace {
// Set by tests and fuzzers that stand in for a printer without a network.
const TavoTable* g_tableOverride = nullptr;
} // namespace

void tavoSetTableOverride(const TavoTable* table) {
    g_tableOverride = table;
}

// A transport object for the URI, or null.
TavoObject* tavoCreate(const char* transportUri) {
    TavoTable table;
    if (!LocalAssignTAVOFunctionPointer(LocalGetIOSignatureFromVbrdUri(transportUri), &table)) {
        return nullptr;
    }
    if (g_tableOverride) {
        table = *g_tableOverride;
    }
    std::string address = LocalVbrdUriToPrinterAddress(transportUri);
    return tavoCreateWithTable(table, address.c_str());
}

// Destroys the transport's handle and the object; null accepted.
void tavoDestroy(TavoObject* object) {
    if (!object) {
        return;
    }
    if (object->table && object->table->destroy && object->handle) {
        object->table->destroy(object->handle);
    }
    delete object->table;
    delete object;
}

// Opens one channel; -1 when the object or its transport is missing.
int32_t tavoOpen(TavoObject* object, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                 char** nameOut, int64_t timeoutCs) {
    if (!object || !object->table || !object->table->open || !object->handle) {
        return kTavoErrNoCause;
    }
    return object->table->open(object->handle, mode, port, flag, eventInfo, nameOut, timeoutCs);
}

// Reads from the open channel; -1 for a missing argument.
int32_t tavoRead(TavoObject* object, uint32_t channel, uint8_t* buffer, uint64_t* length,
                 int64_t timeoutCs) {
    if (!object || !buffer || !length || !object->table || !object->table->read ||
        !object->handle) {
        return kTavoErrNoCause;
    }
    return object->table->read(object->handle, channel, buffer, length, timeoutCs);
}

// Writes to the open channel; -1 for a missing argument.
int32_t tavoWrite(TavoObject* object, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                  int64_t timeoutCs) {
    if (!object || !buffer || !length || !object->table || !object->table->write ||
        !object->handle) {
        return kTavoErrNoCause;
    }
    return object->table->write(object->handle, channel, buffer, length, timeoutCs);
}

// Closes the open channel; -1 when something is missing.
int32_t tavoClose(TavoObject* object, uint32_t channel) {
    if (!object || !object->table || !object->table->close || !object->handle) {
        return kTavoErrNoCause;
    }
    return object->table->close(object->handle, channel);
}
