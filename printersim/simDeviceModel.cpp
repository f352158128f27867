// The simulated printer's device facts: identity, firmware, units, inks,
// waste ink, trays and loaded media, the lists of object 101 (ListEx) and
// the media methods of object 601. Values are laid out as the protocol's
// attribute and method tables give them, big-endian.
//
// The facts come from DeviceFacts (set by a scenario or a test); a value a
// test or scenario put into the attribute store itself wins over them.

#include "simModel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace printersim {

namespace {

constexpr uint32_t kDevice = 101;
constexpr uint32_t kJobs = 501;
constexpr uint32_t kPrinter = 601;
constexpr uint16_t kOpListEx = 56;

// ListEx: request u16 continuation, u16 reply limit, u8 state (1 first, 3
// next, 4 abort), u32 object, u16 key type, u16 key, u16 index. The reply
// begins u16 continuation, u8 state, u32 object, u16 key type, u16 key and
// four u16 words (the list's form, 0, 0, entries in this reply).
constexpr size_t kListExRequestSize = 15;
constexpr size_t kListExReplyHeader = 19;
constexpr uint8_t kListExAbort = 4;
constexpr uint16_t kStatusMore = 4;
constexpr uint16_t kNoSuchAttribute = 33;
// A media-information entry and its panel name.
constexpr size_t kMediumEntryBytes = 327;
constexpr size_t kPanelNameAt = 55;
constexpr size_t kPanelNameLength = 20;

void appendPascal(std::vector<uint8_t>& out, const std::string& text) {
    size_t n = std::min<size_t>(text.size(), 255);
    out.push_back(uint8_t(n));
    out.insert(out.end(), text.begin(), text.begin() + long(n));
}

// u16 character set, then a Pascal string.
std::vector<uint8_t> charsetText(uint16_t charset, const std::string& text) {
    std::vector<uint8_t> v;
    appendU16(v, charset);
    appendPascal(v, text);
    return v;
}

// A support list: two bytes not read, u16 count, entries {u16, u8 flag}.
std::vector<uint8_t> supportList(const std::vector<uint16_t>& supported) {
    std::vector<uint8_t> v = {0, 0};
    appendU16(v, uint16_t(supported.size()));
    for (uint16_t n : supported) {
        appendU16(v, n);
        appendU8(v, 1);
    }
    return v;
}

// Firmware list: u16 n, entries {u8 kind, u16 a, Pascal name, u16 b, c, d}.
std::vector<uint8_t> firmwareList(const DeviceFacts& f) {
    struct Entry {
        uint8_t kind;
        std::string name;
        uint16_t b, c, d;
    };
    const Entry entries[] = {
        {5, "BOOT", 1, 0, 4},                                             // not the main one
        {4, f.firmwareName, f.firmware[0], f.firmware[1], f.firmware[2]}, // main firmware
        {7, "NET", 2, 1, 0},                                              // sets the flag
    };
    std::vector<uint8_t> v;
    appendU16(v, uint16_t(std::size(entries)));
    for (const auto& e : entries) {
        appendU8(v, e.kind);
        appendU16(v, 3);
        appendPascal(v, e.name);
        appendU16(v, e.b);
        appendU16(v, e.c);
        appendU16(v, e.d);
    }
    return v;
}

// Component list: u16 n, then entries {u8 kind, two bytes, Pascal name,
// twelve bytes}: the state byte six bytes after the name, a u32 eight bytes
// after it. The spectrophotometer (kind 11) comes first, then a hard disk
// (kind 3, state 4 = present) and memory (kind 2, its size).
std::vector<uint8_t> componentList(const DeviceFacts& f) {
    const struct {
        uint8_t kind;
        const char* name;
        uint8_t state;
        uint32_t value;
    } units[] = {
        {11, "SPECTRO", f.spectrophotometerState, 0}, {3, "HDD", 4, 0}, {2, "RAM", 0, 512}};
    std::vector<uint8_t> v;
    appendU16(v, uint16_t(std::size(units)));
    for (const auto& u : units) {
        appendU8(v, u.kind);
        appendU16(v, 0);
        appendPascal(v, u.name);
        v.insert(v.end(), 6, 0);
        appendU8(v, u.state);
        appendU8(v, 0);
        appendU32(v, u.value);
    }
    return v;
}

// Component state: u8 state, u8 reason, u8 n, n × u32 detail, u32
// primary, u8 online.
std::vector<uint8_t> componentState(const DeviceFacts& f) {
    std::vector<uint8_t> v = {f.state, f.reason, uint8_t(f.detailCodes.size())};
    for (uint32_t code : f.detailCodes) {
        appendU32(v, code);
    }
    appendU32(v, f.primaryCode.value_or(f.detailCodes.empty() ? 0 : f.detailCodes.front()));
    appendU8(v, f.online);
    return v;
}

// u8 n, then {u8 kind, u8 level, one byte} per ink.
std::vector<uint8_t> levelList(const std::vector<InkLevel>& inks) {
    std::vector<uint8_t> v = {uint8_t(inks.size())};
    for (const auto& i : inks) {
        v.insert(v.end(), {i.kind, i.level, 0});
    }
    return v;
}

// Tray information: u8 count, per tray {u8 number, u16, Pascal name, u8
// type, u8 m, m aliases, u8 orientation, u32 capacity}.
std::vector<uint8_t> trayInfo(const std::vector<SimTray>& trays) {
    std::vector<uint8_t> v = {uint8_t(trays.size())};
    for (const auto& t : trays) {
        appendU8(v, t.number);
        appendU16(v, 0);
        appendPascal(v, t.name);
        appendU8(v, t.type);
        appendU8(v, 1);
        appendU8(v, t.alias);
        appendU8(v, 1); // orientation
        appendU32(v, t.capacity);
    }
    return v;
}

// Media state: one byte, then 18-byte entries {number, -, medium type,
// colour, u16 size id, u32 width, u32 height, -, orientation, remaining, -}.
std::vector<uint8_t> mediaState(const std::vector<SimTray>& trays) {
    std::vector<uint8_t> v = {0};
    for (const auto& t : trays) {
        v.insert(v.end(), {t.number, 0, t.mediumType, 0});
        appendU16(v, t.sizeId);
        appendU32(v, t.width);
        appendU32(v, t.height);
        v.insert(v.end(), {0, 0, t.remaining, 0});
    }
    return v;
}

// Extended media state: one byte, then {number, is-extended, code type,
// u16 extended type}.
std::vector<uint8_t> mediaStateEx(const std::vector<SimTray>& trays) {
    std::vector<uint8_t> v = {0};
    for (const auto& t : trays) {
        v.insert(v.end(), {t.number, uint8_t(t.mediumTypeEx ? 1 : 0), 1});
        appendU16(v, t.mediumTypeEx);
    }
    return v;
}

// Extended medium: one byte, then {number, detect flag, u32, u16, u16, 8
// bytes}.
std::vector<uint8_t> extendedMedium(const std::vector<SimTray>& trays) {
    std::vector<uint8_t> v = {0};
    for (const auto& t : trays) {
        v.insert(v.end(), {t.number, 1});
        appendU32(v, t.mediumTypeEx);
        appendU16(v, 1);
        appendU16(v, t.sizeId);
        v.insert(v.end(), 8, 0x5A);
    }
    return v;
}

// One media-information entry of 327 bytes: u32 media type, GUID at 16,
// flags at 32-34, panel name at 55 (20 bytes), six u16 of a date at 315.
std::vector<uint8_t> mediaInfoEntry(const SimMediumEntry& m) {
    const uint32_t mediaType = m.type;
    const std::string& panelName = m.name;
    std::vector<uint8_t> e(kMediumEntryBytes, 0);
    e[0] = uint8_t(mediaType >> 24);
    e[1] = uint8_t(mediaType >> 16);
    e[2] = uint8_t(mediaType >> 8);
    e[3] = uint8_t(mediaType);
    for (size_t i = 16; i < 32; ++i) {
        e[i] = uint8_t(mediaType + i);
    }
    e[32] = m.byte32;
    e[33] = m.byte33;
    e[34] = m.byte34;
    std::copy_n(panelName.begin(), std::min(panelName.size(), kPanelNameLength),
                e.begin() + kPanelNameAt);
    const uint16_t date[6] = {2026, 12, 1, 9, 30, 0};
    for (size_t i = 0; i < 6; ++i) {
        e[315 + 2 * i] = uint8_t(date[i] >> 8);
        e[316 + 2 * i] = uint8_t(date[i]);
    }
    return e;
}

// The media-information table: one data item of the entries in order.
SimList mediaTableList(const std::vector<SimMediumEntry>& entries) {
    SimList l;
    l.word = kListWordData;
    std::vector<uint8_t> bytes;
    for (const auto& m : entries) {
        const auto e = mediaInfoEntry(m);
        bytes.insert(bytes.end(), e.begin(), e.end());
    }
    l.items.push_back(std::move(bytes));
    return l;
}

// The default lists of object 101 by list key.
std::map<uint16_t, SimList> defaultLists() {
    std::map<uint16_t, SimList> lists;
    auto strings = [](std::vector<std::string> items) {
        SimList l;
        l.word = kListWordStrings;
        for (auto& s : items) {
            l.items.emplace_back(s.begin(), s.end());
        }
        return l;
    };
    auto data = [](std::vector<uint8_t> bytes) {
        SimList l;
        l.word = kListWordData;
        l.items.push_back(std::move(bytes));
        return l;
    };
    // A status report whose first string carries a UTF-8 byte-order mark.
    lists[1] = strings({"\xEF\xBB\xBFStatus sheet", "Nozzle check", "Ready"});
    lists[5] = strings({"Job log", "Last 20 jobs"});
    lists[9] = strings({"Service sheet", "Head alignment"});
    lists[11] = strings({"User status sheet"});
    lists[6] = data({0x01, 0x02, 0x03, 0x04});
    lists[10] = data({0x10, 0x20});
    lists[12] = data({0x0A, 0x0B, 0x0C});
    lists[13] = mediaTableList({{0x0011, "Plain Paper"},
                                {0x0012, "Coated Paper"},
                                {0x0013, "Photo Glossy"},
                                {0x0014, "Photo Semi-gloss"},
                                {0x0021, "Proofing Paper"}});
    lists[14] = data({0x4D, 0x53, 0x00, 0x01});
    // The sensor serial and the white tile serial.
    lists[15] = strings({"SP-100234", "WT-5521"});
    lists[17] = strings({"Status sheet (no log)"});
    lists[18] = strings({"User status sheet (no log)"});
    lists[19] = strings({"Job log (empty)"});
    return lists;
}

// The items of a list as they go on the wire, and whether items may be
// split between replies (data lists are one run of bytes).
std::vector<std::vector<uint8_t>> wireItems(const SimList& list) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& item : list.items) {
        if (list.word == kListWordStrings) {
            std::vector<uint8_t> p;
            appendPascal(p, std::string(item.begin(), item.end()));
            out.push_back(std::move(p));
        } else {
            out.push_back(item);
        }
    }
    return out;
}

