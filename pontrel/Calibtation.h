// Calibration and colour check: the media-information table, the adjustment
// flag, starting, watching and cancelling a run, the calibration history of a
// media type, and the colour-check threshold and schedule.
#pragma once

#include "PrinterConnection.h"

#include <vector>

namespace pontrel {

// Status and progress of a running calibration.
struct s_calibProgress {
    int32_t status;
    int32_t progress;
};

// Bytes of one media-information entry on the wire.
constexpr size_t kMitEntrySize = 327;

class Calibtation : public PrinterConnection {
public:
    using PrinterConnection::PrinterConnection;

    // Inputs of the next calibration-information request.
    void setTargetMediaEx(int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode);
    // Starts or cancels a run of that kind; 19 when the printer refuses.
    int32_t executeCalibration(int32_t kind);
    int32_t cancelCalibration(int32_t kind);

    int32_t appendTicketAttributes(Ticket* request, int32_t item) override;
    int32_t ticketValues(Ticket* response, int32_t item, void* value) override;
    int32_t setAttributes(Ticket* request, int32_t item, const void* value) override;
    // A threshold the printer answered as not accepted: 22.
    int32_t setResponseValues(Ticket* response, int32_t item) override;

    // Builds the table from the printer's big-endian entries; a trailing
    // partial entry is ignored.
    int32_t mitInfoWithData(const uint8_t* data, size_t size);
    // The table of the last item-19 answer (owned here); null when empty.
    s_mit_media_info* mitInfoAndCount(int32_t* count);
    void deleteMitInfo();

private:
    int32_t ticketGetMitMediaInfo(Ticket* response);
    int32_t ticketGetCalibrationInformation(Ticket* response, s_calibration* value);
    int32_t ticketGetDeltaEInfo(Ticket* response, s_cchk_deltae* value);
    int32_t ticketGetScheduleInfo(Ticket* response, s_cchk_schedule* value);

    int32_t targetTypeEx_ = 0;
    int32_t targetLcdLang_ = 0;
    int32_t targetMode_ = 0;
    std::vector<s_mit_media_info> mitInfo_;
};

// ---- the printer's calibration operations, presets included
int32_t mitMediaInfo(Calibtation& calib, const s_mit_media_info** list, int32_t* count);
int32_t isCalibrationAdjust(Calibtation& calib, uint8_t* adjust);
int32_t calibrationStatus(Calibtation& calib, int32_t* status, int32_t* progress);
int32_t calibrationInfo(Calibtation& calib, int32_t mediaTypeEx, int32_t lcdLanguage, int32_t mode,
                        s_calibration* out);
// Writes the threshold, then reads it back: the printer's confirmation decides.
int32_t setDeltaEInfo(Calibtation& calib, s_cchk_deltae value);
int32_t deltaEInfo(Calibtation& calib, s_cchk_deltae* out);
int32_t setScheduleInfo(Calibtation& calib, s_cchk_schedule value);
int32_t scheduleInfo(Calibtation& calib, s_cchk_schedule* out);

} // namespace pontrel
