// Inside the dispatch: the prefix recognition and a way to build a transport
// object over a given table (the tests use it with a table of their own).
#pragma once

#include "tavowrapper/tavowrapper.h"

#include <string>

// Which transport a URI names.
enum class TavoSignature { None, TcpIp, Usb, NotUse };

// The transport the URI's prefix names (exact, case-sensitive comparison).
TavoSignature LocalGetIOSignatureFromVbrdUri(const char* transportUri);
// The address: the URI without its prefix; empty for a non-transport URI.
std::string LocalVbrdUriToPrinterAddress(const char* transportUri);
// The table of a signature; false when the signature has none.
bool LocalAssignTAVOFunctionPointer(TavoSignature signature, TavoTable* table);
// A transport object over `table`, created with `address`; null on failure.
TavoObject* tavoCreateWithTable(const TavoTable& table, const char* address);
// Makes every later tavoCreate of a transport URI build its object over
// `table` instead of the URI's transport (null: the URI's transport again).
// For tests and fuzzers that stand in for a printer without a network; not
// thread-safe.
void tavoSetTableOverride(const TavoTable* table);
