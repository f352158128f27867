// The simulated printer's settings, controls, measurement mode and
// calibration runs, answered from the request and reply layouts of the
// protocol's method and operation tables.

#include "simControlModel.h"

#include "simModel.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace printersim {

namespace {

constexpr uint32_t kObjectDevice = 101;
constexpr uint32_t kObjectPrinter = 601;
constexpr uint32_t kObjectPreInfo = 72001;
constexpr uint16_t kOpSet2 = 105;
constexpr uint16_t kOpDelete = 11;
constexpr uint16_t kOpCancelJob = 31;
constexpr uint16_t kOpPauseJob = 32;
constexpr uint16_t kOpResumeJob = 33;
constexpr uint16_t kOpPromoteJob = 34;
constexpr uint16_t kOpChangeFileBoxPassword = 71;
constexpr uint16_t kOpDeleteFiles = 95;
constexpr uint16_t kOpReplaceFiles = 97;
constexpr uint16_t kOpExecuteFile2 = 112;
constexpr uint16_t kAttrJobName = 4;
constexpr uint16_t kAttrJobDetailName = 279;
constexpr uint16_t kAttrCopies = 2007;
constexpr uint16_t kAttrBoxName = 10601;
constexpr uint8_t kJobHeld = 4; // the job state of a paused job
constexpr uint8_t kPasswordChangeFlags = 15;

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
constexpr size_t kCalibrationInfo2MediumAt = 5; // after the mode and the value 1
constexpr const char* kUnlistedMediumName = "Simulated Glossy Paper";
constexpr size_t kCalibrationInfo2Reply = 83;
constexpr size_t kPanelNameBytes = 40;
constexpr uint16_t kCustomMedium = 0x9999;

// The string attributes of the device object that Set2 may write.
constexpr uint16_t kSettableDeviceStrings[] = {1017, 1018, 1019, 1035, 1039};

// A protocol string value: u16 charset, then a Pascal string that fills
// the value exactly.
bool isProtocolString(const std::vector<uint8_t>& v) {
    return v.size() >= 3 && size_t(v[2]) + 3 == v.size();
}

// A u32 id request (CancelJob, PauseJob, ResumeJob, Delete): payload one
// u32; the reply repeats it.
std::vector<WirePacket> idReply(uint32_t id) {
    WirePacket p;
    appendU32(p.data, id);
    return {p};
}

// The job in the print queue with `id`, or null.
SimJob* queuedJob(PrinterModel& model, uint32_t id) {
    SimJob* job = findJob(jobState(model), id);
    return job && job->fileBox == 0 ? job : nullptr;
}

// The file box with `id`, or null.
SimFileBox* findBox(JobModelState& state, uint32_t id) {
    for (auto& b : state.boxes) {
        if (b.id == id) {
            return &b;
        }
    }
    return nullptr;
}

// Whether `password` opens the box (a box without password opens to any).
bool opens(const SimFileBox* box, uint32_t password) {
    return box && (box->password == 0 || box->password == password);
}

// Removes the job or file `id` from the state.
void removeJob(JobModelState& state, uint32_t id) {
    std::erase_if(state.jobs, [id](const SimJob& j) { return j.id == id; });
}

// Set2 of a job's names (attributes 4 and 279) or a file box's name
// (10601, whose selector must carry the box's password): the job part's
// state changes and is published again. False when `object` is neither.
bool setJobOrBox(PrinterModel& model, uint32_t object, uint16_t attribute,
                 const std::vector<uint8_t>& selector, const std::vector<uint8_t>& value,
                 std::vector<WirePacket>* reply) {
    auto& jobs = jobState(model);
    std::string text(value.begin() + std::min<size_t>(3, value.size()), value.end());
    uint16_t charset = value.size() >= 2 ? readU16(value.data()) : 0;
    if (SimFileBox* box = findBox(jobs, object)) {
        if (attribute != kAttrBoxName) {
            *reply = statusReply(kStatusNotSettable);
            return true;
        }
        uint32_t password = selector.size() == 4 ? readU32(selector.data()) : 0;
        if (!opens(box, password)) {
            *reply = statusReply(kStatusWrongPassword);
            return true;
        }
        if (!isProtocolString(value)) {
            *reply = statusReply(kStatusBadValue);
            return true;
        }
        box->name = text;
        box->nameCharset = charset;
    } else if (SimJob* job = findJob(jobs, object)) {
        if (attribute != kAttrJobName && attribute != kAttrJobDetailName) {
            *reply = statusReply(kStatusNotSettable);
            return true;
        }
        if (!isProtocolString(value)) {
            *reply = statusReply(kStatusBadValue);
            return true;
        }
        (attribute == kAttrJobName ? job->name : job->detailName) = text;
        (attribute == kAttrJobName ? job->nameCharset : job->detailNameCharset) = charset;
    } else {
        return false;
    }
    publishJobState(model);
    WirePacket p;
    appendU32(p.data, object);
    appendU16(p.data, attribute);
    *reply = {p};
    return true;
}

// Set2: u8 selector flag, u8 selector length, selector, u32 object, u16
// attribute, value. Writable are the device strings, a job's names and a
// file box's name.
std::vector<WirePacket> set2(PrinterModel& model, const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 2 || p.size() < size_t(2) + p[1] + 6) {
        return statusReply(kStatusBadValue);
    }
    size_t at = 2 + p[1];
    uint32_t object = readU32(p.data() + at);
    uint16_t attribute = readU16(p.data() + at + 4);
    std::vector<uint8_t> value(p.begin() + long(at + 6), p.end());
    std::vector<WirePacket> jobReply;
    std::vector<uint8_t> selector(p.begin() + 2, p.begin() + long(at));
    if (setJobOrBox(model, object, attribute, selector, value, &jobReply)) {
        return jobReply;
    }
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
    if ((operation == kModeOn || operation == kModeOff) && st.scriptedModeResult != 0) {
        // A refused switch (17: the mode is in use) changes nothing.
        result = st.scriptedModeResult;
    } else if (operation == kModeOn) {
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
    // The state byte: 1 in measurement mode, 2 not.
    uint8_t state = st.measurementMode ? 1 : 2;
    if (st.scriptedModeState != 0) {
        state = st.scriptedModeState;
    }
    std::vector<uint8_t> out = {1, operation, link, result, state};
    appendU16(out, port);
    appendU8(out, channel);
    return methodReply(call, out);
}

// The printer's clock at the end of a run, as its packed date word (year
// from bit 20, month from bit 16, day from bit 11) and time word (hour from
// bit 24, minute from bit 16). The low half of the time word carries the
// run's number, so two runs in one minute still read apart.
struct RunFinishedStamp {
    uint32_t dateWord;
    uint32_t timeWord;
};

RunFinishedStamp runFinishedStamp(uint32_t runNumber) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto year = uint32_t(local.tm_year + 1900);
    const auto month = uint32_t(local.tm_mon + 1);
    const auto day = uint32_t(local.tm_mday);
    return {(year << 20) | (month << 16) | (day << 11), (uint32_t(local.tm_hour) << 24) |
                                                            (uint32_t(local.tm_min) << 16) |
                                                            (runNumber & 0xFFFFu)};
}

