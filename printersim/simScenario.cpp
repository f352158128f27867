// Scenario files of the simulated printer.

#include "simScenario.h"

#include "plist/pl_codec.h"

#include <algorithm>
#include <map>
#include <optional>

namespace printersim {

namespace {

namespace pl = orv::pl;

// An integer entry, or `fallback`.
int64_t integer(const pl::Dictionary& d, const char* key, int64_t fallback) {
    // A missing key and a value of another type both give a null pointer here, so both yield the
    // fallback and neither is reported. Callers usually pass the field's current value as
    // fallback, which keeps the model's default.
    const auto* v = pl::as<pl::Integer>(d.get(key));
    return v ? v->value() : fallback;
}

// A data entry, or empty.
std::vector<uint8_t> bytes(const pl::Dictionary& d, const char* key) {
    // A missing entry and an empty one look the same to the caller, since both come back as an
    // empty vector.
    const auto* v = pl::as<pl::Data>(d.get(key));
    return v ? v->vector() : std::vector<uint8_t>();
}

// The dictionaries of an array entry.
std::vector<const pl::Dictionary*> dictionaries(const pl::Dictionary& d, const char* key) {
    // The pointers refer to items inside the property list and own nothing, so they are valid only
    // while the tree read by loadScenario is alive. Items that are not dictionaries are skipped,
    // and a missing or non-array entry gives an empty list, so callers can loop without a check.
    std::vector<const pl::Dictionary*> out;
    if (const auto* a = pl::as<pl::Array>(d.get(key))) {
        for (const auto& item : a->items()) {
            if (const auto* dict = pl::as<pl::Dictionary>(item.get())) {
                out.push_back(dict);
            }
        }
    }
    return out;
}

// The integers of an array entry.
std::vector<int64_t> integers(const pl::Dictionary& d, const char* key) {
    // Items of another type are skipped and close the gap: an array of 3, a string and 7 gives {3,
    // 7}. This matters where position has a meaning, as in Firmware.
    std::vector<int64_t> out;
    if (const auto* a = pl::as<pl::Array>(d.get(key))) {
        for (const auto& item : a->items()) {
            if (const auto* n = pl::as<pl::Integer>(item.get())) {
                out.push_back(n->value());
            }
        }
    }
    return out;
}

// A string entry, or `fallback`.
std::string text(const pl::Dictionary& d, const char* key, const std::string& fallback) {
    const auto* v = pl::as<pl::String>(d.get(key));
    return v ? v->value() : fallback;
}

// What the printer does after a job it received, and its
// spectrophotometer's block header (simMeasureModel.h).
void readAfterJob(const pl::Dictionary& d, MeasureModelState* m) {
    // The clamp is done in 64 bits before the narrowing. A direct cast would turn -1 into
    // 4294967295 polls; this way it becomes 0.
    m->printingPolls = uint32_t(std::max<int64_t>(0, integer(d, "PrintingPolls", 0)));
    // From here on the fallback is the field's present value, so an absent key changes nothing.
    // The casts keep only the low bits: 256 would be stored as 0 in a byte field.
    m->printingJobState = uint8_t(integer(d, "PrintingJobState", m->printingJobState));
    m->printingState = uint8_t(integer(d, "PrintingState", m->printingState));
    m->measurementFaultCode = uint32_t(integer(d, "MeasurementFaultCode", m->measurementFaultCode));
    m->instrument = text(d, "Instrument", m->instrument);
    m->backing = uint8_t(integer(d, "Backing", m->backing));
    m->temperature = uint8_t(integer(d, "Temperature", m->temperature));
    m->humidity = uint8_t(integer(d, "Humidity", m->humidity));
}

// How calibration runs behave: refused execute types, a cancel that takes
// polls, a run held at 100 %, the state while running, the adjustment value.
void readCalibrationRuns(const pl::Dictionary& d, ControlModelState* c) {
    // These kinds are added to whatever the model already refuses; nothing is cleared first,
    // unlike the lists that replace their defaults.
    for (int64_t kind : integers(d, "RefusedKinds")) {
        c->refusedKinds.insert(uint8_t(kind));
    }
    c->cancelRunningPolls = uint8_t(integer(d, "CancelRunningPolls", c->cancelRunningPolls));
    // Assigned only when a boolean is present, so leaving the key out keeps the model's setting
    // rather than turning it off.
    if (const auto* hold = pl::as<pl::Boolean>(d.get("HoldAtFullProgress"))) {
        c->holdAtFullProgress = hold->value();
    }
    c->stateWhileRunning = uint8_t(integer(d, "StateWhileRunning", c->stateWhileRunning));
    c->calibrationAdjust = uint8_t(integer(d, "CalibrationAdjust", c->calibrationAdjust));
    if (const auto* refuse = pl::as<pl::Boolean>(d.get("RefuseScheduleWrite"))) {
        c->refuseScheduleWrite = refuse->value();
    }
    // The calibration type a finished run of an execute type leaves in the
    // calibration information, as a printer reports it (a spectrophotometer
    // calibration of the medium itself is type 1); an execute type not
    // listed leaves itself.
    for (const pl::Dictionary* recorded : dictionaries(d, "RecordedCalibrationTypes")) {
        // A missing Kind or Type counts as 0. When two entries name the same Kind, the later one
        // wins.
        c->recordedCalibrationTypes[uint8_t(integer(*recorded, "Kind", 0))] =
            uint8_t(integer(*recorded, "Type", 0));
    }
}

// Trays, replacing the default ones: {Number, Name, Type (5 roll), Alias,
// Loaded, MediumTypeEx, SizeId, Width, Height}.
void readTrays(const pl::Dictionary& d, DeviceFacts* f) {
    // The presence of the key decides, not its content: without Trays the default trays stay,
    // while an empty array leaves the printer with no trays at all.
    if (!d.get("Trays")) {
        return;
    }
    f->trays.clear();
    for (const auto* t : dictionaries(d, "Trays")) {
        SimTray tray;
        tray.number = uint8_t(integer(*t, "Number", 0));
        tray.name = text(*t, "Name", "");
        // An absent Type keeps the initial value of SimTray; the other numbers fall back to 0 and
        // the name to an empty string.
        tray.type = uint8_t(integer(*t, "Type", tray.type));
        tray.alias = uint8_t(integer(*t, "Alias", 0));
        tray.loaded = uint8_t(integer(*t, "Loaded", 0));
        tray.mediumTypeEx = uint16_t(integer(*t, "MediumTypeEx", 0));
        tray.sizeId = uint16_t(integer(*t, "SizeId", 0));
        tray.width = uint32_t(integer(*t, "Width", 0));
        tray.height = uint32_t(integer(*t, "Height", 0));
        f->trays.push_back(std::move(tray));
    }
}

// The media-information table, replacing the default one: {MediaType, Name,
// Byte32, Byte33, Byte34} in table order.
void readMediaTable(const pl::Dictionary& d, DeviceFacts* f) {
    // As with the trays, an absent key keeps the default table and an empty array replaces it with
    // an empty one.
    if (!d.get("MediaTable")) {
        return;
    }
    std::vector<SimMediumEntry> entries;
    for (const auto* m : dictionaries(d, "MediaTable")) {
        SimMediumEntry e;
        e.type = uint32_t(integer(*m, "MediaType", 0));
        e.name = text(*m, "Name", "");
        e.byte32 = uint8_t(integer(*m, "Byte32", e.byte32));
        e.byte33 = uint8_t(integer(*m, "Byte33", e.byte33));
        e.byte34 = uint8_t(integer(*m, "Byte34", e.byte34));
        entries.push_back(std::move(e));
    }
    // The whole table is handed over at once, in file order. readMediaFlags looks up types in the
    // result, so it has to run after this.
    setMediaTable(*f, entries);
}

// Flag bytes of media-information entries: {MediaType, Byte32, Byte33, Byte34}.
bool readMediaFlags(const pl::Dictionary& d, DeviceFacts* f, std::string* error) {
    for (const auto* m : dictionaries(d, "MediaFlags")) {
        const auto type = uint32_t(integer(*m, "MediaType", 0));
        // The fallbacks are the fixed values 1, 1 and 2, not the bytes the table holds now. An
        // entry that gives only Byte32 = 0 therefore passes 0, 1, 2, so a byte set to something
        // else in MediaTable must be repeated here.
        if (!setMediaInfoFlags(*f, type, uint8_t(integer(*m, "Byte32", 1)),
                               uint8_t(integer(*m, "Byte33", 1)),
                               uint8_t(integer(*m, "Byte34", 2)))) {
            *error = "MediaFlags of a media type the media table lacks";
            // Entries before the failing one have already been applied. That does no harm, because
            // loadScenario drops the whole printer configuration when this returns false.
            return false;
        }
    }
    return true;
}

// The settings and calibration run of the control part.
void readControl(const pl::Dictionary& d, ControlModelState* c) {
    c->progressStep = uint8_t(integer(d, "CalibrationProgressStep", c->progressStep));
    c->deltaEType = uint8_t(integer(d, "DeltaEType", c->deltaEType));
    c->threshold = uint16_t(integer(d, "Threshold", c->threshold));
    c->scheduleAutoCalibration =
        uint8_t(integer(d, "ScheduleAutoCalibration", c->scheduleAutoCalibration));
    readCalibrationRuns(d, c);
    // The medium's name on the printer's panel, as its calibration
    // information gives it.
    if (const auto* name = pl::as<pl::String>(d.get("PanelName"))) {
        const std::string& v = name->value();
        // The field is cleared first so that a name shorter than the default leaves none of the
        // old characters behind. The copy then stops one byte before the end, which keeps a
        // terminating zero even for a name that is too long: a 16-byte field would take at most 15
        // bytes.
        std::fill(std::begin(c->info.lcdName), std::end(c->info.lcdName), '\0');
        std::copy_n(v.begin(), std::min(v.size(), sizeof(c->info.lcdName) - 1), c->info.lcdName);
    }
}

// One job of a job list (Jobs of a printer or of a poll step).
bool readJob(const pl::Dictionary& j, SimJob* job, std::string* error) {
    job->id = uint32_t(integer(j, "Id", 0));
    // Zero stands for a missing Id, so an explicit 0 is refused too. The test is made after the
    // cast to 32 bits, so 4294967296 also counts as zero.
    if (job->id == 0) {
        *error = "a job without Id";
        return false;
    }
    job->name = text(j, "Name", "");
    job->owner = text(j, "Owner", "");
    job->status = uint8_t(integer(j, "Status", job->status));
    job->reason = uint8_t(integer(j, "Reason", job->reason));
    job->fileBox = uint32_t(integer(j, "Box", 0));
    for (int64_t code : integers(j, "DetailCodes")) {
        job->detailCodes.push_back(uint32_t(code));
    }
    // Only the ids come from the scenario; everything else in a document keeps the initial values
    // of SimDocument.
    for (int64_t id : integers(j, "Documents")) {
        SimDocument doc;
        doc.id = uint32_t(id);
        job->documents.push_back(doc);
    }
    return true;
}

// Jobs and FileBoxes, each replacing the default list when present.
bool readJobs(const pl::Dictionary& d, JobModelState* st, std::string* error) {
    // An empty Jobs array gives a printer without jobs; leaving the key out keeps the default
    // ones. Jobs and FileBoxes are independent, so one can be replaced without the other.
    if (d.get("Jobs")) {
        st->jobs.clear();
        for (const auto* j : dictionaries(d, "Jobs")) {
            SimJob job;
            if (!readJob(*j, &job, error)) {
                return false;
            }
            st->jobs.push_back(std::move(job));
        }
    }
    if (d.get("FileBoxes")) {
        st->boxes.clear();
        for (const auto* b : dictionaries(d, "FileBoxes")) {
            SimFileBox box;
            box.id = uint32_t(integer(*b, "Id", 0));
            // The same rule as for jobs: a missing Id and an Id of 0 both fail the load.
            if (box.id == 0) {
                *error = "a file box without Id";
                return false;
            }
            box.number = uint16_t(integer(*b, "Number", 0));
            box.name = text(*b, "Name", "");
            box.password = uint32_t(integer(*b, "Password", 0));
            st->boxes.push_back(std::move(box));
        }
    }
    return true;
}

// An optional byte-sized entry.
template <class T>
void optionalInteger(const pl::Dictionary& d, const char* key, std::optional<T>* out) {
    // Nothing is written when the key is absent, so an unset value stays distinct from an explicit
    // 0.
    if (const auto* v = pl::as<pl::Integer>(d.get(key))) {
        *out = T(v->value());
    }
}

// The poll script: Advance ("StateRead" or "Manual") and Steps.
bool readPolls(const pl::Dictionary& d, PollScript* script, std::string* error) {
    // A missing Advance reads as StateRead, which leaves script->advance at its initial value. Any
    // other spelling, including a different case, is an error rather than a silent default.
    const std::string advance = text(d, "Advance", "StateRead");
    if (advance == "Manual") {
        script->advance = PollScript::Advance::Manual;
    } else if (advance != "StateRead") {
        *error = "unknown poll advance '" + advance + "'";
        return false;
    }
    for (const auto* s : dictionaries(d, "Steps")) {
        PollStep step;
        // A step lasts at least one poll: 0 and negative counts become 1. The comparison is made
        // before the cast, as -3 would otherwise turn into 4294967293.
        step.polls = uint32_t(std::max<int64_t>(1, integer(*s, "Polls", 1)));
        optionalInteger(*s, "State", &step.state);
        optionalInteger(*s, "Reason", &step.reason);
        // The key is tested rather than the resulting list, so that an empty array is still
        // assigned to the step while an absent key leaves the field untouched. InkLevels and Jobs
        // below follow the same rule.
        if (s->get("DetailCodes")) {
            std::vector<uint32_t> codes;
            for (int64_t code : integers(*s, "DetailCodes")) {
                codes.push_back(uint32_t(code));
            }
            step.detailCodes = codes;
        }
        optionalInteger(*s, "PrimaryCode", &step.primaryCode);
        if (s->get("InkLevels")) {
            std::vector<uint8_t> levels;
            for (int64_t level : integers(*s, "InkLevels")) {
                levels.push_back(uint8_t(level));
            }
            step.inkLevels = levels;
        }
        optionalInteger(*s, "SpectrophotometerState", &step.spectrophotometerState);
        optionalInteger(*s, "ModeState", &step.modeState);
        optionalInteger(*s, "ModeChangeResult", &step.modeChangeResult);
        optionalInteger(*s, "LoadStatus", &step.loadStatus);
        if (s->get("Jobs")) {
            std::vector<SimJob> jobs;
            for (const auto* j : dictionaries(*s, "Jobs")) {
                SimJob job;
                if (!readJob(*j, &job, error)) {
                    // One bad job fails the whole script; the step being built is discarded, not
                    // appended half filled.
                    return false;
                }
                jobs.push_back(std::move(job));
            }
            step.jobs = std::move(jobs);
        }
        // Once a Completion dictionary is present, all four of its fields are set, with 0 or an
        // empty name for those it leaves out.
        if (const auto* c = pl::as<pl::Dictionary>(s->get("Completion"))) {
            SimJobCompletion completion;
            completion.state = uint8_t(integer(*c, "State", 0));
            completion.reason = uint16_t(integer(*c, "Reason", 0));
            completion.job = uint32_t(integer(*c, "Job", 0));
            completion.name = text(*c, "Name", "");
            step.completion = completion;
        }
        optionalInteger(*s, "RemainTime", &step.remainTime);
        // Steps keep their file order, and a step is appended only after all its entries have been
        // read.
        script->steps.push_back(std::move(step));
    }
    return true;
}

// The device facts a scenario may change.
void readDevice(const pl::Dictionary& d, DeviceFacts* f) {
    // Each pair holds a pointer to the field, so writing through the copied pair still changes the
    // device facts. An absent string keeps its default.
    for (auto [key, field] :
         {std::pair{"ModelName", &f->modelName}, std::pair{"DeviceNumber", &f->deviceNumber},
          std::pair{"Location", &f->location}}) {
        if (const auto* v = pl::as<pl::String>(d.get(key))) {
            *field = v->value();
        }
    }
    auto firmware = integers(d, "Firmware");
    // Both lengths bound the loop: surplus numbers are ignored, and a shorter array changes only
    // the leading parts and leaves the rest at their defaults.
    for (size_t i = 0; i < firmware.size() && i < f->firmware.size(); ++i) {
        f->firmware[i] = uint16_t(firmware[i]);
    }
    f->spectrophotometerState =
        uint8_t(integer(d, "SpectrophotometerState", f->spectrophotometerState));
    f->state = uint8_t(integer(d, "State", f->state));
    f->reason = uint8_t(integer(d, "Reason", f->reason));
    f->online = uint8_t(integer(d, "Online", f->online));
    // Clearing depends on the key alone, so an empty array removes the default codes, and likewise
    // the default inks below.
    if (d.get("DetailCodes")) {
        f->detailCodes.clear();
        for (int64_t code : integers(d, "DetailCodes")) {
            f->detailCodes.push_back(uint32_t(code));
        }
    }
    if (d.get("Inks")) {
        f->inks.clear();
        for (const auto* ink : dictionaries(d, "Inks")) {
            f->inks.push_back(
                {uint8_t(integer(*ink, "Kind", 0)), uint8_t(integer(*ink, "Level", 0))});
        }
    }
    f->wasteInk = uint8_t(integer(d, "WasteInk", f->wasteInk));
    // The spectrophotometer's texts (list 15) in the printer's order: its two
    // serial numbers alone, or those and the thirteen that follow them.
    if (const auto* texts = pl::as<pl::Array>(d.get("SensorTexts"))) {
        // The list is built from nothing and replaces list 15 as a whole. An item that is not a
        // string is skipped, which moves the following texts up one place.
        SimList list;
        for (const auto& item : texts->items()) {
            if (const auto* t = pl::as<pl::String>(item.get())) {
                list.items.emplace_back(t->value().begin(), t->value().end());
            }
        }
        f->lists[15] = std::move(list);
    }
}

// One printer's settings.
bool readPrinter(const pl::Dictionary& d, PrinterConfig* p, std::string* error) {
    const auto* address = pl::as<pl::String>(d.get("Address"));
    // PrinterConfig has a default address, but a scenario has to name one for each printer;
    // otherwise several printers could end up sharing that default.
    if (!address) {
        *error = "a printer without Address";
        return false;
    }
    p->address = address->value();
    p->udpPort = uint16_t(integer(d, "UDPPort", p->udpPort));
    p->tcpPort = uint16_t(integer(d, "TCPPort", p->tcpPort));
    if (const auto* b = pl::as<pl::String>(d.get("BroadcastAddress"))) {
        p->broadcastAddress = b->value();
    }
    p->replyCacheMs = int(integer(d, "ReplyCacheMs", p->replyCacheMs));
    p->model.protocolVersion = uint8_t(integer(d, "ProtocolVersion", p->model.protocolVersion));
    p->model.unknownStatus = uint16_t(integer(d, "UnknownStatus", p->model.unknownStatus));
    if (const auto* answer = pl::as<pl::String>(d.get("V2Answer"))) {
        p->model.v2Answer = answer->value();
    }
    if (const auto* device = pl::as<pl::Dictionary>(d.get("Device"))) {
        // The order of these calls matters: the flags are checked against the media table, so a
        // type that exists only in the scenario's MediaTable would be rejected if readMediaFlags
        // ran first.
        readDevice(*device, &p->model.device);
        readTrays(*device, &p->model.device);
        readMediaTable(*device, &p->model.device);
        if (!readMediaFlags(*device, &p->model.device, error)) {
            return false;
        }
    }
    p->jobPort = uint16_t(integer(d, "JobPort", p->jobPort));
    if (const auto* control = pl::as<pl::Dictionary>(d.get("Control"))) {
        readControl(*control, &p->model.control);
    }
    if (const auto* afterJob = pl::as<pl::Dictionary>(d.get("AfterJob"))) {
        readAfterJob(*afterJob, &p->model.measure);
    }
    for (const auto* r : dictionaries(d, "Replies")) {
        ScriptedReply reply;
        reply.opcode = uint16_t(integer(*r, "Opcode", 0));
        reply.match = bytes(*r, "Match");
        for (const auto* packet : dictionaries(*r, "Packets")) {
            WirePacket w;
            // A packet without Status gets 1, and one without a boolean Continued is not marked as
            // continued, so a plain reply packet needs only Data.
            w.status = uint16_t(integer(*packet, "Status", 1));
            const auto* continued = pl::as<pl::Boolean>(packet->get("Continued"));
            w.continued = continued && continued->value();
            w.data = bytes(*packet, "Data");
            reply.packets.push_back(std::move(w));
        }
        p->model.replies.push_back(std::move(reply));
    }
    for (const auto* r : dictionaries(d, "Resources")) {
        Resource resource;
        resource.id = uint32_t(integer(*r, "Id", 0));
        resource.data = bytes(*r, "Data");
        resource.chunkSize = size_t(integer(*r, "ChunkSize", 1024));
        p->model.resources.push_back(std::move(resource));
    }
    // Jobs and FileBoxes are entries of the printer's own dictionary, not of Device or Control.
    if (!readJobs(d, &p->model.jobs, error)) {
        return false;
    }
    if (const auto* polls = pl::as<pl::Dictionary>(d.get("Polls"))) {
        if (!readPolls(*polls, &p->model.polls, error)) {
            return false;
        }
    }
    // Built once, on the first call, and shared by all printers. A new FaultRule::Kind needs a
    // line here too, or scenarios that name it fail to load.
    static const std::map<std::string, FaultRule::Kind> kinds = {
        {"DropReply", FaultRule::Kind::DropReply},
        {"Delay", FaultRule::Kind::Delay},
        {"ForeignFirst", FaultRule::Kind::ForeignFirst},
        {"BadMagicFirst", FaultRule::Kind::BadMagicFirst},
        {"ForeignOnly", FaultRule::Kind::ForeignOnly},
        {"NoStatusFlag", FaultRule::Kind::NoStatusFlag},
        {"Pad", FaultRule::Kind::Pad},
        {"Truncate", FaultRule::Kind::Truncate},
        {"Duplicate", FaultRule::Kind::Duplicate},
    };
    for (const auto* f : dictionaries(d, "Faults")) {
        const auto* kind = pl::as<pl::String>(f->get("Kind"));
        // A missing Kind, one that is not a string and an unknown name all end at kinds.end(), so
        // the single check below covers the three cases.
        auto it = kind ? kinds.find(kind->value()) : kinds.end();
        if (it == kinds.end()) {
            *error = "unknown fault kind";
            return false;
        }
        FaultRule rule;
        rule.kind = it->second;
        // The fallbacks repeat the initial values of FaultRule. For example, After 2 with Count -1
        // lets two matching requests be answered normally and applies the fault to every matching
        // one after that.
        rule.opcode = uint16_t(integer(*f, "Opcode", 0));
        rule.count = int(integer(*f, "Count", 1));
        rule.after = int(integer(*f, "After", 0));
        rule.delayMs = int(integer(*f, "DelayMs", 0));
        rule.bytes = size_t(integer(*f, "Bytes", 0));
        rule.repeat = int(integer(*f, "Repeat", 1));
        rule.everyMs = int(integer(*f, "EveryMs", 0));
        rule.method = uint16_t(integer(*f, "Method", 0));
        p->faults.push_back(rule);
    }
    return true;
}

} // namespace

// Reads a scenario file.
bool loadScenario(const std::string& path, std::vector<PrinterConfig>* printers,
                  std::string* error) {
    // The caller must pass a valid error string, since failures are written to it without a null
    // check. It is left alone on success.
    std::string reason;
    // This object owns the whole tree that the helpers' pointers refer to, so it has to live until
    // the last printer is read. The configurations hold their own copies and do not need it
    // afterwards.
    auto root = pl::readFile(path, &reason);
    const auto* dict = pl::as<pl::Dictionary>(root.get());
    // This catches both a file that could not be read and one whose top level is something else;
    // the reader's reason is appended only if it gave one. The caller's printers are still
    // untouched at this point.
    if (!dict) {
        *error = path + ": not a property-list dictionary" + (reason.empty() ? "" : ": " + reason);
        return false;
    }
    printers->clear();
    for (const auto* p : dictionaries(*dict, "Printers")) {
        // Each printer starts from a fresh configuration, so no setting carries over from the one
        // before it in the file.
        PrinterConfig config;
        if (!readPrinter(*p, &config, error)) {
            // Printers read before the failing one stay in the caller's vector, so its content
            // counts only when the result is true.
            return false;
        }
        printers->push_back(std::move(config));
    }
    // A missing Printers key, one that is not an array and an array without dictionaries all
    // arrive here with an empty vector.
    if (printers->empty()) {
        *error = path + ": no Printers";
        return false;
    }
    return true;
}

} // namespace printersim
