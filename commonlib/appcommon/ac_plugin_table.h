// A plug-in's function table as the applications bind it: one slot per
// export, looked up by its exact export name in the plug-in's bundle, all or
// nothing. Shared by the printer controller and the colour data loaders.
#pragma once

#include "bundle/bd_bundle.h"

#include <cstddef>
#include <memory>
#include <string>

namespace orv::app {

class PlugInTable {
public:
    // `table` is a record of `count` function pointers whose slot i is bound
    // to the export `names[i]`; both outlive this object.
    template <class Api, size_t N>
    constexpr PlugInTable(Api& table, const char* const (&names)[N])
        : PlugInTable(static_cast<void*>(&table), names, N) {
        static_assert(sizeof(Api) == N * sizeof(void (*)()), "one name per slot");
    }
    ~PlugInTable();
    PlugInTable(const PlugInTable&) = delete;
    PlugInTable& operator=(const PlugInTable&) = delete;

    // Empties every slot, loads the bundle at `bundlePath` and binds every
    // slot; true when all names were found. Otherwise the bundle is given up
    // at once and every slot stays empty.
    bool load(const std::string& bundlePath);
    // True when every slot holds an address.
    bool complete() const;
    // Unloads the bundle and empties every slot; nothing when none is held.
    void unload();
    // True between a complete binding and the next unload.
    bool loaded() const { return loaded_; }

private:
    constexpr PlugInTable(void* table, const char* const* names, size_t count)
        : table_(table), names_(names), count_(count) {}
    // The address of slot `i`.
    unsigned char* slotAt(size_t i) const;
    void clear();

    void* table_;
    const char* const* names_;
    size_t count_;
    std::unique_ptr<bundle::PlugIn> bundle_;
    bool loaded_ = false;
};

// The bundle `plugInName`.bundle in the wizard's built-in plug-ins folder, as
// the running program reaches it: the wizard from its own bundle, the console
// from the wizard bundle it carries, the calibration runner from the wizard
// beside it in the console bundle; empty outside a bundle.
std::string wizardPlugInBundlePath(const std::string& plugInName);

} // namespace orv::app