// Records the end of a calibration or colour check in the printer's
// calibration information and list, at the printer's clock.
void finishRun(ControlModelState& st) {
    const RunFinishedStamp stamp = runFinishedStamp(++st.runsFinished);
    const auto recorded = st.recordedCalibrationTypes.find(st.runKind);
    const uint8_t recordedType =
        recorded != st.recordedCalibrationTypes.end() ? recorded->second : st.runKind;
    if (st.runKind == kColorCheckNormal || st.runKind == kColorCheckSafety) {
        st.info.colorCheckType = recordedType;
        st.info.colorCheckDate = stamp.dateWord;
        st.info.colorCheckTime = stamp.timeWord;
        st.info.colorCheckResult = 1;
        st.info.deltaEType = st.deltaEType;
    } else {
        st.info.calibrationType = recordedType;
        st.info.calibrationDate = stamp.dateWord;
        st.info.calibrationTime = stamp.timeWord;
        // A fresh calibration starts the medium's dot count again: nothing
        // has been printed since it, so nothing is counted against it.
        st.info.dotCountState = 0;
        for (auto& e : st.calibrations) {
            e.calibrated = 1;
            e.dateWord = stamp.dateWord;
            e.timeWord = stamp.timeWord;
        }
    }
}

// ---- Calibration run steps.

