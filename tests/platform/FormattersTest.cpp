/*
 * Checks the text that byteCount and mediumDateShortTime produce, comparing it with fixed strings
 * for chosen sizes, one fixed moment and explicit locales.
 */
#include "platform/Formatters.h"

#include <gtest/gtest.h>

TEST(ByteCount, UsesDecimalUnitsLikeAFileSizeFormatter)
{
    // Steps are powers of 1000, and rounding can carry into the next unit: 999499 stays 999 KB,
    // while 999500 rounds to 1000 KB and so becomes 1 MB. Megabytes keep one decimal, gigabytes
    // two, and trailing zeros go.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},         {1, "1 byte"},           {999, "999 bytes"},      {1000, "1 KB"},
        {1499, "1 KB"},         {1500, "2 KB"},          {250000, "250 KB"},      {999499, "999 KB"},
        {999500, "1 MB"},       {1000000, "1 MB"},       {1250000, "1.3 MB"},     {104857600, "104.9 MB"},
        {1500000000, "1.5 GB"}, {1234567890, "1.23 GB"}, {2000000000000, "2 TB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(tolvane::format::byteCount(bytes).toStdString(), text) << bytes;
}

TEST(MediumDateShortTime, DropsTheWeekdayAndAbbreviatesTheMonthInTheGivenLocale)
{
    const QDateTime moment(QDate(2026, 12, 16), QTime(14, 7));
    const QString american = tolvane::format::mediumDateShortTime(moment,
                                                                  QLocale(QLocale::English, QLocale::UnitedStates));
    // The character between 2:07 and PM is left out of both checks, because locale data differ in
    // which kind of space they put there.
    EXPECT_TRUE(american.startsWith(QStringLiteral("Dec 16, 2026, 2:07"))) << american.toStdString();
    EXPECT_TRUE(american.endsWith(QStringLiteral("PM"))) << american.toStdString();
    const QString german = tolvane::format::mediumDateShortTime(moment, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(german.toStdString(), "16. Dez. 2026, 14:07");
    EXPECT_EQ(tolvane::format::mediumDateShortTime(moment, QLocale::c()).toStdString(), "16 Dec 2026, 14:07");
}
