// Status questions: state and reason, detail codes, online flag, mode and
// unit state, ink levels, the loaded medium, basic and sensor information.
#pragma once

#include "PrinterConnection.h"

#include <array>
#include <string>
#include <vector>

namespace pontrel {

// The two halves of the state-and-reason word.
struct s_stateInfo {
    int32_t state;
    int32_t reason;
};

// The state-and-reason word that a failed state read leaves in an answer.
constexpr int32_t kStateReadFailed = int32_t(0x80000001u);

class PrinterStatus : public PrinterConnection {
public:
    using PrinterConnection::PrinterConnection;

    int32_t appendTicketAttributes(Ticket* request, int32_t item) override;
    int32_t ticketValues(Ticket* response, int32_t item, void* value) override;

    // Judges one ink level: 24 empty, 23 low, 0 enough, 25 out of range.
    static int32_t checkInkState(int32_t level);

    // The last detail-code list and its count (owned here).
    const int32_t* detailCodeList(int32_t* count) const;
    void deleteDetailCodeList();
    // Frees the sensor texts of the last answer.
    void deleteSensorInfomation();
    // YES unless the spectrophotometer state is 2.
    static uint8_t unitAvailable(int32_t unitState) { return unitState == 2 ? 0 : 1; }

private:
    int32_t ticketGetStateAndReason(Ticket* response, s_stateInfo* value);
    int32_t ticketGetOnline(Ticket* response, uint8_t* value);
    int32_t ticketGetDetailCodeList(Ticket* response);
    int32_t ticketGetInkLingers(Ticket* response, int32_t* value);
    int32_t ticketGetMediaInformation(Ticket* response, s_media* value);
    int32_t ticketGetLoadMediaTypeEx(Ticket* response, s_media* value, int32_t* index);
    int32_t ticketGetBasicInformation(Ticket* response, s_prnBasicInfo* value);
    int32_t ticketGetSensorInformation(Ticket* response, s_sensorInfo* value);
    int32_t ticketGetSearchPrinterInfo(Ticket* response, s_searchPrnterInfo* value);

    std::vector<int32_t> detailCodeList_;
    bool hasDetailCodeList_ = false;
    std::array<std::string, 15> sensorTexts_;
    std::array<bool, 15> sensorSet_{};
};

// ---- the printer's status operations, presets included

// Items 3, 5, 7, 8, 9, 10 and 11 as one record; every byte stays 7 unless all succeed.
int32_t checkAllStatus(PrinterStatus& status, s_printerState* out);
int32_t printerState(PrinterStatus& status, int32_t* state);
int32_t printerStatus(PrinterStatus& status, int32_t* detailCode);
int32_t printerStatusList(PrinterStatus& status, const int32_t** list, int32_t* count);
int32_t printerOnline(PrinterStatus& status, uint8_t* online);
int32_t printerMode(PrinterStatus& status, int32_t* mode);
int32_t printerUnitState(PrinterStatus& status, int32_t* state);
int32_t printerUnitAvailable(PrinterStatus& status, uint8_t* available);
int32_t printerInkLinger(PrinterStatus& status, int32_t* state);
int32_t getComponentInfo(PrinterStatus& status, int32_t* code, int32_t* state, int32_t* reason);
int32_t printerLoadMediaInfo(PrinterStatus& status, s_media* out);
int32_t printerBasicInfo(PrinterStatus& status, s_prnBasicInfo* out);
int32_t printerSensorInfo(PrinterStatus& status, s_sensorInfo* out);
int32_t printerModelAndNumber(PrinterStatus& status, s_searchPrnterInfo* out);

} // namespace pontrel
