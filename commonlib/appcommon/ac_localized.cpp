/*
 * Turns a message key into the English sentence a person reads, or into the text of a table
 * installed at run time. The rows of the literal array are loaded once into a hash, on the first
 * lookup that finds no installed table. Lookups and installation take the same mutex, because an
 * installation deletes the table that a lookup on another thread might still be reading. An
 * installed table hides the built-in one completely; the two are not merged, so a key absent from
 * the installed table does not fall back to the English row.
 */
#include "ac_localized.h"

#include <QMutex>
#include <QMutexLocker>

namespace orv::app {
namespace {

// clang-format off
const struct {
    // The key is matched exactly, including case. Different keys may carry the same text, as
    // "WID195" and "WID198" both give "Start", so a text cannot be traced back to one key. If a
    // key were entered twice, the later row would win, since QHash::insert replaces the value
    // already stored.
    const char* key;
    // Placeholders stay in the text as written; lookup does not fill them. "WID168" comes back as
    // "Task: %@", and code such as keyedText puts the argument in. Changing the placeholder's form
    // therefore affects whoever fills it. Blanks at the end are kept too: "Port: " brings its own
    // space before the value, while "Roll width:" brings none.
    const char* text;
} kEnglish[] = {
    // Buttons of the common error dialog.
    {"WID004", "OK"},
    {"WID005", "Yes"},
    {"WID006", "No"},
    {"WID007", "Continue"},
    {"WID008", "Cancel"},
    // The measurement label: each key is followed by its value.
    {"WID624", "Measurement Wizard"},
    {"WID149", "Date: "},
    {"WID032", "Printer: "},
    {"WID033", "Model: "},
    {"WID201", "Chart: "},
    {"WID625", "Patches: "},
    {"WID143", "Media: "},
    {"WID203", "Print mode: "},
    {"WID204", "Quality: "},
    // The calibration runner's windows, panels and alerts. "%@" stands for
    // the medium's name.
    {"WID034", "Port: "},
    {"WID035", "Location: "},
    {"WID053", "Colour Check"},
    {"WID062", "Connecting to the printer..."},
    {"WID065", "Delta E: "},
    {"WID085", "Calibration"},
    {"WID095", "(a calibration is advised)"},
    {"WID144", "Calibration: "},
    {"WID147", "Pattern size: "},
    {"WID195", "Start"},
    {"WID233", "The connection to the printer was lost or the printer reported an error."},
    {"WID311", "The following will be run. Check the printer and the medium."},
    {"WID322", "Close this window when finished"},
    {"WID352", "The printer cannot be reached, or it is not the printer named."},
    {"WID353", "Load a roll medium in the printer; this cannot run on cut sheets."},
    {"WID357", "The printer is not ready. Try again?"},
    {"WID368", "The medium \"%@\" cannot be used for this."},
    {"WID369", "Colour Check"},
    {"WID370", "A colour check measures a chart and compares it with the last calibration."},
    {"WID371", "Before you start:"},
    {"WID372", "A colour check chart will be printed on \"%@\" and measured."},
    {"WID373", "Stop the colour check?"},
    {"WID374", "The colour check failed."},
    {"WID375", "Running the colour check..."},
    {"WID378", "The colour check is finished."},
    {"WID379", "The printer's calibration adjustment is not 0; the result may differ."},
    {"WID380", "A calibration prints a chart and measures it with the spectrophotometer."},
    {"WID381", "Calibration kind: "},
    {"WID382", "A calibration chart will be printed on \"%@\" and measured."},
    {"WID383", "The printer will calibrate \"%@\" with its common multi-sensor settings."},
    {"WID385", "Calibration"},
    {"WID386", "A multi-sensor calibration measures a chart with the printer's sensor."},
    {"WID387", "Stop the calibration?"},
    {"WID388", "The calibration failed."},
    {"WID389", "Calibrating..."},
    {"WID390", "The calibration is finished."},
    {"WID628", "This program cannot start. Start it from the console."},
    {"WID632", "An ink tank reports a level out of range. Check the ink."},
    {"WID633", "An ink tank is empty. Replace it first."},
    {"WID634", "Stopping the colour check..."},
    {"WID635", "The colour check was stopped."},
    {"WID636", "Stopping the calibration..."},
    {"WID637", "The calibration was stopped."},
    {"WID640", "The printer is waiting. Follow the instructions on its panel."},
    {"WID642", "The spectrophotometer could not read the chart."},
    {"WID644", "Load a medium in the printer."},
    {"WID645", "Load a roll medium in the printer."},
    {"WID680", "The loaded medium is not the one chosen in the console."},
    {"WID683", "The medium is too small for this pattern size."},
    {"WID773", "The printer's queue cannot be found."},
    // Pop-up items of the measurement wizard (WID114 "Normal" is shared).
    {"WID329", "CGATS"},
    {"WID330", "CSV"},
    {"WID331", "Text"},
    {"WID206", "On"},
    {"WID098", "Off"},
    {"WID207", "After each chart"},
    {"WID257", "Perceptual"},
    {"WID260", "Relative colorimetric"},
    {"WID258", "Saturation"},
    {"WID259", "Absolute colorimetric"},
    {"WID279", "D50"},
    {"WID280", "D65"},
    {"WID281", "A"},
    {"WID282", "2 degree observer"},
    {"WID283", "10 degree observer"},
    {"WID209", "On"},
    {"WID210", "Off"},
    {"WID303", "dE*ab (CIE 1976)"},
    {"WID304", "dE*94 (CIE 1994)"},
    {"WID305", "dE00 (CIEDE2000)"},
    {"WID306", "dE CMC (2:1)"},
    {"WID272", "Weak"},
    {"WID273", "Strong"},
    {"WID274", "Stronger"},
    {"WID275", "Strongest"},
    // The wizard's buttons, title and step labels, and the intro page's five
    // steps (label, name, explanation; step 5's name is WID195 "Start").
    {"WID198", "Start"},
    {"WID165", "Back"},
    {"WID166", "Next"},
    {"WID197", "Do not show this page again"},
    {"WID308", "Register as Favourite"},
    {"WID325", "Overview"},
    {"WID168", "Task: %@"},
    {"WID169", "New task"},
    {"WID174", "Step 1"},
    {"WID175", "Select a task"},
    {"WID176", "Choose a favourite or a task from the history, or start a new one."},
    {"WID177", "Step 2"},
    {"WID178", "Print settings"},
    {"WID179", "Choose the chart, the medium and how it is printed."},
    {"WID180", "Step 3"},
    {"WID186", "Measurement settings"},
    {"WID187", "Choose the measurement conditions and the drying."},
    {"WID183", "Step 4"},
    {"WID192", "Summary"},
    {"WID193", "Check the settings and where the results are saved."},
    {"WID606", "Step 5"},
    {"WID196", "The chart is printed and measured, and the result is kept in the history."},
    // The wizard's progress window: headlines, phase texts ("%@" in WID319
    // stands for hh:mm:ss), the stop question and the history alerts.
    {"WID315", "Total progress"},
    {"WID316", "Printing the chart..."},
    {"WID317", "Measuring the chart..."},
    {"WID318", "Printing the label..."},
    {"WID319", "Time remaining: %@"},
    {"WID320", "Stop the measurement?"},
    {"WID332", "Measuring"},
    {"WID333", "The measurement is finished."},
    {"WID334", "Stopping the measurement..."},
    {"WID335", "The measurement was stopped."},
    {"WID468", "Checking the printer..."},
    {"WID469", "Preparing the print jobs..."},
    {"WID470", "Reading the measurements..."},
    {"WID471", "Leaving measurement mode..."},
    {"WID472", "Done."},
    {"WZHistoryBusy", "The measurement could not be stored in the history: another program kept the task store busy."},
    {"WZHistoryNotStored", "The measurement could not be stored in the history."},
    // Pop-up items of the calibration runner: pattern size and kind.
    {"WID114", "Normal"},
    {"WID115", "Large (safety margin)"},
    {"WID145", "Spectrophotometer calibration"},
    {"WID146", "Multi-sensor calibration"},
    // The console's About panel: build version, then short version.
    {"VersionString", "Version %@ (%@)"},
    // Pop-up items of the console: weekdays and pattern size of the colour-check
    // schedule, the paper-list filter and the printer search range.
    {"WID122", "Sunday"},
    {"WID123", "Monday"},
    {"WID124", "Tuesday"},
    {"WID125", "Wednesday"},
    {"WID126", "Thursday"},
    {"WID127", "Friday"},
    {"WID128", "Saturday"},
    {"WID131", "Normal"},
    {"WID676", "Calibrated media"},
    {"WID677", "All media"},
    {"WID678", "User media"},
    {"WID710", "All printers (print queues, network and USB)"},
    {"WID711", "Network printer at an address"},
    {"WID712", "Network printers (broadcast)"},
    {"WID715", "USB printers"},
    {"WID716", "Bonjour printers"},
    {"WID717", "Print queues of this computer"},
    // Printer registry: groups, display names and the printer-list alerts.
    {"WID675", "Group %1"},
    {"WID720", "USB printers were not searched because a USB printer is in use."},
    {"WID748", "The list of managed printers could not be saved."},
    {"WID762", "The printer list was imported."},
    {"WID763", "The printer list could not be read."},
    {"WID767", "More printers were found than can be managed. Choose the printers to add."},
    {"WID768", "The list of managed printers could not be read. Its backup copy was used."},
    {"WID769", "Neither the list of managed printers nor its backup could be read."},
    {"WID774", "%1 (%2)"},
    {"WID776", "This printer list was made on another operating system and cannot be imported."},
    // Stored tasks as the summary boxes and detail outlines show them (the
    // labels end in ":" and are followed by a blank and the value), and the
    // wizard's task selection page. WID290, WID340, WID341 and WID222 are
    // formats filled with QString::arg ("%1").
    {"WID154", "Chart Measurement"},
    {"WID155", "Colour Verification"},
    {"WID181", "Image settings"},
    {"WID184", "Colour conversion"},
    {"WID189", "Verification settings"},
    {"WID225", "Basic information"},
    {"WID450", "Results"},
    {"WID202", "Roll width:"},
    {"WID205", "Paper cut:"},
    {"WID208", "Label:"},
    {"WID211", "Image:"},
    {"WID212", "Colour conversion:"},
    {"WID213", "Environment:"},
    {"WID214", "Illuminant:"},
    {"WID215", "Observer:"},
    {"WID216", "Reference data:"},
    {"WID217", "Delta E formula:"},
    {"WID218", "Maximum delta E:"},
    {"WID219", "Average delta E:"},
    {"WID421", "Task kind:"},
    {"WID422", "Printer name:"},
    {"WID423", "Serial number:"},
    {"WID424", "Paper saving:"},
    {"WID425", "Paper source:"},
    {"WID426", "Print label:"},
    {"WID427", "Image print area:"},
    {"WID428", "Image position:"},
    {"WID429", "Image orientation:"},
    {"WID430", "Fit image to area:"},
    {"WID431", "Image rotation:"},
    {"WID432", "Colour conversion:"},
    {"WID433", "Source profile:"},
    {"WID434", "Destination profile:"},
    {"WID435", "Colour engine:"},
    {"WID436", "Rendering intent:"},
    {"WID437", "Image source profile:"},
    {"WID438", "Environment:"},
    {"WID130", "Patch size:"},
    {"WID440", "Drying:"},
    {"WID441", "Drying time:"},
    {"WID442", "Fan strength:"},
    {"WID682", "Limit the fan time:"},
    {"WID444", "Drying position:"},
    {"WID445", "UV cut filter:"},
    {"WID446", "Result data:"},
    {"WID448", "Colour check:"},
    {"WID449", "Delta E formula:"},
    {"WID451", "Result:"},
    {"WID452", "Started:"},
    {"WID453", "Time taken:"},
    {"WID112", "None"},
    {"WID459", "Custom"},
    {"WID240", "Left"},
    {"WID241", "Centre"},
    {"WID242", "Right"},
    {"WID244", "Landscape"},
    {"WID245", "Portrait"},
    {"WID616", "No rotation"},
    {"WID617", "90 degrees"},
    {"WID618", "180 degrees"},
    {"WID619", "270 degrees"},
    {"WID268", "Fan"},
    {"WID269", "Natural"},
    {"WID277", "Extended position"},
    {"WID286", "L*a*b*"},
    {"WID287", "XYZ"},
    {"WID288", "Spectral"},
    {"WID290", "%1 seconds"},
    {"WID340", "%1 (passed)"},
    {"WID341", "%1 (failed)"},
    {"WID342", "Completed"},
    {"WID343", "Failed"},
    {"WID607", "Roll paper"},
    {"WID199", "Favourites"},
    {"WID200", "History"},
    {"WID220", "Task name"},
    {"WID120", "Date"},
    {"WID136", "Media type"},
    {"WID221", "A new task starts from the default settings."},
    {"WID222", "%1 details"},
    {"WID223", "Task name:"},
    {"WID224", "Comment:"},
    {"WID028", "Detail..."},
    {"WID170", "(no name)"},
    {"WID167", "Quit the measurement wizard?"},
};
// clang-format on

QMutex g_mutex;
// Null means the built-in English table is in use. Otherwise this owns a heap copy that lives
// until the next call of installStringTable. Read or change it, and use what it points to, only
// while g_mutex is held.
QHash<QString, QString>* g_installed = nullptr;

// Builds the hash on the first call and hands out the same one afterwards, so later lookups cost
// one hash search instead of a walk through the array. Both callers already hold g_mutex here.
// QMutex is not recursive, so calling localizedString or hasLocalizedString while the table is
// being built would deadlock.
const QHash<QString, QString>& builtInTable() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const auto& e : kEnglish) {
            // Keys are read as Latin-1 and texts as UTF-8, so a text may hold accented letters or
            // typographic signs if the source is saved as UTF-8, while keys should stay plain
            // ASCII.
            t.insert(QString::fromLatin1(e.key), QString::fromUtf8(e.text));
        }
        return t;
    }();
    // The reference stays valid after an installation, because installStringTable deletes only the
    // installed copy and leaves this static table alone.
    return table;
}

} // namespace

