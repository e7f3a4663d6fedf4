// The statistics windows opened while the connection is lost at any one of
// the statements their opening sends: the error is shown and the window is
// not left open with empty trees or lists.
#include <gtest/gtest.h>

#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同到期处理.h"
#include "statistics/frm合同收付款统计.h"
#include "statistics/frm合同汇总统计.h"
#include "stats_fixture.h"
#include "support/opening_cut.h"

using namespace statstest;

namespace {

// As the main window opens its children from the menu.
template <class W>
testsupport::Opening childWindow() {
    return {[] {
                platform::Form& f = platform::form<W>();
                f.showChild();
                f.activate();
            },
            [] { return platform::loadedForm<W>() != nullptr; }, [] { platform::unloadForm<W>(); }};
}

}  // namespace

TEST_F(StatsTest, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    listseed::addDepartment(QStringLiteral("02"), QStringLiteral("分公司"));
    listseed::addContract(Contract{"E1", "P", "02"});
    {
        SCOPED_TRACE("合同到期提醒");
        testsupport::expectOpeningEndsAtItsError(childWindow<Frm合同到期提醒>());
    }
    {
        SCOPED_TRACE("合同收付款统计");
        testsupport::expectOpeningEndsAtItsError(childWindow<frm合同收付款统计>());
    }
    {
        SCOPED_TRACE("合同汇总统计");
        testsupport::expectOpeningEndsAtItsError(childWindow<frm合同汇总统计>());
    }
    {
        SCOPED_TRACE("合同到期处理");
        bool shown = false;
        testsupport::expectOpeningEndsAtItsError(
            {[&] {
                 testsupport::Modals modals;
                 shown = false;
                 modals.then([&](platform::Form& f) { shown = platform::loadedForm<frm合同到期处理>() && f.isVisible(); });
                 statistics::openExpiryHandling(QStringLiteral("E1"), QStringLiteral("名"));
             },
             [&] { return shown; }, [] { platform::unloadForm<frm合同到期处理>(); }});
    }
}
