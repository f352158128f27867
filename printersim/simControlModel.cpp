// The simulated printer's settings, controls, measurement mode and
// calibration runs, answered from the request and reply layouts of the
// protocol's method and operation tables.

#include "simControlModel.h"

#include "simModel.h"

#include <algorithm>

namespace printersim {

namespace {

constexpr uint32_t kObjectDevice = 101;
constexpr uint32_t kObjectPrinter = 601;
constexpr uint32_t kObjectPreInfo = 72001;
constexpr uint16_t kOpSet2 = 105;

constexpr uint16_t kMethodTestPrint = 103;
constexpr uint16_t kMethodHeadCleaning = 104;
constexpr uint16_t kMethodPreInfo = 16394;
constexpr uint16_t kMethodMediaListNumber = 16400;
constexpr uint16_t kMethodCalibrationList = 16403;
constexpr uint16_t kMethodSuspendedJob = 16414;
constexpr uint16_t kMethodChangeMode = 16418;
constexpr uint16_t kMethodTestPrint2 = 16419;
constexpr uint16_t kMethodFixCustomMedia = 16420;
constexpr uint16_t kMethodCustomMedia = 16421;
constexpr uint16_t kMethodAppointMediaTypeEx = 16422;
constexpr uint16_t kMethodSetMediaType = 16423;
constexpr uint16_t kMethodCalibrationAdjust = 16438;
constexpr uint16_t kMethodCalibrationInfo2 = 16439;
constexpr uint16_t kMethodThreshold = 16440;
constexpr uint16_t kMethodSchedule = 16441;

constexpr uint8_t kOperationRead = 0;
constexpr uint8_t kOperationSet = 1;
constexpr uint8_t kOperationGet = 2;
constexpr uint8_t kModeOn = 1;
constexpr uint8_t kModeOff = 2;
constexpr uint8_t kLinkNetwork = 1;
constexpr uint8_t kTestPrint2 = 142;
constexpr uint8_t kRunStart = 255;
constexpr uint8_t kRunCancel = 1;
constexpr uint8_t kRunPoll = 0;
constexpr uint32_t kServiceUserId = 0xFFFF0001;
constexpr size_t kPreInfoBytes = 55;
constexpr size_t kCalibrationInfo2Input = 84;
constexpr size_t kCalibrationInfo2Reply = 83;
constexpr size_t kPanelNameBytes = 40;

// The string attributes of the device object that Set2 may write.
constexpr uint16_t kSettableDeviceStrings[] = {1017, 1018, 1019, 1035, 1039};

// A reply of status 1 with these method result bytes: u32 object and u16
// method come first, as in every ExecuteMethod reply.
std::vector<WirePacket> methodReply(const MethodCall& call, std::vector<uint8_t> result) {
    WirePacket p;
    appendU32(p.data, call.object);
    appendU16(p.data, call.method);
    p.data.insert(p.data.end(), result.begin(), result.end());
    return {p};
}

// A protocol string value: u16 charset, then a Pascal string that fills
// the value exactly.
bool isProtocolString(const std::vector<uint8_t>& v) {
    return v.size() >= 3 && size_t(v[2]) + 3 == v.size();
}

// Set2: u8 selector flag, u8 selector length, selector, u32 object, u16
// attribute, value. Writable are the device strings; the job, document and
// file-box objects belong to the job part, which answers them itself when
// it registers Set2 handling of its own.
std::vector<WirePacket> set2(PrinterModel& model, const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 2 || p.size() < size_t(2) + p[1] + 6) {
        return statusReply(kStatusBadValue);
    }
    size_t at = 2 + p[1];
    uint32_t object = readU32(p.data() + at);
    uint16_t attribute = readU16(p.data() + at + 4);
    std::vector<uint8_t> value(p.begin() + long(at + 6), p.end());
    auto& store = model.config().attributes;
    if (!store.count(object)) {
        return statusReply(kStatusNoSuchObject);
    }
    bool settable = object == kObjectDevice &&
                    std::find(std::begin(kSettableDeviceStrings), std::end(kSettableDeviceStrings),
                              attribute) != std::end(kSettableDeviceStrings);
    if (!settable) {
        return statusReply(kStatusNotSettable);
    }
    if (!isProtocolString(value)) {
        return statusReply(kStatusBadValue);
    }
    store[object][attribute] = value;
    WirePacket reply;
    appendU32(reply.data, object);
    appendU16(reply.data, attribute);
    return {reply};
}

// A method whose input must have exactly `size` bytes.
bool sized(const MethodCall& call, size_t size) {
    return call.input.size() == size;
}

// Measurement mode (16418): input [1, operation, link, 0 x 6]; reply bytes
// 3 result, 4 state, 5-6 port, 7 channel. Switching on opens the raw job
// port on the printer's address; switching off closes it.
std::vector<WirePacket> changeMode(PrinterModel& model, const MethodCall& call) {
    if (call.input.size() < 3) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    uint8_t operation = call.input[1];
    uint8_t link = call.input[2];
    uint8_t result = 1;
    if (operation == kModeOn) {
        if (link == kLinkNetwork) {
            int port = model.jobPort(true);
            if (port > 0) {
                st.modePort = uint16_t(port);
                st.measurementMode = true;
            } else {
                result = 0;
            }
        } else {
            st.measurementMode = true;
        }
    } else if (operation == kModeOff) {
        model.jobPort(false);
        st.measurementMode = false;
        st.modePort = 0;
    } else if (operation != kOperationRead) {
        return statusReply(kStatusBadValue);
    }
    bool network = link == kLinkNetwork;
    uint16_t port = st.measurementMode && network ? st.modePort : 0;
    uint8_t channel = st.measurementMode && !network ? st.usbJobChannel : 0;
    std::vector<uint8_t> out = {1, operation, link, result, uint8_t(st.measurementMode ? 1 : 0)};
    appendU16(out, port);
    appendU8(out, channel);
    return methodReply(call, out);
}

// Records the end of a calibration or colour check in the printer's
// calibration information and list.
void finishRun(ControlModelState& st) {
    uint32_t stamp = ++st.runsFinished;
    if (st.runKind == kColorCheckNormal || st.runKind == kColorCheckSafety) {
        st.info.colorCheckType = st.runKind;
        st.info.colorCheckDate = 0x07EA0C11; // 2026-12-17
        st.info.colorCheckTime = 0x0F000000 + stamp;
        st.info.colorCheckResult = 1;
        st.info.deltaEType = st.deltaEType;
    } else {
        st.info.calibrationType = st.runKind;
        st.info.calibrationDate = 0x07EA0C11;
        st.info.calibrationTime = 0x0F000000 + stamp;
        for (auto& e : st.calibrations) {
            e.calibrated = 1;
            e.dateWord = 0x07EA0C11;
            e.timeWord = 0x0F000000 + stamp;
        }
    }
}

// Test print 2 (16419), four input bytes:
//   [142, 0, 0, 0]     status of test print 2 (reply byte 2)
//   [142, kind, 0, 0]  starts test print 2 of a kind
//   [kind, 255, 0, 0]  starts a calibration or colour check
//   [kind, 1, 0, 0]    cancels it
//   [kind, 0, 0, 0]    polls it: reply byte 0 kind, 2 status, 3 progress;
//                      each poll of a running check advances its progress
std::vector<WirePacket> testPrint2(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, 4)) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    uint8_t first = call.input[0];
    uint8_t second = call.input[1];
    if (first == kTestPrint2 && second != kRunStart && second != kRunCancel) {
        if (second != 0) {
            st.testPrint2Status = 1;
            st.records.push_back({call.method, call.callerWord1, call.input});
        }
        return methodReply(call, {kTestPrint2, second, st.testPrint2Status, 0});
    }
    if (second == kRunStart) {
        if (st.runStatus == kRunRunning) {
            return statusReply(kStatusBusy);
        }
        st.runKind = first;
        st.runStatus = kRunRunning;
        st.runProgress = 0;
    } else if (second == kRunCancel) {
        if (st.runStatus == kRunRunning && st.runKind == first) {
            st.runStatus = kRunFailed;
        }
    } else if (second == kRunPoll) {
        if (st.runStatus == kRunRunning) {
            st.runProgress = uint8_t(std::min(100, st.runProgress + st.progressStep));
            if (st.runProgress >= 100) {
                st.runStatus = kRunFinished;
                finishRun(st);
            }
        }
    } else {
        return statusReply(kStatusBadValue);
    }
    return methodReply(call, {st.runKind, second, st.runStatus, st.runProgress});
}