// ListEx on object 101: the list of the key, in replies within the limit;
// the continuation names the byte where the next reply starts (plus one).
std::vector<WirePacket> listEx(PrinterModel& model, const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() != kListExRequestSize) {
        return statusReply(model.config().unknownStatus);
    }
    uint16_t continuation = readU16(p.data());
    size_t limit = std::max<size_t>(readU16(p.data() + 2), kListExReplyHeader + 1);
    uint8_t state = p[4];
    uint32_t object = readU32(p.data() + 5);
    uint16_t key = readU16(p.data() + 11);
    const auto& lists = model.config().device.lists;
    auto found = lists.find(key);
    if (object != kDevice || found == lists.end()) {
        return statusReply(kNoSuchAttribute);
    }
    const SimList& list = found->second;
    std::vector<uint8_t> bytes;
    std::vector<size_t> starts; // where each whole item begins
    for (const auto& item : wireItems(list)) {
        starts.push_back(bytes.size());
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    size_t from = (state == 1 || continuation == 0) ? 0 : size_t(continuation - 1);
    from = std::min(from, bytes.size());
    size_t room = limit - kListExReplyHeader;
    size_t to = bytes.size();
    uint16_t entries = 0;
    if (state == kListExAbort) {
        to = from;
    } else if (list.word == kListWordStrings) {
        // Whole strings only, at least one.
        to = from;
        for (size_t i = 0; i < starts.size(); ++i) {
            size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
            if (starts[i] < from) {
                continue;
            }
            if (entries > 0 && end - from > room) {
                break;
            }
            to = end;
            ++entries;
        }
    } else {
        to = std::min(bytes.size(), from + room);
        entries = uint16_t(to > from ? 1 : 0);
    }
    bool more = to < bytes.size() && state != kListExAbort;
    WirePacket reply;
    reply.status = more ? kStatusMore : 1;
    appendU16(reply.data, more ? uint16_t(to + 1) : 0);
    appendU8(reply.data, state);
    appendU32(reply.data, object);
    appendU16(reply.data, readU16(p.data() + 9));
    appendU16(reply.data, key);
    appendU16(reply.data, list.word);
    appendU16(reply.data, 0);
    appendU16(reply.data, 0);
    appendU16(reply.data, entries);
    reply.data.insert(reply.data.end(), bytes.begin() + long(from), bytes.begin() + long(to));
    return {reply};
}

