// Device URI translation and the core error-code maps.

#include "DVKCore/AdminCommon.h"
#include "DVKCore/CoreCommon.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Port and path are dropped and the host gets a "net:" or "net6:" prefix. A link-local address
// with no zone, or an empty one, gets "%en0", while 2001:db8::5 gets none. A "+" before the zone
// becomes "%" and a leading "v1." is removed, so "[v1.fe80::1+en3]" gives "fe80::1%en3".
TEST(CoreUri, DeviceUrisBecomeTransportUris) {
    struct Row {
        const char* device;
        const char* transport; // null: no result
    } rows[] = {
        {"lpd://192.168.1.20/", "net:192.168.1.20"},
        {"socket://10.0.0.9:9100", "net:10.0.0.9"},
        {"ipp://10.0.0.5:631/ipp/print", "net:10.0.0.5"},
        {"zrip://10.0.0.7/", "net:10.0.0.7"},
        {"lpd://[fe80::1]/", "net6:fe80::1%en0"},
        {"lpd://[FE80::1%en1]/", "net6:FE80::1%en1"},
        {"lpd://[fe80::1+en2]/", "net6:fe80::1%en2"},
        {"lpd://[fe80::1%]/", "net6:fe80::1%en0"},
        {"lpd://[2001:db8::5]/", "net6:2001:db8::5"},
        {"ipp://[v1.fe80::1+en3]/", "net6:fe80::1%en3"},
        {"dnssd://net:192.168.1.20", "net:192.168.1.20"},
        {"dnssd://net6:fe80::1%en0", "net6:fe80::1%en0"},
        {"usb://MFG/MDL?serial=123", "usb://MFG/MDL?serial=123"},
        {"zrusb://MFG/MDL", "usb://MFG/MDL"},
        {"multi_usb_rvex://x", "usb://x"},
        {"scan://host/", "notuse:host/"},
        {"lpd:192.168.1.20", nullptr},
        // Beyond the table: unbracketed IPv6 is cut at its first ":", an
        // empty host stays empty, a URI-escaped zone is decoded.
        {"lpd://fe80::1/", "net:fe80"},
        {"socket://", "net:"},
        {"ipps://10.1.1.1/", "net:10.1.1.1"},
        {"lpd://[fe80::1%25en5]/", "net6:fe80::1%en5"},
        {"websrv_wq_rvex://net:10.0.0.1", "net:10.0.0.1"},
        {"sock_usb_rvex://y", "usb://y"},
    };
    for (const auto& r : rows) {
        // Starts as null for each row, so a refused URI can be shown to leave the output
        // untouched.
        char* out = nullptr;
        int32_t rc = createUriForVbrd(r.device, &out);
        if (!r.transport) {
            EXPECT_EQ(rc, -1) << r.device;
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_EQ(rc, 0) << r.device;
        EXPECT_STREQ(out, r.transport) << r.device;
        // The translated text belongs to the caller and is released with free().
        std::free(out);
    }
    char* out = nullptr;
    EXPECT_EQ(createUriForVbrd(nullptr, &out), -1);
    EXPECT_EQ(createUriForVbrd("lpd://x/", nullptr), -1);
    // Too long to be kept whole: refused instead of cut into another host.
    std::string longUri = "lpd://" + std::string(1100, 'a') + "/";
    EXPECT_EQ(createUriForVbrd(longUri.c_str(), &out), -1);
    std::string justFits = "scan://" + std::string(1023 - 7 - 7, 'b');
    ASSERT_EQ(createUriForVbrd(justFits.c_str(), &out), 0);
    EXPECT_EQ(std::string(out).size(), 1016u);
    std::free(out);
}

TEST(CoreUri, SchemeClassesAndZoneSearch) {
    struct Row {
        const char* uri;
        int32_t cls;
    } rows[] = {{"usb://", 0},
                {"lpd://", 1},
                {"socket://", 1},
                {"ipps://", 1},
                {"dnssd://", 2},
                {"mdns://", 2},
                {"zrfile://", -2},
                {"zrip://", 1},
                {"zrusb://", -2},
                {"multi_usb_rvex://", 3},
                {"sock_usb_rvex://", 4},
                {"websrv_rvex://", 5},
                {"websrv_wq_rvex://", 6},
                {"http://", -1},
                {nullptr, -1}};
    for (const auto& r : rows) {
        EXPECT_EQ(GetSchemeType(r.uri), r.cls) << (r.uri ? r.uri : "null");
    }
    // The separators sit at offsets 0, 8 and 12. The result points at the separator itself, not at
    // the zone after it, and the "%" at offset 0 is not the one returned.
    char text[] = "%fe80::1%en0+x";
    EXPECT_EQ(z_get_ipv6_interfaceId_top_pointer(text, '%'), text + 8);
    EXPECT_EQ(z_get_ipv6_interfaceId_top_pointer(text, '+'), text + 12);
    char first[] = "%abc";
    // A separator found just at the very start counts as no match, since no address precedes it.
    EXPECT_EQ(z_get_ipv6_interfaceId_top_pointer(first, '%'), nullptr);
    char empty[] = "";
    EXPECT_EQ(z_get_ipv6_interfaceId_top_pointer(empty, '%'), nullptr);
    EXPECT_EQ(z_get_ipv6_interfaceId_top_pointer(nullptr, '%'), nullptr);
}

// The maps differ mainly in what they do with a code they do not know: the ticket map gives 15,
// the glue and tavo maps give 12, and the check and control maps hand codes such as 4156 back
// unchanged. The tavo map agrees with the glue map on 4156 and 4203 but sends 15831 to 12 instead
// of 3. CheckHRMPErr turns 12 into 15834, which the glue map then takes to 10.
TEST(CoreCodes, EveryMap) {
    struct Row {
        // The maps share one signature, so a single table can drive them through a function
        // pointer; `name` tells them apart in a failure message.
        int32_t (*map)(int32_t);
        const char* name;
        int32_t in, out;
    } rows[] = {
        {ConvertTktLibErrToCoreErr, "tkt", 0, 0},
        {ConvertTktLibErrToCoreErr, "tkt", 1, 15},
        {ConvertTktLibErrToCoreErr, "tkt", 2, 2},
        {ConvertTktLibErrToCoreErr, "tkt", 3, 0},
        {ConvertTktLibErrToCoreErr, "tkt", 4, 15},
        {ConvertTktLibErrToCoreErr, "tkt", 5, 15},
        {ConvertTktLibErrToCoreErr, "tkt", -3, 15},
        {ConvertGlueErrToCoreErr, "glue", 0, 0},
        {ConvertGlueErrToCoreErr, "glue", -1, 12},
        {ConvertGlueErrToCoreErr, "glue", 4112, 7},
        {ConvertGlueErrToCoreErr, "glue", 4128, 12},
        {ConvertGlueErrToCoreErr, "glue", 4131, 9},
        {ConvertGlueErrToCoreErr, "glue", 4150, 5},
        {ConvertGlueErrToCoreErr, "glue", 4156, 8},
        {ConvertGlueErrToCoreErr, "glue", 4157, 6},
        {ConvertGlueErrToCoreErr, "glue", 4203, 13},
        {ConvertGlueErrToCoreErr, "glue", 15831, 3},
        {ConvertGlueErrToCoreErr, "glue", 15832, 4},
        {ConvertGlueErrToCoreErr, "glue", 15834, 10},
        {ConvertGlueErrToCoreErr, "glue", 15850, 11},
        {ConvertGlueErrToCoreErr, "glue", 15851, 2},
        {ConvertGlueErrToCoreErr, "glue", 5, 12},
        {LocalConvertTavoErrToCoreErr, "tavo", 4156, 8},
        {LocalConvertTavoErrToCoreErr, "tavo", 4203, 13},
        {LocalConvertTavoErrToCoreErr, "tavo", -1, 12},
        {LocalConvertTavoErrToCoreErr, "tavo", 15831, 12},
        {LocalConvertTavoErrToCoreErr, "tavo", 15851, 12},
        {CheckHRMPErr, "check", 0, 0},
        {CheckHRMPErr, "check", 1, 0},
        {CheckHRMPErr, "check", 11, 0},
        {CheckHRMPErr, "check", 12, 15834},
        {CheckHRMPErr, "check", 13, 0},
        {CheckHRMPErr, "check", 33, 0},
        {CheckHRMPErr, "check", 34, 34},
        {CheckHRMPErr, "check", 0x10012, 0},
        {CheckHRMPErr, "check", -1, -1},
        {CheckHRMPErr, "check", 4156, 4156},
        {CheckHRMPErr, "check", 15850, 15850},
        {ConvertGlueErrToControlErr, "control", 4203, 16001},
        {ConvertGlueErrToControlErr, "control", -1, 23998},
        {ConvertGlueErrToControlErr, "control", 4156, 4156},
        {ConvertGlueErrToControlErr, "control", 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.map(r.in), r.out) << r.name << " " << r.in;
    }
}

TEST(CoreCodes, TextAndArrayConversions) {
    // A Pascal string starts with its length byte and has no terminator, so the conversion must
    // add one.
    const uint8_t pascal[] = {3, 'a', 'b', 'c'};
    char* text = CreateCStringFromPascalString(pascal);
    EXPECT_STREQ(text, "abc");
    std::free(text);
    EXPECT_EQ(CreateCStringFromPascalString(nullptr), nullptr);

    uint8_t buffer[16];
    // Ten characters need 11 bytes, one for the length and ten for the text. A size of 10 is
    // therefore refused and 11 is just enough, with no room asked for a terminator.
    EXPECT_FALSE(ConvertCStringToPascalString("0123456789", buffer, 10));
    EXPECT_TRUE(ConvertCStringToPascalString("0123456789", buffer, 11));
    EXPECT_EQ(buffer[0], 10);
    std::string s256(256, 'x');
    uint8_t big[300];
    // The 300-byte buffer has room, but a length of 256 does not fit in the single length byte,
    // whose limit is 255.
    EXPECT_FALSE(ConvertCStringToPascalString(s256.c_str(), big, sizeof big));
    EXPECT_FALSE(ConvertCStringToPascalString(nullptr, big, sizeof big));

    // EF BB BF is the UTF-8 byte order mark, which the conversion drops. A string holding nothing
    // else gives an empty text, one too short to hold the mark gives null, and a length of 5
    // leaves the two characters "hi".
    const uint8_t bomOnly[] = {3, 0xEF, 0xBB, 0xBF};
    const uint8_t twoBytes[] = {2, 0xEF, 0xBB};
    const uint8_t withText[] = {5, 0xEF, 0xBB, 0xBF, 'h', 'i'};
    char* u = CreateCStringFromUTF8PascalString(bomOnly);
    EXPECT_STREQ(u, "");
    std::free(u);
    EXPECT_EQ(CreateCStringFromUTF8PascalString(twoBytes), nullptr);
    u = CreateCStringFromUTF8PascalString(withText);
    EXPECT_STREQ(u, "hi");
    std::free(u);

    const int32_t numbers[3] = {-1, 0, 7};
    // The caller owns the returned array and gives it up with release().
    TktLibArray* a = CreateNumberArray(numbers, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->size(), 3u);
    // Checks that a negative number keeps its sign on the way into the array.
    EXPECT_EQ(orv::pl::as<orv::pl::Integer>(a->at(0))->value(), -1);
    a->release();
    // A count of zero gives an empty array that still has to be released, whereas a null source
    // gives no array.
    a = CreateNumberArray(numbers, 0);
    EXPECT_EQ(a->size(), 0u);
    a->release();
    EXPECT_EQ(CreateNumberArray(nullptr, 3), nullptr);
    // Flags are stored as text rather than as numbers, which leaves room for a third state beside
    // true and false.
    const uint32_t flags[3] = {1, 0, kTktLibBoolUnknown};
    a = CreateBooleanArray(flags, 3);
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ(orv::pl::as<orv::pl::String>(a->at(0))->value(), "true");
    EXPECT_EQ(orv::pl::as<orv::pl::String>(a->at(2))->value(), "UNKNOWN");
    a->release();
}