void enterRunState(PrinterModel& model, ControlModelState& st) {
    if (st.stateWhileRunning != 0) {
        st.stateBeforeRun = model.config().device.state;
        model.config().device.state = st.stateWhileRunning;
        refreshDeviceState(model.config());
    }
}

void leaveRunState(PrinterModel& model, ControlModelState& st) {
    if (st.stateWhileRunning != 0) {
        model.config().device.state = st.stateBeforeRun;
        refreshDeviceState(model.config());
    }
}

// One poll of a run: a cancelled run counts down to failed (2); a running
// one advances by its step to finished (1), or stays running at 100 %.
void advanceRun(PrinterModel& model, ControlModelState& st) {
    if (st.runStatus != kRunRunning) {
        return;
    }
    if (st.cancelPollsLeft > 0) {
        // Polls of a cancelled run still report running, the last one failed.
        if (--st.cancelPollsLeft == 0) {
            st.runStatus = kRunFailed;
            leaveRunState(model, st);
        }
        return;
    }
    st.runProgress = uint8_t(std::min(100, st.runProgress + st.progressStep));
    if (st.runProgress >= 100 && !st.holdAtFullProgress) {
        st.runStatus = kRunFinished;
        finishRun(st);
        leaveRunState(model, st);
    }
}

// Test print 2 (16419), four input bytes:
//   [142, 0, 0, 0]     status of test print 2 (reply byte 2)
//   [142, kind, 0, 0]  starts test print 2 of a kind
//   [kind, 255, 0, 0]  starts a calibration or colour check
//   [kind, 255, 0, 0]  (refused with kStatusBadValue for refusedKinds)
//   [kind, 1, 0, 0]    cancels it (still running for cancelRunningPolls polls)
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
        if (st.refusedKinds.count(first)) {
            return statusReply(kStatusBadValue);
        }
        st.runKind = first;
        st.runStatus = kRunRunning;
        st.runProgress = 0;
        st.cancelPollsLeft = 0;
        enterRunState(model, st);
    } else if (second == kRunCancel) {
        if (st.runStatus == kRunRunning && st.runKind == first && st.cancelPollsLeft == 0) {
            st.cancelPollsLeft =
                uint8_t(st.cancelRunningPolls == 0 ? 0 : st.cancelRunningPolls + 1);
            if (st.cancelPollsLeft == 0) {
                st.runStatus = kRunFailed;
                leaveRunState(model, st);
            }
        }
    } else if (second == kRunPoll) {
        advanceRun(model, st);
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
        if (st.refuseScheduleWrite || (in[11] != 1 && in[11] != 2)) {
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
// byte offsets of the information table, the panel name that of the medium
// asked for.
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
    const uint16_t medium = readU16(call.input.data() + kCalibrationInfo2MediumAt);
    // A medium the table does not list still has a name: the clients take
    // an answer without one for a failed read.
    std::string name = i.lcdName[0] != '\0' ? std::string(i.lcdName)
                                            : mediumPanelName(model.config().device, medium);
    if (name.empty()) {
        name = kUnlistedMediumName;
    }
    std::copy_n(name.begin(), std::min(name.size(), kPanelNameBytes), r.begin() + 10);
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
// count, entries of item, automatic flag, value); [medium u16, 1, item,
// value] sets one (no longer automatic).
std::vector<WirePacket> customMedia(PrinterModel& model, const MethodCall& call) {
    auto& st = controlState(model);
    const auto& in = call.input;
    if (in.size() == 5 && in[2] == kOperationSet) {
        uint16_t medium = readU16(in.data());
        st.customMedia[medium][in[3]] = {0, in[4]};
        return methodReply(call, {in[0], in[1], kOperationSet});
    }
    if (in.size() != 3) {
        return statusReply(kStatusBadValue);
    }
    const auto& items = st.customMedia[readU16(in.data())];
    std::vector<uint8_t> out = {in[0], in[1], uint8_t(items.size())};
    for (const auto& [item, setting] : items) {
        out.push_back(item);
        out.push_back(setting.first);
        out.push_back(setting.second);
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
    } else if (!queuedJob(model, readU32(call.input.data() + 2))) {
        return statusReply(kStatusNoSuchObject);
    }
    st.records.push_back({call.method, call.callerWord1, call.input});
    return methodReply(call, {});
}

// CancelJob (31) and Delete (11) of a job or stored file; PauseJob (32) and
// ResumeJob (33) of a queued job.
std::vector<WirePacket> jobOperation(PrinterModel& model, const WireRequest& request) {
    if (request.payload.size() != 4) {
        return statusReply(kStatusBadValue);
    }
    uint32_t id = readU32(request.payload.data());
    auto& st = controlState(model);
    auto& jobs = jobState(model);
    SimJob* job = request.opcode == kOpDelete ? findJob(jobs, id) : queuedJob(model, id);
    if (!job) {
        return statusReply(kStatusNoSuchObject);
    }
    switch (request.opcode) {
    case kOpCancelJob:
    case kOpDelete:
        st.pausedJobs.erase(id);
        removeJob(jobs, id);
        break;
    case kOpPauseJob:
        if (!st.pausedJobs.count(id)) {
            st.pausedJobs[id] = job->status;
            job->status = kJobHeld;
        }
        break;
    case kOpResumeJob: {
        auto paused = st.pausedJobs.find(id);
        if (paused == st.pausedJobs.end()) {
            return statusReply(kStatusBadValue);
        }
        job->status = paused->second;
        st.pausedJobs.erase(paused);
        break;
    }
    default:
        break;
    }
    publishJobState(model);
    return idReply(id);
}

// PromoteJob (34): u32 job, u32 word; the job moves to the front of the
// queue; the reply repeats both words.
std::vector<WirePacket> promoteJob(PrinterModel& model, const WireRequest& request) {
    if (request.payload.size() != 8) {
        return statusReply(kStatusBadValue);
    }
    uint32_t id = readU32(request.payload.data());
    auto& jobs = jobState(model).jobs;
    auto it = std::find_if(jobs.begin(), jobs.end(),
                           [id](const SimJob& j) { return j.id == id && j.fileBox == 0; });
    if (it == jobs.end()) {
        return statusReply(kStatusNoSuchObject);
    }
    std::rotate(jobs.begin(), it, it + 1);
    publishJobState(model);
    WirePacket p;
    p.data.assign(request.payload.begin(), request.payload.end());
    return {p};
}

// ExecuteFile2 (112): u32 file, u8 operation, u16 entry count, entries of
// {u32 object, u16 attribute count, {u16 id, u16 length, value}}. A stored
// file is printed: a copy of it joins the queue with the copies given by
// attribute 2007. Reply: u32 file, u32 new job, u8 operation.
std::vector<WirePacket> executeFile(PrinterModel& model, const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 7) {
        return statusReply(kStatusBadValue);
    }
    uint32_t file = readU32(p.data());
    auto& jobs = jobState(model);
    SimJob* stored = findJob(jobs, file);
    if (!stored || stored->fileBox == 0) {
        return statusReply(kStatusNoSuchObject);
    }
    SimJob copy = *stored;
    size_t entries = readU16(p.data() + 5);
    size_t at = 7;
    for (size_t e = 0; e < entries; ++e) {
        if (at + 6 > p.size()) {
            return statusReply(kStatusBadValue);
        }
        size_t attributes = readU16(p.data() + at + 4);
        at += 6;
        for (size_t a = 0; a < attributes; ++a) {
            if (at + 4 > p.size()) {
                return statusReply(kStatusBadValue);
            }
            uint16_t id = readU16(p.data() + at);
            size_t length = readU16(p.data() + at + 2);
            at += 4;
            if (at + length > p.size()) {
                return statusReply(kStatusBadValue);
            }
            if (id == kAttrCopies && length == 2) {
                copy.copies = readU16(p.data() + at);
            }
            at += length;
        }
    }
    uint32_t newId = 0;
    for (const auto& j : jobs.jobs) {
        newId = std::max(newId, j.id);
    }
    copy.id = newId + 1;
    copy.fileBox = 0;
    jobs.jobs.push_back(copy);
    publishJobState(model);
    WirePacket reply;
    appendU32(reply.data, file);
    appendU32(reply.data, copy.id);
    appendU8(reply.data, p[4]);
    return {reply};
}

// The u16 count and u32 ids at the front of a file operation's payload;
// false when the payload is shorter than they claim.
bool fileIds(const std::vector<uint8_t>& p, size_t trailer, std::vector<uint32_t>* ids) {
    if (p.size() < 2) {
        return false;
    }
    size_t count = readU16(p.data());
    if (p.size() != 2 + 4 * count + trailer) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        ids->push_back(readU32(p.data() + 2 + 4 * i));
    }
    return true;
}