// Fills the attribute store from the facts, keeping values already there.
void storeAttributes(ModelConfig& c) {
    const DeviceFacts& f = c.device;
    auto put = [&c](uint32_t object, uint16_t attribute, std::vector<uint8_t> value) {
        c.attributes[object].emplace(attribute, std::move(value));
    };
    put(kDevice, 1056, charsetText(3, f.modelName));
    put(kDevice, 1071, [&] {
        std::vector<uint8_t> v;
        appendPascal(v, f.deviceNumber);
        return v;
    }());
    put(kDevice, 1017, charsetText(3, "Print Room Admin"));
    put(kDevice, 1018, charsetText(3, "+1 555 0100"));
    put(kDevice, 1019, charsetText(3, "Calibrated weekly"));
    put(kDevice, 1035, charsetText(3, f.deviceName));
    put(kDevice, 1039, charsetText(3, f.location));
    put(kDevice, 1050, firmwareList(f));
    put(kDevice, 132, {2, 0, 0, 0, 1, 0, 0, 0, 2});
    put(kDevice, 1016, componentList(f));
    put(kJobs, 2058, {2, 1, 1, 2, 0}); // one-sided yes, two-sided no
    put(kPrinter, 282, componentState(f));
    put(kPrinter, 2157, levelList(f.inks));
    put(kPrinter, 2205, levelList({{3, f.wasteInk}, {1, 0}}));
    put(kPrinter, 2132, [] {
        std::vector<uint8_t> v = {1, 0, 0};
        appendPascal(v, "Printhead");
        v.insert(v.end(), {8, 2, 0xAB, 0xCD});
        return v;
    }());
    put(kPrinter, 111, supportList({2150, 2152, 2216, 2436}));
    put(kPrinter, 2150, trayInfo(f.trays));
    put(kPrinter, 2152, mediaState(f.trays));
    put(kPrinter, 2216, mediaStateEx(f.trays));
    put(kPrinter, 2436, extendedMedium(f.trays));
}

} // namespace

