// The printer controller plug-in, bound at start-up: its 55 exports by name
// into one process-wide table, all or nothing, and one wrapper per export,
// BDLWRAP_ followed by the export's name, with the export's own signature.
// While the table is not bound every wrapper answers a fixed not-loaded
// result instead of calling anything: status calls 5, handles, texts and
// buffers null, Boolean calls NO, the interface type and the connection
// index 0, the rest nothing.
#pragma once

#include "pontrel/Pontrel.h"

#include <string>

// Binds the plug-in bundle at `bundlePath`; true when all 55 names were found.
bool BDLWRAP_initProcAddressFromBunlde(const std::string& bundlePath);
// True when every slot of the table holds a function.
bool BDLWRAP_acceptProcAddress();
// Unbinds and unloads the plug-in; nothing when none is bound.
void BDLWRAP_disposeProcAddressFromBunlde();

// The plug-in's bundle inside the wizard bundle's plug-ins folder, seen from
// the running program; empty when the program does not run from a bundle.
std::string BDLWRAP_defaultPluginPath();

// The wrappers are constant function pointers generated from the plug-in
// header's own list and pointer types, so a slot, a name and a signature can
// never drift apart; they are called like functions.
#define BDLWRAP_DECLARE(name) extern const name##_fn BDLWRAP_##name;
PONTREL_FUNCTION_LIST(BDLWRAP_DECLARE)
#undef BDLWRAP_DECLARE
