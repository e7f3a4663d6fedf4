#pragma once
// 开票项目设置 as user E1 of the seeded organisation opens it; the window is
// unloaded and the session put back after each test.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "bills/frm开票项目设置.h"
#include "common/session.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"

class ItemSettingsWindowTest : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        saved_ = session();
        session().SessionUserCode = QStringLiteral("E1");
    }
    void TearDown() override {
        platform::unloadForm<frm开票项目设置>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = saved_;
        SchemaDbTest::TearDown();
    }

private:
    Session saved_;
};
