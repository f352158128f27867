// Conversions between the interface's ticket handles and the ticket library.
#pragma once

#include "DVKTicketLibrary/TktLib.h"
#include "linkora/DVKLibrary.h"

namespace dvk {

inline TktLibTicket* toTkt(Ticket* t) {
    return reinterpret_cast<TktLibTicket*>(t);
}
inline Ticket* fromTkt(TktLibTicket* t) {
    return reinterpret_cast<Ticket*>(t);
}

} // namespace dvk
