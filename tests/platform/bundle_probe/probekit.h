// A tiny framework for the bundle tests: it reports which bundle it was
// loaded from, the way the device-service library finds its own resources.
#pragma once

#define PROBE_EXPORT __attribute__((visibility("default")))

extern "C" {
// "<identifier>|<path of Settings.plist in its resources>" of the framework's
// own bundle, or "none".
PROBE_EXPORT const char* probekit_whoami(void);
}
