// The media the wizard offers: those the printer's spectrophotometer can
// measure on, as the printer's media information table marks them.
#pragma once

#include "pontrel/PontrelTypes.h"

#include <cstdint>
#include <vector>

namespace orv::wizmora {

// The media types of the table entries a measurement may run on (the third
// or fourth flag set), in table order; the media type's low 16 bits, as the
// media lists name them. Empty for no table.
std::vector<uint16_t> measurableMediaTypes(const s_mit_media_info* list, int32_t count);

} // namespace orv::wizmora
