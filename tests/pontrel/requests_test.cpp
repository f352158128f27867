// What each item code asks the device service for: the keys (nested ones
// under their class key) and the input values the dispatcher reads.

#include "Calibtation.h"
#include "ColorimetryData.h"
#include "JobManager.h"
#include "PrinterMode.h"
#include "PrinterStatus.h"
#include "response_ticket.h"

#include <gtest/gtest.h>

#include <set>

using namespace pontrel;
using pontrel::test::key;

namespace {

// Every key of a request, nested keys as "Class/Key", without the prefix.
std::set<std::string> keysOf(Ticket* t) {
    std::set<std::string> out;
    // Whatever key() puts in front of an empty name is the prefix. Its length is cut off every
    // name below, so a name shorter than that would make substr throw std::out_of_range.
    const size_t prefix = key("").size();
    auto* dict = linkora::test::ticketContents(t);
    for (const auto& [k, v] : dict->items()) {
        // A dictionary value gives only its children, as in "InputTrayList/TrayCount": the class
        // key does not appear by itself, and an empty class adds nothing. Only one level is
        // opened.
        if (auto* nested = orv::pl::as<orv::pl::Dictionary>(v.get())) {
            for (const auto& [nk, nv] : nested->items())
                out.insert(k.substr(prefix) + "/" + nk.substr(prefix));
        } else {
            out.insert(k.substr(prefix));
        }
    }
    // A set, so the order in which a request's keys were added does not affect the comparisons.
    return out;
}

} // namespace

