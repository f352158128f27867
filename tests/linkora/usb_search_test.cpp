/*
 * Runs the USB printer search against a scripted backend and checks the records it writes. A
 * BackendScope puts the test's own Backend in place, so the search sees just the devices added
 * there, which have an ID string, descriptor strings, both or neither. The search fills an Array
 * of Dictionary records, and field() reads them back as text. Single-key lookups are checked
 * without a backend, and the last test passes a found address on to the transport to show that
 * both sides agree on its escaping.
 */
#include "DVKLibrary/usb_search.h"
#include "tavowrapper/tavoTypes.h"
#include "tavowrapper/tavoUSBlib.h"
#include "usb_fake.h"

#include <gtest/gtest.h>

using namespace usbfake;
using namespace orv::pl;

namespace {

// The text under `key` of a record, or "<none>".
std::string field(Object* record, const char* key) {
    auto* d = as<Dictionary>(record);
    auto* s = d ? as<String>(d->get(key)) : nullptr;
    return s ? s->value() : "<none>";
}

// Gives a device the three descriptor strings.
void withStrings(Device& d) {
    d.strings[1] = stringDescriptor("DescMaker");
    d.strings[2] = stringDescriptor("DescModel");
    d.strings[3] = stringDescriptor("DescSerial");
}

} // namespace

TEST(UsbSearch, DeviceIdToRecord) {
    // A field counts only when a ";" ends it: "SERN:AB123" at the end of the ID is passed over and
    // the serial number comes from the descriptor, while "SERN:;" is a present but empty value and
    // stays empty. "%" is written as "%25", so the model "A%20B" becomes "A%2520B" and decodes
    // back to the same text.
    struct Case {
        std::optional<std::string> id;
        const char* address; // "<none>": no record
    } cases[] = {
        {"MFG:Maker;MDL:Model A;SERN:AB123;", "Maker/Model A?serial=AB123"},
        {"MFG:Maker;MDL:Model A;SERN:AB123", "Maker/Model A?serial=DescSerial"},
        {"MFG:Maker;MDL:Model A;SN:AB123;", "Maker/Model A?serial=DescSerial"},
        {"MANUFACTURER:Maker;MODEL:Model A;SERN:1;", "Maker/Model A?serial=1"},
        {std::nullopt, "DescMaker/DescModel?serial=DescSerial"},
        {"MFG:Maker;MDL:Model A;SERN:;", "Maker/Model A?serial="},
        {"MFG:50%;MDL:A%20B;SERN:1;", "50%25/A%2520B?serial=1"},
    };
    for (const auto& c : cases) {
        Backend be;
        BackendScope scope(&be);
        withStrings(be.addPrinter(c.id));
        auto records = make<Array>();
        ASSERT_EQ(dvk::SearchUSBPrinterAddressList(records.get()), 0);
        ASSERT_EQ(records->size(), 1u) << c.address;
        EXPECT_EQ(field(records->at(0), dvk::kUSBRecordAddress), c.address);
    }
    EXPECT_EQ(dvk::SearchUSBPrinterAddressList(nullptr), 1);
}

TEST(UsbSearch, SkipsWhatCannotBeNamedAndKeepsTheRest) {
    Backend be;
    BackendScope scope(&be);
    auto records = make<Array>();
    ASSERT_EQ(dvk::SearchUSBPrinterAddressList(records.get()), 0);
    EXPECT_EQ(records->size(), 0u) << "no printer attached";

    be.addPrinter("MFG:A;MDL:One;SERN:1;");
    auto& other = be.addPrinter("MFG:A;MDL:Two;SERN:2;");
    other.info.interfaceClass = 3; // an interface of another class on the bus
    be.addPrinter("MFG:A;MDL:Three;SERN:3;");
    be.devices.back().info.interfaceNumber = 1;
    auto& mute = be.addPrinter(std::nullopt); // no ID and no descriptors: the last one
    mute.descriptorFails = true;
    auto& zero = be.addPrinter("MFG:A;MDL:Four;"); // its serial index is 0
    withStrings(zero);
    // Slot 2 of stringIndex belongs to the serial number. The ID has no SERN field either, so this
    // printer has no source for one and gets no record.
    zero.stringIndex[2] = 0;
    std::swap(be.devices[3], be.devices[4]); // the unreadable device comes last
    ASSERT_EQ(dvk::SearchUSBPrinterAddressList(records.get()), 0);
    // Of the five devices only One and Three remain. The unreadable device at the end must not
    // turn the search into a failure or drop the records made before it.
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ(field(records->at(0), dvk::kUSBRecordModel), "One");
    EXPECT_EQ(field(records->at(1), dvk::kUSBRecordModel), "Three");
    EXPECT_EQ(field(records->at(0), dvk::kUSBRecordManufacturer), "A");
    EXPECT_EQ(field(records->at(0), dvk::kUSBRecordSerial), "1");
    // In a string descriptor request the high byte of the value is the descriptor type, 3, and the
    // low byte is the string index, so 0x0300 would ask for index 0.
    for (uint16_t v : be.controlValues) {
        EXPECT_NE(v, 0x0300) << "string index 0 is never asked for";
    }

    be.enumerateStatus = usbio::kUsbErrNoMem;
    EXPECT_EQ(dvk::SearchUSBPrinterAddressList(records.get()), 11);
}

TEST(UsbSearch, FieldsAndDescriptorsOnTheirOwn) {
    EXPECT_EQ(dvk::LocalGetStringForKey("MFG:Maker;MDL:A;", "MDL"), "A");
    EXPECT_EQ(dvk::LocalGetStringForKey("MFG:Maker", "MFG"), std::nullopt);
    // The key is found anywhere in the text, not just at the start of a field, so "MFG" also
    // matches inside "XMFG". Case does matter.
    EXPECT_EQ(dvk::LocalGetStringForKey("XMFG:Maker;", "MFG"), "Maker");
    EXPECT_EQ(dvk::LocalGetStringForKey("mfg:Maker;", "MFG"), std::nullopt);
}

// A printer found by discovery, with a "%" in its model, is opened by the
// transport from the address discovery wrote.
TEST(UsbSearch, FoundPrinterCanBeOpened) {
    Backend be;
    BackendScope scope(&be);
    auto peer = std::make_shared<Peer1284>();
    be.addPrinter("MANUFACTURER:Maker;MODEL:Model 5%;SERN:Z9;", peer);
    auto records = make<Array>();
    ASSERT_EQ(dvk::SearchUSBPrinterAddressList(records.get()), 0);
    ASSERT_EQ(records->size(), 1u);
    std::string address = field(records->at(0), dvk::kUSBRecordAddress);
    void* h = tavoUSBlibCreate(address.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tavoUSBlibOpen(h, kTavoModeDatagram, 0, 0, nullptr, nullptr, 50), kTavoOK);
    EXPECT_EQ(tavoUSBlibClose(h, 1), kTavoOK);
    tavoUSBlibDestroy(h);
}
