// The console's printer walk: after every load of the managed printers each
// printer is read once, one at a time, starting at the last selected printer
// and going round the sorted list to the printer before it. Each read runs
// on a worker thread of the device threads, which calls back on the main
// thread when it is done; a printer whose connection flag is already
// cleared (read since the last load) is skipped without a thread.
#pragma once

#include "registry/rg_dvk_thread_procs.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orv::consolva {

class QVCAPrinterManager;

// Connection kinds of printerConnectType.
enum PrinterConnectKind { kConnectUSB = 0, kConnectBonjour = 1, kConnectOther = 2 };

// How printer `printerId` is reached: a print queue by the queue's own
// connection, any other printer by its connection type.
int printerConnectKind(const QVCAPrinterManager& registry, const QString& printerId);

class PrinterWalk : public DVKThreadSender {
public:
    struct Hooks {
        // The walk has ended (all read, or cancelled): the console marks
        // itself launched, updates the mode control and refreshes the
        // selected printer's views (which closes the progress panel).
        std::function<void()> walkEnded;
        // No printers to walk: the selection is cleared.
        std::function<void()> noPrinters;
        // Makes the Bonjour service of the printer about to be read from the
        // operator's Bonjour record; null for none.
        std::function<std::unique_ptr<BonjourService>(app::DVKOperator& op,
                                                      const QString& printerId)>
            bonjourService;
        // Makes the operator of one read; the plug-in's by default.
        std::function<std::unique_ptr<app::DVKOperator>()> makeOperator;
    };

    PrinterWalk(QVCAPrinterManager& registry, DVKThreadProcs& procs, Hooks hooks);
    ~PrinterWalk() override;

    // Starts a walk over `printers` (the registry's sorted ids) at
    // `startIndex`: clears the cancel flag and reads the first printer.
    void start(const QStringList& printers, int startIndex);
    // Reads the printer at the current index (or skips it).
    void DVKStartOperation();
    // A read ended: the next printer, or the end of the walk.
    void acqireNextPrinter(bool cancelled) override;
    // The console ends: the read under way is cancelled and no further
    // printer is read; the walk's end is not reported.
    void stop();

    // 0 USB, 1 Bonjour, 2 anything else (a queue's own connection).
    int printerConnectType(int index) const;
    // The Bonjour service of the printer being read resolved: its IPv4
    // addresses become the printer's address when the service is that
    // printer's; then the worker is told.
    void netServiceDidResolveAddress(const QString& serviceName, const QStringList& ipv4);
    void netServiceDidNotResolve();

    const QStringList& printers() const { return printers_; }
    int currentIndex() const { return currentIndex_; }
    int firstIndex() const { return firstIndex_; }
    bool walking() const { return walking_; }

    // The index in `printers` of the printer with that display name and
    // serial number; 0 when none.
    static int printerListIndexWithDisplayName(const QVCAPrinterManager& registry,
                                               const QStringList& printers, const QString& name,
                                               const QString& serial);

private:
    void dropNetService();
    void finish();

    QVCAPrinterManager& registry_;
    DVKThreadProcs& procs_;
    Hooks hooks_;
    QStringList printers_;
    int currentIndex_ = 0;
    int firstIndex_ = 0;
    bool walking_ = false;
    std::unique_ptr<BonjourService> netServiceObj_;
};

} // namespace orv::consolva