TEST(Requests, KeysPerItemCode) {
    // The link has a controller but a null context: requests are built and inspected here without
    // an open session.
    auto dvk = DVKControllerAccess::unstarted();
    PrinterLink link{dvk.get(), nullptr};
    PrinterStatus status(link);
    PrinterMode mode(link);
    JobManager jobs(link);
    ColorimetryData colour(link);
    Calibtation calib(link);
    // All five objects get the same controller before the first request is built; the base pointer
    // also lets one table hold rows for each of them.
    for (PrinterConnection* c :
         std::initializer_list<PrinterConnection*>{&status, &mode, &jobs, &colour, &calib})
        c->bindController(dvk.get());

    const std::string tl = "InputTrayList/", jl = "JobList/";
    // Item 22 has no row here, because its request carries inputs that setTargetMediaEx must
    // supply first; it is built separately further down.
    struct Case {
        PrinterConnection* object;
        int32_t item;
        std::set<std::string> keys;
    } cases[] = {
        {&mode,
         1,
         {"WQDChangeModeOn", "WQDChangeModeResult", "WQDChangeModePortNumber",
          "WQDChangeModeChannelNumber"}},
        {&mode, 2, {"WQDChangeModeOff", "WQDChangeModeResult"}},
        {&status, 3, {"PrinterStateAndReason"}},
        {&status, 5, {"PrinterDetailCode"}},
        {&status, 6, {"PrinterDetailCodeList"}},
        {&status, 7, {"SpectrophotometerState"}},
        {&status, 8, {"WQDChangeModeState"}},
        {&status, 9, {"PrinterOnline", "PrinterStateAndReason"}},
        {&status, 10, {"AllMarkerLingerList"}},
        {&status,
         11,
         {"WQDLoadedMediaTrayAlias", "WQDLoadedMediaLoadStatus", "WQDLoadedMediaExMediumCode",
          tl + "TrayCount", tl + "TrayName", tl + "TrayType", tl + "MediumType",
          tl + "MediumTypeEx", tl + "IsMediumEx", tl + "MediumSizeID", tl + "MediumSizeWidth",
          tl + "MediumSizeHeight", tl + "MediumLinger", "PaperAmount", "PaperAmountRollUnit2"}},
        {&status,
         12,
         {"ComponentModel", "DeviceLocationsByData", "DeviceLocationsCode", "FirmVersion",
          "DeviceNumber", "SpectrophotometerState"}},
        {&status, 13, {"WQDSpectrophotometerSensor"}},
        {&status, 14, {"ComponentModel", "DeviceNumber", "SpectrophotometerState"}},
        {&jobs,
         15,
         {jl + "JobHandleCount", jl + "JobHandle", jl + "JobStatus", jl + "JobReason",
          jl + "JobNameByData", jl + "JobNameCode", jl + "JobDetailNameByData",
          jl + "JobDetailNameCode"}},
        {&jobs, 16, {"PrintRemainTimeCurrentPageTime"}},
        {&jobs,
         17,
         {"WQDJobCompleteInfoState", "WQDJobCompleteInfoDetailedReason",
          "WQDJobCompleteInfoJobNameCode", "WQDJobCompleteInfoJobNameByData",
          "WQDJobCompleteInfoJobHandle"}},
        {&colour, 18, {"AcquireResourceHandle", "AcquireResource"}},
        {&calib, 19, {"MitMediaInfo"}},
        {&calib, 20, {"WQDCalibrationAdjustValue"}},
        {&calib, 21, {"WQDTestPrint2ExStatus", "WQDTestPrint2ExProgress"}},
        {&calib,
         23,
         {"WQDColorCheckThresholdDeltaEType", "WQDColorCheckThresholdValue",
          "WQDColorCheckThresholdResult"}},
        {&calib,
         24,
         {"WQDColorCheckScheduleExecTiming", "WQDColorCheckScheduleDate",
          "WQDColorCheckScheduleTime", "WQDColorCheckScheduleExecMode",
          "WQDColorCheckScheduleExecAutoCalib"}},
    };
    for (const auto& c : cases) {
        // A fresh ticket for each row, otherwise keys of earlier items would still be in it and
        // the exact comparison would fail.
        pontrel::test::ResponseTicket request;
        ASSERT_EQ(c.object->appendTicketAttributes(request.get(), c.item), 0) << c.item;
        // Equality of whole sets: an extra key fails the row just as a missing one does, and the
        // remaining rows still run.
        EXPECT_EQ(keysOf(request.get()), c.keys) << "item " << c.item;
    }

    // Input values the device service acts on.
    pontrel::test::ResponseTicket resource;
    ASSERT_EQ(colour.appendTicketAttributes(resource.get(), 18), 0);
    int32_t handle = 0;
    EXPECT_EQ(DVK_TicketGetSInt32(resource.get(), key("AcquireResourceHandle").c_str(), &handle),
              0);
    EXPECT_EQ(handle, 0x100000);

    // Must come before the item 22 request is built, which takes these values up. The three
    // differ, so a mix-up between medium, language and mode would show in the comparison below.
    calib.setTargetMediaEx(77, 3, 2);
    pontrel::test::ResponseTicket history;
    ASSERT_EQ(calib.appendTicketAttributes(history.get(), 22), 0);
    auto keys = keysOf(history.get());
    // 25 distinct names, checked by number only; the three inputs are then read by name.
    EXPECT_EQ(keys.size(), 3u + 4u + 18u);
    // Starts at zeros, which match none of the expected 77, 3 and 2.
    int32_t v[3] = {};
    DVK_TicketGetSInt32(history.get(), key("WQDCalibrationInfo2MediumTypeEx").c_str(), &v[0]);
    DVK_TicketGetSInt32(history.get(), key("WQDCalibrationInfo2LcdLanguage").c_str(), &v[1]);
    DVK_TicketGetSInt32(history.get(), key("WQDCalibrationInfo2Mode").c_str(), &v[2]);
    EXPECT_EQ((std::vector<int32_t>{v[0], v[1], v[2]}), (std::vector<int32_t>{77, 3, 2}));

    // Set values: the threshold pair and all five schedule words together.
    pontrel::test::ResponseTicket set;
    // setAttributes receives a pointer without a length, so the array has to hold all the words
    // item 24 takes.
    const int32_t schedule[5] = {1, 2, 3, 4, 2};
    ASSERT_EQ(calib.setAttributes(set.get(), 24, schedule), 0);
    int32_t autoCalib = 0;
    DVK_TicketGetSInt32(set.get(), key("WQDColorCheckScheduleExecAutoCalib").c_str(), &autoCalib);
    // The fifth word arrives as the 2 that was given, not reduced to a 0 or 1 flag.
    EXPECT_EQ(autoCalib, 2);
    // As many keys as item 24's row in the table lists: setting the schedule adds none beyond the
    // five words.
    EXPECT_EQ(keysOf(set.get()).size(), 5u);
}
