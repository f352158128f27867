// Scenario files: one property list that sets up one or more simulated
// printers, their model and their faults.
//
//   Printers (array) of dictionaries:
//     Address (string, required), UDPPort, TCPPort, ReplyCacheMs (integers)
//     ProtocolVersion (integer), V2Answer (string), UnknownStatus (integer)
//     Device (dictionary, every key optional): ModelName, DeviceNumber,
//            Location (strings), Firmware (array of the main firmware's three
//            version words), SpectrophotometerState, State, Reason, Online,
//            WasteInk (integers), DetailCodes (array of integers), Inks
//            (array of {Kind, Level})
//     Replies (array): Opcode, Match (data), Packets (array of
//                      {Status, Continued (boolean), Data (data)})
//     Resources (array): Id, Data (data), ChunkSize
//     Faults (array): Kind (DropReply, Delay, ForeignFirst, BadMagicFirst,
//                     ForeignOnly, NoStatusFlag, Pad, Truncate), Opcode,
//                     Count, DelayMs, Bytes, Repeat, EveryMs
//     Jobs (array, replaces the default jobs): Id (required), Name, Owner,
//          Status, Reason, Box (the file box holding it; 0 or absent: printing),
//          DetailCodes (array of integers), Documents (array of ids)
//     FileBoxes (array, replaces the default boxes): Id (required), Number,
//          Name, Password (integer; 0 or absent: none)
//     JobPort (integer): the raw job port measurement mode opens (0: any)
//     Polls (dictionary): Advance ("StateRead", the default, or "Manual")
//           and Steps (array, in order; the last stays), each with Polls
//           (state reads it answers, default 1) and any of State, Reason,
//           DetailCodes (array), PrimaryCode, InkLevels (array of
//           percents), SpectrophotometerState, ModeState, ModeChangeResult, LoadStatus,
//           Jobs (array of jobs as above: the print queue), Completion
//           ({State, Reason, Job, Name}), RemainTime (seconds)
//     Control (dictionary, every key optional): CalibrationProgressStep
//             (per poll), DeltaEType, Threshold, ScheduleAutoCalibration
//     AfterJob (dictionary, every key optional; simMeasureModel.h):
//             PrintingPolls (state reads a received job stays listed;
//             0, the default: it completes at once and the printer stays
//             idle), PrintingJobState, PrintingState (the printer's state
//             meanwhile; 0 leaves it), MeasurementFaultCode (a detail code
//             reported instead of completing a measurement job), and the
//             colorimetry block's Instrument, Backing, Temperature, Humidity
#pragma once

#include "simPrinter.h"

#include <string>
#include <vector>

namespace printersim {

// Reads a scenario file; false with a reason when it is not a valid one.
bool loadScenario(const std::string& path, std::vector<PrinterConfig>* printers,
                  std::string* error);

} // namespace printersim