// Returns the string by value, and the result is made before the lock is released, so the caller
// may keep it after another thread has replaced the table. Text fetched earlier does not change
// with a new table; it has to be looked up again.
QString localizedString(const QString& key) {
    QMutexLocker lock(&g_mutex);
    // Binds to the chosen table without copying it. The reference may point into *g_installed, so
    // it must not outlive the lock.
    const QHash<QString, QString>& table = g_installed ? *g_installed : builtInTable();
    // The second argument is the fallback: a key without a row comes back unchanged. With the
    // built-in table "WID005" gives "Yes"; after installing a table that holds only "WID004", the
    // same call gives "WID005".
    return table.value(key, key);
}

// Tells a missing key from one whose text equals the key, which the result of localizedString
// cannot show. It looks in the same table as localizedString, so the answer can change after an
// installation. A row with an empty text still counts as present.
bool hasLocalizedString(const QString& key) {
    QMutexLocker lock(&g_mutex);
    const QHash<QString, QString>& table = g_installed ? *g_installed : builtInTable();
    return table.contains(key);
}

// Each call replaces the whole previous installation, so a caller that wants to change one text
// must pass all the others as well. The new table applies to lookups that take the lock after this
// call.
void installStringTable(const QHash<QString, QString>& table) {
    QMutexLocker lock(&g_mutex);
    // Lookups hold the lock for as long as they use the table, so none can still be reading it
    // here. On the first installation the pointer is null, and deleting null does nothing.
    delete g_installed;
    // An empty table is stored as null rather than as an empty hash, which would leave every key
    // without a text. Otherwise a copy is kept, so the caller may change or destroy its own hash
    // afterwards without affecting lookups.
    g_installed = table.isEmpty() ? nullptr : new QHash<QString, QString>(table);
}

} // namespace orv::app
