// Ticket keys: the vendor prefix, ".pwl." and the attribute name.
#pragma once

#ifndef PONTREL_KEY_PREFIX
#define PONTREL_KEY_PREFIX "com.orvane.pwl."
#endif

// A full ticket key from an attribute name literal.
#define PWL_KEY(name) PONTREL_KEY_PREFIX name