// DeleteFiles (95): u16 count, ids, u32 password of their box. Files whose
// box the password does not open are refused as a whole. Reply: u16 count,
// the deleted ids.
std::vector<WirePacket> deleteFiles(PrinterModel& model, const WireRequest& request) {
    std::vector<uint32_t> ids;
    if (!fileIds(request.payload, 4, &ids)) {
        return statusReply(kStatusBadValue);
    }
    uint32_t password = readU32(request.payload.data() + 2 + 4 * ids.size());
    auto& jobs = jobState(model);
    for (uint32_t id : ids) {
        SimJob* file = findJob(jobs, id);
        if (!file || file->fileBox == 0) {
            return statusReply(kStatusNoSuchObject);
        }
        if (!opens(findBox(jobs, file->fileBox), password)) {
            return statusReply(kStatusWrongPassword);
        }
    }
    for (uint32_t id : ids) {
        removeJob(jobs, id);
    }
    publishJobState(model);
    WirePacket reply;
    appendU16(reply.data, uint16_t(ids.size()));
    for (uint32_t id : ids) {
        appendU32(reply.data, id);
    }
    return {reply};
}

// ReplaceFiles (97): u16 count, ids, then the source box's password, the
// target box and the target box's password. Reply: u32 target box, u16
// word, u16 count, the moved ids.
std::vector<WirePacket> replaceFiles(PrinterModel& model, const WireRequest& request) {
    std::vector<uint32_t> ids;
    if (!fileIds(request.payload, 12, &ids)) {
        return statusReply(kStatusBadValue);
    }
    const uint8_t* words = request.payload.data() + 2 + 4 * ids.size();
    uint32_t sourcePassword = readU32(words);
    uint32_t target = readU32(words + 4);
    uint32_t targetPassword = readU32(words + 8);
    auto& jobs = jobState(model);
    SimFileBox* box = findBox(jobs, target);
    if (!box) {
        return statusReply(kStatusNoSuchObject);
    }
    if (!opens(box, targetPassword)) {
        return statusReply(kStatusWrongPassword);
    }
    for (uint32_t id : ids) {
        SimJob* file = findJob(jobs, id);
        if (!file || file->fileBox == 0) {
            return statusReply(kStatusNoSuchObject);
        }
        if (!opens(findBox(jobs, file->fileBox), sourcePassword)) {
            return statusReply(kStatusWrongPassword);
        }
    }
    for (uint32_t id : ids) {
        findJob(jobs, id)->fileBox = target;
    }
    publishJobState(model);
    WirePacket reply;
    appendU32(reply.data, target);
    appendU16(reply.data, 0);
    appendU16(reply.data, uint16_t(ids.size()));
    for (uint32_t id : ids) {
        appendU32(reply.data, id);
    }
    return {reply};
}

