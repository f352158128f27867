#include "ac_bdl_loader.h"

#include "ac_plugin_table.h"

#include <type_traits>

namespace {

// The bound table, slot 1 first.
struct BdlApi {
#define BDL_FIELD(name) name##_fn name;
    PONTREL_FUNCTION_LIST(BDL_FIELD)
#undef BDL_FIELD
};

// Export names, slot by slot.
constexpr const char* kBdlNames[] = {
#define BDL_NAME(name) #name,
    PONTREL_FUNCTION_LIST(BDL_NAME)
#undef BDL_NAME
};
static_assert(std::size(kBdlNames) == kPontrelFunctionCount);

BdlApi bdlapi{};
constinit orv::app::PlugInTable bundleRef_{bdlapi, kBdlNames};

// Whether the export in `Slot` answers a PrinterResultCode (5 while not
// loaded). The interface type shares the code's integer type but answers 0.
template <auto Slot, class R>
constexpr bool kAnswersStatus = std::is_same_v<R, PrinterResultCode>;
template <>
constexpr bool kAnswersStatus<&BdlApi::get_printer_interface_type, int32_t> = false;

// Whether the wrapper in `Slot` drops a call with a null handle even while loaded.
template <auto Slot>
constexpr bool kIgnoresNullHandle = false;
template <>
constexpr bool kIgnoresNullHandle<&BdlApi::disposeObjectHandle> = true;

// The wrapper of the export in `Slot`, of pointer type F.
template <auto Slot, class F>
struct Forward;

template <auto Slot, class R, class... A>
struct Forward<Slot, R (*)(A...)> {
    // Forwards to the plug-in when bound, else answers the not-loaded result.
    static R call(A... args) {
        if constexpr (kIgnoresNullHandle<Slot>) {
            if (firstOf(args...) == nullptr) {
                return;
            }
        }
        const auto entry = bdlapi.*Slot;
        if (bundleRef_.loaded() && entry != nullptr) {
            return entry(args...);
        }
        if constexpr (kAnswersStatus<Slot, R>) {
            return kPrinterResultNotLoaded;
        } else {
            return R();
        }
    }

    // The first argument (the handle).
    template <class First, class... Rest>
    static First firstOf(First first, Rest...) {
        return first;
    }
};

} // namespace

#define BDL_WRAPPER(name) const name##_fn BDLWRAP_##name = &Forward<&BdlApi::name, name##_fn>::call;
PONTREL_FUNCTION_LIST(BDL_WRAPPER)
#undef BDL_WRAPPER

bool BDLWRAP_initProcAddressFromBunlde(const std::string& bundlePath) {
    return bundleRef_.load(bundlePath);
}

bool BDLWRAP_acceptProcAddress() {
    return bundleRef_.complete();
}

void BDLWRAP_disposeProcAddressFromBunlde() {
    bundleRef_.unload();
}

std::string BDLWRAP_defaultPluginPath() {
    return orv::app::wizardPlugInBundlePath("Pontrel");
}
