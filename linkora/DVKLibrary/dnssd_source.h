// The Bonjour search's names for the shared service-discovery facility.
#pragma once

#include "dnssd/ds_source.h"

namespace dvk {

using orv::dnssd::DNSSDOperation;
using orv::dnssd::DNSSDSource;
using orv::dnssd::makeSystemDNSSDSource;
using orv::dnssd::ResolvedService;

} // namespace dvk