// Calibration adjustment (16438): input [1, operation, 0, 0, value, 0, 0];
// reply byte 4 the value, byte 5 the result (1 accepted).
std::vector<WirePacket> calibrationAdjust(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, 7)) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    uint8_t operation = call.input[1];
    if (operation == kOperationSet) {
        st.calibrationAdjust = call.input[4];
    } else if (operation != kOperationGet) {
        return statusReply(kStatusBadValue);
    }
    return methodReply(call, {1, operation, 0, 0, st.calibrationAdjust, 1, 0});
}

// Colour-check threshold (16440): input [operation, type, threshold u16, 0,
// 0]; reply byte 1 type, 2-3 threshold, 4 result. A threshold of 0 is not
// accepted (result 0, the old values stay).
std::vector<WirePacket> threshold(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, 6)) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    uint8_t operation = call.input[0];
    uint8_t result = 1;
    if (operation == kOperationSet) {
        uint16_t value = readU16(call.input.data() + 2);
        if (value == 0) {
            result = 0;
        } else {
            st.deltaEType = call.input[1];
            st.threshold = value;
            st.info.deltaEType = st.deltaEType;
        }
    } else if (operation != kOperationGet) {
        return statusReply(kStatusBadValue);
    }
    std::vector<uint8_t> out = {operation, st.deltaEType};
    appendU16(out, st.threshold);
    out.push_back(result);
    out.push_back(0);
    return methodReply(call, out);
}