void setMediaTable(DeviceFacts& device, const std::vector<SimMediumEntry>& entries) {
    device.lists[13] = mediaTableList(entries);
}

std::string mediumPanelName(const DeviceFacts& device, uint32_t mediaType) {
    const auto list = device.lists.find(13);
    if (list == device.lists.end() || list->second.items.empty()) {
        return {};
    }
    const std::vector<uint8_t>& table = list->second.items.front();
    for (size_t at = 0; at + kMediumEntryBytes <= table.size(); at += kMediumEntryBytes) {
        const uint32_t type = uint32_t(table[at]) << 24 | uint32_t(table[at + 1]) << 16 |
                              uint32_t(table[at + 2]) << 8 | table[at + 3];
        if (type == mediaType) {
            const auto* name = reinterpret_cast<const char*>(table.data() + at + kPanelNameAt);
            return std::string(name, strnlen(name, kPanelNameLength));
        }
    }
    return {};
}

// One plausible printer: two rolls, eight inks and a spectrophotometer.
DeviceFacts::DeviceFacts()
    : inks{{1, 80}, {21, 65}, {7, 55}, {8, 45}, {9, 70}, {12, 35}, {13, 25}, {2, 90}},
      trays{{201, "Roll1", 5, 201, 1, 0x0012, 0x0102, 6096, 0, 80, 0},
            {202, "Roll2", 5, 202, 1, 0x0013, 0x0103, 9144, 0, 40, 0}},
      lists(defaultLists()) {}

