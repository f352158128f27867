// Ticket files: the request and response tickets of a queued operation as
// binary property lists in the group's private ticket folders.
//
// File names are always derived from the operation identifier, never read
// from the shared table, so a forged slot cannot point the worker at any
// other path; files are 0600 and opened without following links.
#pragma once

#include "DVKTicketLibrary/TktLib.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace dvk {

// The largest ticket file read back; anything larger is refused.
inline constexpr size_t kTicketFileMax = 16u << 20;

// "InputTicket_<identifier with 10 decimals>.ticket" (or "OutputTicket_...").
std::string ticketFileName(const char* prefix, double identifier);
inline std::string inputTicketName(double identifier) {
    return ticketFileName("InputTicket", identifier);
}
inline std::string outputTicketName(double identifier) {
    return ticketFileName("OutputTicket", identifier);
}

// Serialises `ticket` and writes it atomically as `folder/name` (0600);
// device-record result (5 when the file cannot be written).
int32_t writeTicketFile(const std::string& folder, const std::string& name, TktLibTicket* ticket);
// Reads `folder/name` back into a new ticket in *out; device-record result
// (5 unreadable, 7 not a ticket).
int32_t readTicketFile(const std::string& folder, const std::string& name,
                       orv::pl::Ref<TktLibTicket>* out);
// Parses the bytes of a ticket file; device-record result (7 not a ticket).
int32_t ticketFromFileBytes(const uint8_t* bytes, size_t length, orv::pl::Ref<TktLibTicket>* out);
// Removes `folder/name` (the link itself when it is one).
void removeTicketFile(const std::string& folder, const std::string& name);
// True when `folder/name` exists in any form.
bool ticketFileExists(const std::string& folder, const std::string& name);

} // namespace dvk
