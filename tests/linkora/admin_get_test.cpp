// The administration get dispatcher against the simulated printer: the
// frame (order, no packet when nothing needs the printer), the printer
// status with its fallbacks and the job detail-code fold, and the device,
// media and consumables groups read through get tickets.

#include "AdminDispatch.h"
#include "AdminGetGroups.h"
#include "sim_fixture.h"

#include <string>
#include <vector>

using printersim::PrinterConfig;
using printersim::PrinterModel;
using printersim::SimPrinter;

namespace {

// A ticket released at the end of the scope.
struct Ticket {
    TktLibTicket* t = nullptr;
    Ticket() { TktLibCreateTicket(&t); }
    ~Ticket() { TktLibDisposeTicket(t); }
    operator TktLibTicket*() const { return t; }
};

// The text of a C-string answer.
std::string text(TktLibTicket* t, const char* key) {
    TktLibData* d = nullptr;
    if (TktLibGetCFData(t, key, &d) != kTktLibNoErr) {
        return "<absent>";
    }
    return std::string(d->vector().begin(), d->vector().end());
}

// A number answer, or a marker when absent.
int64_t number(TktLibTicket* t, const char* key) {
    int32_t v = 0;
    return TktLibGetSInt32(t, key, &v) == kTktLibNoErr ? v : INT64_MIN;
}

// The Boolean string of an answer.
std::string boolean(TktLibTicket* t, const char* key) {
    const auto* s = orv::pl::as<orv::pl::String>(t->get(key));
    return s ? s->value() : "<absent>";
}

class AdminGet : public ::testing::Test {
protected:
    // Starts a printer on loopback host `host` and opens a session to it.
    void open(int host, PrinterConfig config = {}) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<SimPrinter>(config);
        ASSERT_TRUE(printer_->start());
        uri_ = "net:" + config.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = linkora_test::fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
        printer_->clearEvents();
    }
    void TearDown() override {
        if (session_) {
            session_->jobList = nullptr;
        }
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
    }
    // Requests sent to the printer since open() or the last clear.
    size_t requestsSeen() const {
        size_t n = 0;
        for (const auto& e : printer_->events()) {
            n += e.kind == printersim::SimEvent::Kind::Request;
        }
        return n;
    }
    std::unique_ptr<SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
};

} // namespace

TEST_F(AdminGet, RequestsThatNeedNoPrinterSendNothing) {
    open(2);
    Ticket request, response;
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(response.t->size(), 0u);
    TktLibSetAttribute(request, ADMIN_KEY("ProtocolName"), kTktLibTypeCString);
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(text(response, ADMIN_KEY("ProtocolName")), "HRMPv2.0");
    EXPECT_EQ(response.t->size(), 1u);
    EXPECT_EQ(requestsSeen(), 0u);
    EXPECT_EQ(AdminGetInfo(nullptr, request, response), kCoreErrParam);
    EXPECT_EQ(AdminGetInfo(session_, request, nullptr), kCoreErrParam);
}

TEST_F(AdminGet, PrinterStatusAndTheJobDetailFold) {
    PrinterConfig config;
    // State 3, reason 1, one detail code 0x01000000, online.
    config.model.attributes[601][282] = {3, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    open(3, config);
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnline"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCode"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnline")), "true");
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), 196609);
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 0x01000000);

    // The largest job detail code of the last job list wins when larger.
    GlueJobAttr second, first;
    first.detailCode = 0x03010000;
    first.next = &second;
    session_->jobList = &first;
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 0x03010000);
    EXPECT_EQ(LocalCompareAndGetStatusCode(session_, 0x04000000), 0x04000000u);
    session_->jobList = nullptr;
}

TEST_F(AdminGet, StatusReadRefusedByProtocolAnswersFailure) {
    open(4);
    printer_->withModel([](PrinterModel& m) { m.config().objectStatus[601] = 5; });
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnline"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCode"), kTktLibTypeSInt32);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnline")), "FAILURE");
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCode")), 1003);
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), int32_t(0x80000001u));
}

TEST_F(AdminGet, StoppedPrinterAnswersFromTheSessionCache) {
    open(5);
    printer_->stop();
    Ticket request, response;
    TktLibSetAttribute(request, ADMIN_KEY("PrinterOnlineNotComm"), kTktLibTypeBoolean);
    TktLibSetAttribute(request, ADMIN_KEY("PrinterDetailCodeNotComm"), kTktLibTypeSInt32);
    ASSERT_EQ(AdminGetInfo(session_, request, response), kCoreNoErr);
    EXPECT_EQ(boolean(response, ADMIN_KEY("PrinterOnlineNotComm")), "true");
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterDetailCodeNotComm")), 0x02000000);

    // A printer that does not answer: the status keys get the failure
    // values and the request ends with the time-out.
    TktLibSetAttribute(request, ADMIN_KEY("PrinterStateAndReason"), kTktLibTypeSInt32);
    EXPECT_EQ(AdminGetInfo(session_, request, response), kCoreErrTimeout);
    EXPECT_EQ(number(response, ADMIN_KEY("PrinterStateAndReason")), int32_t(0x80000001u));
}
