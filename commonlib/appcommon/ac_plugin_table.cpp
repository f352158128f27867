#include "ac_plugin_table.h"

#include "bundle/bd_bundle.h"

#include <cstring>
#include <filesystem>

namespace orv::app {

namespace {

// Function and object addresses share one size on every platform we build
// for; the slots are written as raw addresses.
static_assert(sizeof(void*) == sizeof(void (*)()));

} // namespace

PlugInTable::~PlugInTable() = default;

unsigned char* PlugInTable::slotAt(size_t i) const {
    return static_cast<unsigned char*>(table_) + i * sizeof(void*);
}

void PlugInTable::clear() {
    std::memset(table_, 0, count_ * sizeof(void*));
}

bool PlugInTable::complete() const {
    for (size_t i = 0; i < count_; ++i) {
        void* slot = nullptr;
        std::memcpy(&slot, slotAt(i), sizeof slot);
        if (!slot) {
            return false;
        }
    }
    return true;
}

bool PlugInTable::load(const std::string& bundlePath) {
    unload();
    clear();
    bundle_ = bundle::PlugIn::load(bundlePath);
    if (bundle_) {
        for (size_t i = 0; i < count_; ++i) {
            void* address = bundle_->symbol(names_[i]);
            std::memcpy(slotAt(i), &address, sizeof address);
        }
    }
    loaded_ = bundle_ && complete();
    if (!loaded_) {
        // Binding is all or nothing: a partial table is never used.
        clear();
        bundle_.reset();
    }
    return loaded_;
}

void PlugInTable::unload() {
    if (bundle_) {
        clear();
        bundle_.reset();
        loaded_ = false;
    }
}

std::string wizardPlugInBundlePath(const std::string& plugInName) {
    auto main = bundle::mainBundle();
    if (!main) {
        return {};
    }
    const std::string leaf = "/" + plugInName + ".bundle";
    const std::filesystem::path self(main->path());
    const std::string name = self.filename().string();
    if (name == "Wizmora.app") {
        return main->plugInsPath() + leaf;
    }
    const std::string wizardPlugIns = "/Wizmora/Wizmora.app/Contents/PlugIns";
    if (name == "Consolva.app") {
        return main->contentsPath() + wizardPlugIns + leaf;
    }
    // The calibration runner sits in Consolva.app/Contents/Tamsel, beside
    // the wizard.
    return self.parent_path().parent_path().string() + wizardPlugIns + leaf;
}

} // namespace orv::app
