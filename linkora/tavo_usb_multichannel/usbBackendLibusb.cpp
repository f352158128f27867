// The libusb-1.0 backend. Interfaces are named by bus number, device address,
// interface number and alternate setting, and looked up again for every
// request, so a device that went away gives kUsbErrNoDevice rather than a
// stale handle.

#include "tavo_usb_multichannel/usbBackend.h"

#include <libusb.h>

#include <atomic>
#include <mutex>

namespace usbio {
namespace {

// Packs the parts of an interface name into the backend's id.
uint64_t zMakeId(uint8_t bus, uint8_t address, uint8_t intf, uint8_t alt) {
    // The bus lands in bits 24 to 31, the address in 16 to 23, the interface in 8 to 15 and the
    // setting in the low byte: bus 1, address 5, interface 0, setting 1 gives 0x01050001.
    // zOpenDevice relies on the low 16 bits holding nothing about the device itself.
    return (uint64_t(bus) << 24) | (uint64_t(address) << 16) | (uint64_t(intf) << 8) | alt;
}

// The process's libusb context, made on first use; null when libusb cannot start.
libusb_context* zContext() {
    // The static's initializer runs once, even when threads make the first call together. A failed
    // start is stored as null and not tried again, so later calls keep failing too.
    static libusb_context* ctx = [] {
        libusb_context* c = nullptr;
        return libusb_init(&c) == 0 ? c : nullptr;
    }();
    return ctx;
}

// Opens the device whose bus and address are in `id`.
int zOpenDevice(uint64_t id, libusb_device_handle** out, libusb_device** dev) {
    libusb_context* ctx = zContext();
    if (!ctx) {
        return kUsbErrOther;
    }
    libusb_device** list = nullptr;
    ssize_t n = libusb_get_device_list(ctx, &list);
    if (n < 0) {
        return int(n);
    }
    // Stays the result when no listed device matches, which is how an unplugged printer shows up.
    int status = kUsbErrNoDevice;
    for (ssize_t i = 0; i < n; ++i) {
        // Only bus and address are compared: the mask turns 0x01050001 into 0x01050000, the same
        // value that zMakeId gives for interface 0, setting 0.
        if (zMakeId(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]), 0, 0) ==
            (id & ~uint64_t(0xffff))) {
            status = libusb_open(list[i], out);
            // The extra reference must be taken before the list is freed below. It belongs to the
            // caller, who has to drop it with libusb_unref_device.
            if (status == 0 && dev) {
                *dev = libusb_ref_device(list[i]);
            }
            break;
        }
    }
    // The 1 also drops the list's reference on each device; an opened handle keeps its own device
    // alive.
    libusb_free_device_list(list, 1);
    return status;
}

// Owns the open handle, one device reference and the claim, all handed over by
// LibusbBackend::claim once every step there has succeeded.
class LibusbClaimed final : public UsbClaimedInterface {
public:
    LibusbClaimed(libusb_device_handle* h, libusb_device* dev, const UsbInterfaceInfo& info)
        : h_(h), dev_(dev), info_(info) {}
    ~LibusbClaimed() override {
        // The claim is released first because that needs the handle still open.
        libusb_release_interface(h_, info_.interfaceNumber);
        libusb_close(h_);
        libusb_unref_device(dev_);
    }

    int endpoints(std::vector<UsbEndpointInfo>* out) override {
        out->clear();
        libusb_config_descriptor* cfg = nullptr;
        // On failure the status is passed on and the caller's list stays empty, since it was
        // cleared above.
        int r = libusb_get_active_config_descriptor(dev_, &cfg);
        if (r != 0) {
            return r;
        }
        for (int i = 0; i < cfg->bNumInterfaces; ++i) {
            const libusb_interface& intf = cfg->interface[i];
            for (int a = 0; a < intf.num_altsetting; ++a) {
                const libusb_interface_descriptor& d = intf.altsetting[a];
                // Settings of one interface can have different endpoints, so only those of the
                // claimed setting are listed.
                if (d.bInterfaceNumber != info_.interfaceNumber ||
                    d.bAlternateSetting != info_.alternateSetting) {
                    continue;
                }
                for (int e = 0; e < d.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = d.endpoint[e];
                    UsbEndpointInfo info;
                    info.address = ep.bEndpointAddress;
                    // The direction is the top bit of the address: 0x81 is an IN endpoint, 0x02 an
                    // OUT one.
                    info.in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) != 0;
                    // The transfer type sits in the low two bits; the mask drops the other
                    // attribute bits.
                    info.bulk = (ep.bmAttributes & 0x3) == LIBUSB_TRANSFER_TYPE_BULK;
                    out->push_back(info);
                }
            }
        }
        libusb_free_config_descriptor(cfg);
        return kUsbOK;
    }

    int bulkTransfer(uint8_t endpoint, uint8_t* data, size_t length, size_t* transferred,
                     unsigned timeoutMs) override {
        // Starts at 0 so that a transfer failing before any data moved reports no bytes. After a
        // time-out it can hold a partial count, which the caller needs to continue at the right
        // byte.
        int done = 0;
        int r = libusb_bulk_transfer(h_, endpoint, data, int(length), &done, timeoutMs);
        *transferred = size_t(done > 0 ? done : 0);
        return r;
    }