// ChangeFileBoxPassword (71): u32 box, u32 old password, u32 new password,
// u32 new password again, u8 flags. Flags 15 change the password when the
// old one opens the box and the new one is given twice alike; any other
// flags are refused for a box that has a password. Reply: u32 box, u8 flags.
std::vector<WirePacket> changePassword(PrinterModel& model, const WireRequest& request) {
    const auto& p = request.payload;
    if (p.size() != 17) {
        return statusReply(kStatusBadValue);
    }
    auto& jobs = jobState(model);
    SimFileBox* box = findBox(jobs, readU32(p.data()));
    if (!box) {
        return statusReply(kStatusNoSuchObject);
    }
    uint32_t old = readU32(p.data() + 4);
    uint32_t fresh = readU32(p.data() + 8);
    uint32_t again = readU32(p.data() + 12);
    if (p[16] != kPasswordChangeFlags || !opens(box, old) || fresh != again) {
        return statusReply(kStatusWrongPassword);
    }
    box->password = fresh;
    publishJobState(model);
    WirePacket reply;
    appendU32(reply.data, box->id);
    appendU8(reply.data, p[16]);
    return {reply};
}

} // namespace

// The default state.
ControlModelState defaultControlState() {
    ControlModelState st;
    st.customMedia[kCustomMedium] = {
        {1, {0, 3}}, {2, {1, 5}}, {3, {1, 0}}, {4, {0, 1}}, {6, {0, 30}}};
    st.calibrations = {
        {1, 1, 0x0012, 0, 0, 0, 1},
        {2, 1, 0x0013, 0, 0, 0, 1},
    };
    return st;
}