// ---- Calibration runs change the printer's state while it runs.
void refreshDeviceState(ModelConfig& c) {
    c.attributes[kPrinter][282] = componentState(c.device);
}

void publishDeviceState(PrinterModel& model) {
    ModelConfig& c = model.config();
    refreshDeviceState(c);
    c.attributes[kPrinter][2157] = levelList(c.device.inks);
    c.attributes[kDevice][1016] = componentList(c.device);
}

// Installs this part's answers.
void installDeviceModel(PrinterModel& model) {
    storeAttributes(model.config());
    model.onRequest(kOpListEx, [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
        return listEx(m, r);
    });
    // Ink tank capacities (16402): u8 n, {u8 kind, u16 amount}.
    model.onMethod(kPrinter, 16402, [](PrinterModel& m, const MethodCall& call) {
        std::vector<uint8_t> r = {uint8_t(m.config().device.inks.size())};
        for (const auto& ink : m.config().device.inks) {
            appendU8(r, ink.kind);
            appendU16(r, 700);
        }
        return methodReply(call, r);
    });
    // Roll paper amount (16391): input 8 zeros and a selector (0 first
    // roll, 2 second); reply u32 amount, u16, u16, status byte.
    model.onMethod(kPrinter, 16391, [](PrinterModel& m, const MethodCall& call) {
        if (call.input.size() != 9) {
            return statusReply(m.config().unknownStatus);
        }
        uint8_t selector = call.input[8];
        std::vector<uint8_t> r;
        appendU32(r, selector == 2 ? 253 : 452); // tenths of a metre
        appendU16(r, 1);
        appendU16(r, selector == 2 ? 3 : 2);
        appendU8(r, selector);
        return methodReply(call, r);
    });
    // Loaded media (16410): one byte.
    model.onMethod(kPrinter, 16410,
                   [](PrinterModel&, const MethodCall& call) { return methodReply(call, {1}); });
    // Loaded media per tray (16424): u8 n, {alias, load status, u16
    // extended medium code, one byte}.
    model.onMethod(kPrinter, 16424, [](PrinterModel& m, const MethodCall& call) {
        const auto& trays = m.config().device.trays;
        std::vector<uint8_t> r = {uint8_t(trays.size())};
        for (const auto& t : trays) {
            r.insert(r.end(), {t.alias, t.loaded});
            appendU16(r, t.mediumTypeEx);
            appendU8(r, 0);
        }
        return methodReply(call, r);
    });
    // Firmware update availability (16448): input four zeros; byte 1.
    model.onMethod(kPrinter, 16448, [](PrinterModel&, const MethodCall& call) {
        return methodReply(call, {0, 2, 0, 0});
    });
}

} // namespace printersim