// Colour-check schedule (16441): input [operation, timing, date u32, time
// u32, mode, automatic calibration, 0]; the reply has the same layout with
// the printer's values. Automatic calibration other than 1 or 2 is refused.
std::vector<WirePacket> schedule(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, 13)) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    const auto& in = call.input;
    uint8_t operation = in[0];
    if (operation == kOperationSet) {
        if (in[11] != 1 && in[11] != 2) {
            return statusReply(kStatusBadValue);
        }
        st.scheduleTiming = in[1];
        st.scheduleDate = readU32(in.data() + 2);
        st.scheduleTime = readU32(in.data() + 6);
        st.scheduleMode = in[10];
        st.scheduleAutoCalibration = in[11];
    } else if (operation != kOperationGet) {
        return statusReply(kStatusBadValue);
    }
    std::vector<uint8_t> out = {operation, st.scheduleTiming};
    appendU32(out, st.scheduleDate);
    appendU32(out, st.scheduleTime);
    out.push_back(st.scheduleMode);
    out.push_back(st.scheduleAutoCalibration);
    out.push_back(0);
    return methodReply(call, out);
}

// Calibration list (16403): input [1, 0]; reply mode, count, 14-byte
// entries (list id, type, medium u16, calibrated, packed date, mode).
std::vector<WirePacket> calibrationList(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, 2)) {
        return statusReply(kStatusBadValue);
    }
    auto& st = controlState(model);
    std::vector<uint8_t> out = {st.calibrationListMode, uint8_t(st.calibrations.size())};
    for (const auto& e : st.calibrations) {
        out.push_back(e.listId);
        out.push_back(e.type);
        appendU16(out, e.mediumType);
        out.push_back(e.calibrated);
        appendU32(out, e.dateWord);
        appendU32(out, e.timeWord);
        out.push_back(e.mode);
    }
    return methodReply(call, out);
}

// Calibration information 2 (16439): an 84-byte input (mode, u32 1, medium
// type u16, language, zeros); the 83-byte reply holds the fields at the
// byte offsets of the information table.
std::vector<WirePacket> calibrationInfo2(PrinterModel& model, const MethodCall& call) {
    if (!sized(call, kCalibrationInfo2Input)) {
        return statusReply(kStatusBadValue);
    }
    const auto& i = controlState(model).info;
    uint16_t threshold = controlState(model).threshold;
    std::vector<uint8_t> r(kCalibrationInfo2Reply, 0);
    auto put16 = [&](size_t at, uint16_t v) {
        r[at] = uint8_t(v >> 8);
        r[at + 1] = uint8_t(v);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, uint16_t(v >> 16));
        put16(at + 2, uint16_t(v));
    };
    put16(1, i.commonMedia);
    r[3] = i.dotCountNotification;
    r[4] = 1; // present
    put16(8, i.lcdNameCode);
    for (size_t k = 0; k < kPanelNameBytes; ++k) {
        r[10 + k] = uint8_t(i.lcdName[k]);
    }
    r[50] = i.calibrationType;
    put32(51, i.calibrationDate);
    put32(55, i.calibrationTime);
    r[59] = i.calibrationTemperature;
    r[60] = i.calibrationHumidity;
    r[61] = i.calibrationBacking;
    r[63] = i.colorCheckType;
    put32(64, i.colorCheckDate);
    put32(68, i.colorCheckTime);
    r[72] = i.colorCheckTemperature;
    r[73] = i.colorCheckHumidity;
    r[74] = i.colorCheckBacking;
    r[75] = i.deltaEType;
    put16(76, i.deltaEValue);
    put16(78, threshold);
    r[80] = i.execGuidance;
    r[81] = i.colorCheckResult;
    r[82] = i.dotCountState;
    return methodReply(call, r);
}

