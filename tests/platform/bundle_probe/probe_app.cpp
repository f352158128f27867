// A program laid out as an application bundle for the bundle tests. It prints
// what it finds out about its own bundle as key=value lines.
#include "probekit.h"

#include "bundle/bd_bundle.h"

#include <cstdio>

int main() {
    using namespace orv::bundle;
    auto main = mainBundle();
    if (!main) {
        std::printf("main=none\n");
        return 1;
    }
    std::printf("main=%s\nidentifier=%s\nversion=%s\nshort=%s\nresources=%s\nplugins=%s\n",
                main->path().c_str(), main->identifier().c_str(), main->version().c_str(),
                main->shortVersion().c_str(), main->resourcesPath().c_str(),
                main->plugInsPath().c_str());
    std::printf("help=%s\n", main->infoString("CFBundleHelpBookName").c_str());
    std::printf("framework=%s\n", probekit_whoami());
    std::string error;
    auto plugin = PlugIn::load(main->plugInsPath() + "/Probe.bundle", &error);
    if (!plugin) {
        std::printf("plugin-error=%s\n", error.c_str());
        return 1;
    }
    auto answer = plugin->function<int (*)(int)>("probe_answer");
    auto fw = plugin->function<const char* (*)()>("probe_framework");
    std::printf("plugin-answer=%d\nplugin-framework=%s\n", answer ? answer(20) : -1,
                fw ? fw() : "missing");
    return 0;
}