private:
    libusb_device_handle* h_;
    libusb_device* dev_;
    UsbInterfaceInfo info_;
};

class LibusbBackend final : public UsbBackend {
public:
    int enumerate(std::vector<UsbInterfaceInfo>* out) override {
        out->clear();
        libusb_context* ctx = zContext();
        if (!ctx) {
            return kUsbErrOther;
        }
        libusb_device** list = nullptr;
        ssize_t n = libusb_get_device_list(ctx, &list);
        if (n < 0) {
            return int(n);
        }
        for (ssize_t i = 0; i < n; ++i) {
            libusb_config_descriptor* cfg = nullptr;
            // A device that is not configured has no active configuration, so its first one is
            // read instead. If neither can be read, the device is left out and the enumeration
            // goes on.
            if (libusb_get_active_config_descriptor(list[i], &cfg) != 0 &&
                libusb_get_config_descriptor(list[i], 0, &cfg) != 0) {
                continue;
            }
            for (int k = 0; k < cfg->bNumInterfaces; ++k) {
                const libusb_interface& intf = cfg->interface[k];
                for (int a = 0; a < intf.num_altsetting; ++a) {
                    const libusb_interface_descriptor& d = intf.altsetting[a];
                    UsbInterfaceInfo info;
                    // Each alternate setting becomes an entry with its own id, so one interface
                    // can appear several times.
                    info.id =
                        zMakeId(libusb_get_bus_number(list[i]), libusb_get_device_address(list[i]),
                                d.bInterfaceNumber, d.bAlternateSetting);
                    info.interfaceClass = d.bInterfaceClass;
                    info.interfaceSubClass = d.bInterfaceSubClass;
                    info.interfaceProtocol = d.bInterfaceProtocol;
                    info.configurationValue = cfg->bConfigurationValue;
                    info.interfaceNumber = d.bInterfaceNumber;
                    info.alternateSetting = d.bAlternateSetting;
                    out->push_back(info);
                }
            }
            libusb_free_config_descriptor(cfg);
        }
        libusb_free_device_list(list, 1);
        return kUsbOK;
    }

    int controlRequest(const UsbInterfaceInfo& intf, uint8_t requestType, uint8_t request,
                       uint16_t value, uint16_t index, uint8_t* data, uint16_t* length,
                       unsigned timeoutMs) override {
        libusb_device_handle* h = nullptr;
        // The device is opened for this one request and closed again below; no interface is
        // claimed, and no device reference is asked for.
        int r = zOpenDevice(intf.id, &h, nullptr);
        if (r != 0) {
            return r;
        }
        // A negative result is an error and leaves *length untouched; otherwise it is the number
        // of bytes moved, which cannot exceed the 16-bit size passed in.
        r = libusb_control_transfer(h, requestType, request, value, index, data, *length,
                                    timeoutMs);
        libusb_close(h);
        if (r < 0) {
            return r;
        }
        *length = uint16_t(r);
        return kUsbOK;
    }

    int claim(const UsbInterfaceInfo& intf, std::unique_ptr<UsbClaimedInterface>* out) override {
        libusb_device_handle* h = nullptr;
        libusb_device* dev = nullptr;
        int r = zOpenDevice(intf.id, &h, &dev);
        if (r != 0) {
            return r;
        }
        // The kernel's printer driver holds the interface otherwise.
        libusb_set_auto_detach_kernel_driver(h, 1);
        // With auto-detach on, this call detaches the kernel driver, and releasing the interface
        // attaches it again. The option therefore has to be set before the claim.
        r = libusb_claim_interface(h, intf.interfaceNumber);
        // Another setting can be selected only once the interface is claimed; if that fails, the
        // claim is given back here.
        if (r == 0 && intf.alternateSetting != 0) {
            r = libusb_set_interface_alt_setting(h, intf.interfaceNumber, intf.alternateSetting);
            if (r != 0) {
                libusb_release_interface(h, intf.interfaceNumber);
            }
        }
        // No LibusbClaimed exists yet to clean up, so the handle and the device reference are
        // dropped by hand.
        if (r != 0) {
            libusb_close(h);
            libusb_unref_device(dev);
            return r;
        }
        out->reset(new LibusbClaimed(h, dev, intf));
        return kUsbOK;
    }
};

// Not owned: whoever sets a backend must keep it alive while it is in use. Being atomic, the
// pointer can be read without a lock.
std::atomic<UsbBackend*> g_backend{nullptr};

} // namespace

UsbBackend& libusbBackend() {
    static LibusbBackend backend;
    return backend;
}

UsbBackend& usbBackend() {
    UsbBackend* b = g_backend.load();
    return b ? *b : libusbBackend();
}

void setUsbBackend(UsbBackend* backend) {
    g_backend.store(backend);
}

} // namespace usbio
