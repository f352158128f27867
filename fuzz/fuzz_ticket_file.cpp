// Ticket files read back from the device service's ticket folders.

#include "DVKLibrary/dvk_ticket_files.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::pl::Ref<TktLibTicket> ticket;
    // The result code is dropped here; the later write depends on the ticket reference alone.
    dvk::ticketFromFileBytes(data, size, &ticket);

    // And through the file reader itself.
    static const std::string folder = [] {
        // Made once per process and reused by later inputs; if mkdtemp fails, /tmp itself serves.
        char tmpl[] = "/tmp/fuzz_ticket_file.XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    // The constant 1.5 gives both name helpers the same argument at each use, so the removals
    // below address the names used here.
    const std::string name = dvk::outputTicketName(1.5);
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        dvk::readTicketFile(folder, name, &ticket);
        if (ticket) {
            dvk::writeTicketFile(folder, dvk::inputTicketName(1.5), ticket.get());
        }
        dvk::removeTicketFile(folder, name);
        dvk::removeTicketFile(folder, dvk::inputTicketName(1.5));
    }
    return 0;
}