// Custom medium (16421): [medium u16, 0] reads its items (reply: medium,
// count, entries of item, value, 0); [medium u16, 1, item, value] sets one.
std::vector<WirePacket> customMedia(PrinterModel& model, const MethodCall& call) {
    auto& st = controlState(model);
    const auto& in = call.input;
    if (in.size() == 5 && in[2] == kOperationSet) {
        uint16_t medium = readU16(in.data());
        st.customMedia[medium][in[3]] = in[4];
        return methodReply(call, {in[0], in[1], kOperationSet});
    }
    if (in.size() != 3) {
        return statusReply(kStatusBadValue);
    }
    const auto& items = st.customMedia[readU16(in.data())];
    std::vector<uint8_t> out = {in[0], in[1], uint8_t(items.size())};
    for (const auto& [item, value] : items) {
        out.push_back(item);
        out.push_back(value);
        out.push_back(0);
    }
    return methodReply(call, out);
}

// A method that takes a fixed-size setting and answers no data.
void onSetting(PrinterModel& model, uint32_t object, uint16_t method, size_t size,
               void (*apply)(ControlModelState&, const std::vector<uint8_t>&)) {
    model.onMethod(object, method, [size, apply](PrinterModel& m, const MethodCall& call) {
        if (!sized(call, size)) {
            return statusReply(kStatusBadValue);
        }
        apply(controlState(m), call.input);
        return methodReply(call, {});
    });
}

// Test prints (103), head cleanings (104) and suspended-job marks (16414)
// are recorded. The two service test prints (kinds 1 and 131) are taken
// only from the service user.
std::vector<WirePacket> recordControl(PrinterModel& model, const MethodCall& call) {
    auto& st = controlState(model);
    if (call.method == kMethodTestPrint) {
        if (!sized(call, 1)) {
            return statusReply(kStatusBadValue);
        }
        uint8_t kind = call.input[0];
        if ((kind == 1 || kind == 131) && call.callerWord1 != kServiceUserId) {
            return statusReply(kStatusBadValue);
        }
    } else if (call.method == kMethodHeadCleaning) {
        if (call.input.size() < 2 || call.input.size() != size_t(2) + call.input[1]) {
            return statusReply(kStatusBadValue);
        }
    } else if (!sized(call, 7)) {
        return statusReply(kStatusBadValue);
    }
    st.records.push_back({call.method, call.callerWord1, call.input});
    return methodReply(call, {});
}

} // namespace

// The default state.
ControlModelState defaultControlState() {
    ControlModelState st;
    st.calibrations = {
        {1, 1, 0x0101, 0, 0, 0, 1},
        {2, 1, 0x0102, 0, 0, 0, 1},
    };
    return st;
}

// The model's control state.
ControlModelState& controlState(PrinterModel& model) {
    return model.config().control;
}

// Installs this part's answers.
void installControlModel(PrinterModel& model) {
    model.onRequest(kOpSet2, [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
        return set2(m, r);
    });
    model.onMethod(kObjectPrinter, kMethodChangeMode, changeMode);
    model.onMethod(kObjectPrinter, kMethodTestPrint2, testPrint2);
    model.onMethod(kObjectPrinter, kMethodCalibrationAdjust, calibrationAdjust);
    model.onMethod(kObjectPrinter, kMethodThreshold, threshold);
    model.onMethod(kObjectPrinter, kMethodSchedule, schedule);
    model.onMethod(kObjectPrinter, kMethodCalibrationList, calibrationList);
    model.onMethod(kObjectPrinter, kMethodCalibrationInfo2, calibrationInfo2);
    model.onMethod(kObjectPrinter, kMethodCustomMedia, customMedia);
    model.onMethod(kObjectPrinter, kMethodTestPrint, recordControl);
    model.onMethod(kObjectPrinter, kMethodHeadCleaning, recordControl);
    model.onMethod(kObjectPrinter, kMethodSuspendedJob, recordControl);
    onSetting(
        model, kObjectPrinter, kMethodMediaListNumber, 1,
        [](ControlModelState& st, const std::vector<uint8_t>& in) { st.mediaListNumber = in[0]; });
    onSetting(model, kObjectPrinter, kMethodFixCustomMedia, 2,
              [](ControlModelState& st, const std::vector<uint8_t>& in) {
                  st.fixCustomMedia = readU16(in.data());
              });
    onSetting(model, kObjectPrinter, kMethodAppointMediaTypeEx, 2,
              [](ControlModelState& st, const std::vector<uint8_t>& in) {
                  st.appointMediaTypeEx = readU16(in.data());
              });
    onSetting(model, kObjectPrinter, kMethodSetMediaType, 5,
              [](ControlModelState& st, const std::vector<uint8_t>& in) {
                  st.mediaType = in[0];
                  st.trayAlias = in[3];
              });
    onSetting(model, kObjectPreInfo, kMethodPreInfo, kPreInfoBytes,
              [](ControlModelState& st, const std::vector<uint8_t>& in) { st.preInfo = in; });
}

} // namespace printersim
