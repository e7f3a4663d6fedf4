/*
 * Checks that after useChineseLocale() Qt's standard button texts and the default locale's month
 * names are Chinese.
 */
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

#include "platform/locale.h"

TEST(Locale, QtsOwnDialogTextsAndMonthNamesAreChinese) {
    ASSERT_TRUE(platform::useChineseLocale());
    QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove(u'&'), QStringLiteral("打开"));
    EXPECT_EQ(QLocale().monthName(3), QStringLiteral("三月"));
    // The default locale is process-wide, so later tests would otherwise inherit it.
    QLocale::setDefault(QLocale::c());
}