// Media-information entries are 327 bytes: u32 media type (big-endian),
// flag bytes at 32-34.
bool setMediaInfoFlags(DeviceFacts& device, uint32_t mediaType, uint8_t byte32, uint8_t byte33,
                       uint8_t byte34) {
    constexpr size_t kEntryBytes = 327;
    auto list = device.lists.find(13);
    if (list == device.lists.end() || list->second.items.empty()) {
        return false;
    }
    std::vector<uint8_t>& table = list->second.items.front();
    for (size_t at = 0; at + kEntryBytes <= table.size(); at += kEntryBytes) {
        const uint32_t type = uint32_t(table[at]) << 24 | uint32_t(table[at + 1]) << 16 |
                              uint32_t(table[at + 2]) << 8 | table[at + 3];
        if (type == mediaType) {
            table[at + 32] = byte32;
            table[at + 33] = byte33;
            table[at + 34] = byte34;
            return true;
        }
    }
    return false;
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
    for (uint16_t op : {kOpCancelJob, kOpPauseJob, kOpResumeJob, kOpDelete}) {
        model.onRequest(op, [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
            return jobOperation(m, r);
        });
    }
    model.onRequest(kOpPromoteJob, [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
        return promoteJob(m, r);
    });
    model.onRequest(kOpExecuteFile2, [](PrinterModel& m, const WireRequest& r,
                                        const DataEndpoint&) { return executeFile(m, r); });
    model.onRequest(kOpDeleteFiles, [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
        return deleteFiles(m, r);
    });
    model.onRequest(kOpReplaceFiles, [](PrinterModel& m, const WireRequest& r,
                                        const DataEndpoint&) { return replaceFiles(m, r); });
    model.onRequest(kOpChangeFileBoxPassword,
                    [](PrinterModel& m, const WireRequest& r, const DataEndpoint&) {
                        return changePassword(m, r);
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
