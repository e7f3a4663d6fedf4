#include <gtest/gtest.h>

#include "contract/approval_route.h"
#include "contractlist/frm合同管理.h"

TEST(ContractListWiring, TheRecordReachesTheCountersignEditorOnceTheListIsWired) {
    contract::routeEditorOpener() = nullptr;
    contractlist::wire();
    EXPECT_TRUE(static_cast<bool>(contract::routeEditorOpener()));
}
