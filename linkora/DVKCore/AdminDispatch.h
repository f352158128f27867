// The three ticket dispatchers behind CoreAdminOperate: each answers one
// request ticket into the response ticket over an open protocol session
// and returns a core error code.
#pragma once

#include "DVKTicketLibrary/TktLib.h"

#include <cstdint>

struct GlueSession;

// Answers a get ticket.
int32_t AdminGetInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response);
// Answers a set ticket.
int32_t AdminSetInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response);
// Answers a control ticket.
int32_t AdminControlInfo(GlueSession* session, TktLibTicket* request, TktLibTicket* response);
