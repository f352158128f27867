// The two archives of a printer search, shared by the printer controller
// plug-in that makes and reads them and the console that asks for a search
// and reads its result: the supported-model list and the found printers.
#pragma once

#include "plist/pl_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pontrel {

// Keys of one result dictionary (spelled as the console reads them).
inline constexpr const char kResultFriendlyName[] = "friendly_name";
inline constexpr const char kResultConnectionAddress[] = "connection_address";
inline constexpr const char kResultConnectionType[] = "connection_type";
inline constexpr const char kResultModelName[] = "model_name";
inline constexpr const char kResultSerialNumber[] = "serial_number";
inline constexpr const char kResultUnitAvailable[] = "unitaveilable";

// Archives / decodes a supported-model list (an array of texts). Decoding is
// strict: nothing unless every element is a text.
bool archiveSupportList(const std::vector<std::string>& models, std::vector<uint8_t>* out);
std::optional<std::vector<std::string>> unarchiveSupportList(const uint8_t* bytes, size_t length);

// Decodes PrinterSearchResult bytes strictly: an array of dictionaries of
// texts, numbers and Booleans only; null for anything else.
orv::pl::Ref<orv::pl::Array> unarchiveSearchResult(const uint8_t* bytes, size_t length);

} // namespace pontrel
