// A simulated printer on one of this executable's loopback addresses, and a
// codec session bound to it with a short budget so failure paths run in
// milliseconds.
#pragma once

#include "DVKCore/hrmpUtil.h"
#include "DVKCore/lib_hrmpGlue.h"
#include "simPrinter.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace linkora_test {

// Whether the printer executed no request since its log was emptied. With
// reads of 10 cs a loaded machine may make the client resend, and that late
// copy of an exchange already answered arrives afterwards: it is answered
// from the reply cache and is not a question of its own.
inline ::testing::AssertionResult nothingExecuted(const printersim::SimPrinter& printer) {
    for (const auto& e : printer.events()) {
        if (e.kind == printersim::SimEvent::Kind::Executed) {
            return ::testing::AssertionFailure() << "the printer executed opcode " << e.opcode;
        }
    }
    return ::testing::AssertionSuccess();
}

// 60 cs budget, 10 cs per read and write.
inline HrmpTiming fastTiming() {
    HrmpTiming t;
    t.budgetCs = 60;
    t.ioTimeoutCs = 10;
    t.openTimeoutCs = 100;
    return t;
}

class SimSession : public ::testing::Test {
protected:
    // Starts a printer on loopback host `host` and binds a management session.
    void startPrinter(int host, printersim::PrinterConfig config = {}) {
        address_ = orv::test::loopbackAddress(host);
        config.address = address_;
        printer_ = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer_->start(&error)) << error;
        uri_ = "net:" + address_;
        transport_ = tavoCreate(uri_.c_str());
        ASSERT_NE(transport_, nullptr);
        HrmpBindRequest request;
        request.transportUri = uri_.c_str();
        request.transport = transport_;
        uint16_t family = kHrmpFamilyNet;
        int reserved = 0;
        HrmpTiming timing = fastTiming();
        ASSERT_EQ(HRMP_Bind(&request, &family, &reserved, &session_, &timing), 1);
    }

    void TearDown() override {
        HRMP_Unbind(session_);
        tavoDestroy(transport_);
        if (printer_) {
            printer_->stop();
        }
    }

    std::string address_;
    std::string uri_;
    std::unique_ptr<printersim::SimPrinter> printer_;
    TavoObject* transport_ = nullptr;
    HrmpSession* session_ = nullptr;
};

} // namespace linkora_test

namespace linkora_test {

// A simulated printer on loopback host `host` and a protocol session opened
// to it with the short budget; the session is closed at the end.
class GlueSimSession : public ::testing::Test {
protected:
    void open(int host, printersim::PrinterConfig config = {}) {
        config.address = orv::test::loopbackAddress(host);
        printer_ = std::make_unique<printersim::SimPrinter>(config);
        std::string error;
        ASSERT_TRUE(printer_->start(&error)) << error;
        uri_ = "net:" + config.address;
        transport_ = tavoCreate(uri_.c_str());
        HrmpTiming timing = fastTiming();
        ASSERT_EQ(glue_hrmpOpen(uri_.c_str(), transport_, kHrmpBindManagement, &session_, &timing),
                  0);
        session_->maxContinuations = 20;
    }
    void TearDown() override {
        glue_hrmpClose(&session_);
        tavoDestroy(transport_);
    }
    std::unique_ptr<printersim::SimPrinter> printer_;
    std::string uri_;
    TavoObject* transport_ = nullptr;
    GlueSession* session_ = nullptr;
};

} // namespace linkora_test
