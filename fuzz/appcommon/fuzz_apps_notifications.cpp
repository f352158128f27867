// The companions' start, finish and create-history notifications arrive from
// other processes: their dictionaries are outside input. Any dictionary,
// under any of the suite's names, from a sender believed or not, is taken in
// or ignored, never a crash; the running list answers questions about it
// afterwards, and a finish handed on never carries a calibration record of
// another size than the console copies.

#include "ac_apps_operator.h"
#include "ac_identifiers.h"
#include "ac_notifications.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QVariantList>

#include <cstdint>
#include <unistd.h>

using namespace orv::app;

namespace {

// Keys the handler reads, and one it does not.
const char* const kKeys[] = {AppsProcessId, AppsProcessType, AppsProcessPrinterId,
                             AppsProcessCalibInfo, "other"};

QVariant value(FuzzedDataProvider& in, int depth) {
    switch (in.ConsumeIntegralInRange<int>(0, depth < 2 ? 8 : 6)) {
    case 0:
        return in.ConsumeIntegral<int32_t>();
    case 1:
        return qint64(in.ConsumeIntegral<int64_t>());
    case 2:
        return qint64(getpid()); // the sender itself
    case 3:
        return QString::fromStdString(in.ConsumeRandomLengthString(64));
    case 4:
        return QByteArray::fromStdString(in.ConsumeRandomLengthString(512));
    case 5:
        return QByteArray(kCalibInfoDataSize, char(in.ConsumeIntegral<uint8_t>()));
    case 6:
        return in.ConsumeFloatingPoint<double>();
    case 7: {
        QVariantList list;
        for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
            list.append(value(in, depth + 1));
        }
        return list;
    }
    default: {
        QVariantMap map;
        for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
            map.insert(QString::fromStdString(in.ConsumeRandomLengthString(8)),
                       value(in, depth + 1));
        }
        return map;
    }
    }
}

QVariantMap dictionary(FuzzedDataProvider& in) {
    QVariantMap info;
    for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
        info.insert(QString::fromLatin1(in.PickValueInArray(kKeys)), value(in, 0));
    }
    return info;
}

QString notificationName(FuzzedDataProvider& in) {
    const std::string names[] = {
        StartTargetApplicationNotification, FinishTargetApplicationNotification,
        CreateHistoryTargetApplicationNotification, QuitTargetApplicationsNotification, "other"};
    return QString::fromStdString(in.PickValueInArray(names));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_apps_notifications";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FuzzedDataProvider in(bytes, size);
    AppsOperator apps;
    if (in.ConsumeBool()) {
        apps.addLaunchedProcess(getpid()); // believed: the console launched it
    }
    auto* listener = apps.findChild<DistributedNotificationListener*>();
    if (!listener) {
        __builtin_trap();
    }
    QObject::connect(&apps, &AppsOperator::changeManagerResource, [](const QVariantMap& info) {
        if (info.contains(QString::fromLatin1(AppsProcessCalibInfo)) &&
            info.value(QString::fromLatin1(AppsProcessCalibInfo)).toByteArray().size() !=
                kCalibInfoDataSize) {
            __builtin_trap();
        }
    });
    while (in.remaining_bytes() > 0) {
        const QString name = notificationName(in);
        const QVariantMap info = dictionary(in);
        const qint64 sender = in.ConsumeBool() ? qint64(getpid()) : in.ConsumeIntegral<int64_t>();
        emit listener->received(name, info, sender);
        apps.ProcessCount(in.ConsumeIntegralInRange<int>(-1, 2));
        apps.isExistProcess(QString::fromStdString(in.ConsumeRandomLengthString(16)),
                            in.ConsumeIntegralInRange<int>(-1, 2));
    }
    return 0;
}
