/*
 * Pins down the plain value types: the stored names of the options, the byte limit worked out from
 * a target size, equality, and the JSON form of a history record. Nothing here touches the disk or
 * decodes an image. Raw names and the record's JSON are exact forms, so a changed spelling, a
 * changed field type or a looser date fails here. The limit and the JSON reader are also given
 * unusable input, which must end in a defined value or in no value.
 */
#include "image/DazurAdazoModels.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane {
namespace {

TEST(DazurAdazoModels, RawValuesAreExactCaseNames)
{
    EXPECT_EQ(fromRawValue<DazurAdazoOutputFormat>(QStringLiteral("jpg")), DazurAdazoOutputFormat::jpg);
    // The lookup is case-sensitive and knows no aliases. Text that matches no case yields no
    // value, not a default.
    EXPECT_FALSE(fromRawValue<DazurAdazoOutputFormat>(QStringLiteral("JPG")));
    EXPECT_FALSE(fromRawValue<DazurAdazoOutputFormat>(QStringLiteral("jpeg")));
    EXPECT_EQ(fromRawValue<DazurAdazoTargetSizeOption>(QStringLiteral("under500KB")),
              DazurAdazoTargetSizeOption::under500KB);
    // The shown title differs from the raw value, so the two cannot be swapped: "webp" is looked
    // up and "WEBP" is displayed.
    EXPECT_EQ(title(DazurAdazoOutputFormat::webp), QStringLiteral("WEBP"));
    // A new resize mode has to raise this count.
    EXPECT_EQ(allCases<DazurAdazoResizeMode>().size(), 4u);
    EXPECT_EQ(detail(DazurAdazoMetadataOption::remove), QStringLiteral("Strips EXIF, camera, and location data."));
}

TEST(DazurAdazoModels, ByteLimitsIncludingValuesThatAreNotNumbers)
{
    using T = DazurAdazoTargetSizeOption;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An empty limit means the size is not restricted. The kb value counts for custom alone; the
    // fixed options get 0 here and still give their own limits.
    struct Case {
        T option;
        double kb;
        std::optional<qint64> limit;
    };
    // A KB is 1024 bytes: 500 KB is 512000 and 1.5 KB is 1536. Custom results stay between 1 and
    // the largest qint64: 0.0001 KB is about 0.1 byte and becomes 1, as do zero, negatives and
    // NaN. Casting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // must be settled before the cast. 9007199254740992 is 2^53, and 2^53 × 1024 is 2^63, one more
    // than qint64 can hold.
    const std::vector<Case> cases = {
        {T::none, 800, std::nullopt},
        {T::none, nan, std::nullopt},
        {T::under500KB, 0, 512000},
        {T::under1MB, 0, 1048576},
        {T::under2MB, 0, 2097152},
        {T::custom, 800, 819200},
        {T::custom, 0.5, 512},
        {T::custom, 1.5, 1536},
        {T::custom, 0.0001, 1},
        {T::custom, 0, 1},
        {T::custom, -3, 1},
        {T::custom, nan, 1},
        {T::custom, -inf, 1},
        {T::custom, inf, std::numeric_limits<qint64>::max()},
        {T::custom, 1e300, std::numeric_limits<qint64>::max()},
        {T::custom, 9007199254740992.0, std::numeric_limits<qint64>::max()}, // × 1024 passes 2^63
    };
    for (const Case& c : cases)
        EXPECT_EQ(byteLimit(c.option, c.kb), c.limit) << rawValue(c.option).toStdString() << " " << c.kb;
}

TEST(DazurAdazoModels, EqualityFollowsIdentityStatusAndPayload)
{
    DazurAdazoItem item;
    item.id = QUuid::createUuid();
    DazurAdazoItem copy = item;
    // The name and thumbnail may differ without making items unequal; a changed status, below,
    // does.
    copy.displayName = QStringLiteral("other.png");
    copy.thumbnailData = QByteArray("x");
    EXPECT_EQ(item, copy);
    copy.status = DazurAdazoItemStatus::processing();
    EXPECT_NE(item, copy);

    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"));
    // The note is part of the completed status, so the same file and size with and without a note
    // are different.
    EXPECT_NE(DazurAdazoItemStatus::completed(url, 10, QStringLiteral("note")),
              DazurAdazoItemStatus::completed(url, 10, std::nullopt));
    // The text given to an unknown error stays out of the message, yet it still takes part in the
    // comparison that follows.
    EXPECT_EQ(DazurAdazoError::unknownWith(QStringLiteral("a")).message(),
              QStringLiteral("Dazur Adazo failed. Copy error report."));
    EXPECT_NE(DazurAdazoError::unknownWith(QStringLiteral("a")), DazurAdazoError::unknownWith(QStringLiteral("b")));
}

TEST(DazurAdazoModels, HistoryRecordJsonIsStrict)
{
    // The space in the file name is there to check URL encoding: it must be saved as %20 and read
    // back as the same URL.
    const DazurAdazoHistoryRecord record{QUuid::createUuid(),
                                         QStringLiteral("Holiday.HEIC"),
                                         QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/Holiday-jpg 2.jpg")),
                                         QStringLiteral("JPG"),
                                         123456,
                                         65432,
                                         *files::parseIsoDate(QStringLiteral("2026-12-15T05:09:21Z"))};
    const QJsonObject json = record.toJson();
    // An added or dropped field changes this count, and with it the files already saved.
    EXPECT_EQ(json.size(), 7);
    EXPECT_EQ(json[QStringLiteral("id")].toString(), record.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(json[QStringLiteral("createdAt")].toString(), QStringLiteral("2026-12-15T05:09:21Z"));
    EXPECT_EQ(json[QStringLiteral("outputURL")].toString(),
              QStringLiteral("file:///home/u/Downloads/Holiday-jpg%202.jpg"));
    EXPECT_EQ(DazurAdazoHistoryRecord::fromJson(json), record);

    // Changes one key of a record known to parse, so a refusal can be put down to that key.
    // Undefined stands for removing the key.
    auto broken = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = json;
        if (value.isUndefined())
            changed.remove(key);
        else
            changed[key] = value;
        return DazurAdazoHistoryRecord::fromJson(changed);
    };
    // The date must be present, in whole seconds and in UTC written as Z; a fraction or an offset
    // such as +01:00 is refused, not converted.
    EXPECT_FALSE(broken(QStringLiteral("createdAt"), QJsonValue::Undefined));
    EXPECT_FALSE(broken(QStringLiteral("createdAt"), QStringLiteral("2026-12-15T05:09:21.500Z")));
    EXPECT_FALSE(broken(QStringLiteral("createdAt"), QStringLiteral("2026-12-15T05:09:21+01:00")));
    EXPECT_FALSE(broken(QStringLiteral("id"), QStringLiteral("not-a-uuid")));
    // Sizes must be whole JSON numbers: neither the string "12" nor 1.5 is converted.
    EXPECT_FALSE(broken(QStringLiteral("resultSizeBytes"), QStringLiteral("12")));
    EXPECT_FALSE(broken(QStringLiteral("resultSizeBytes"), 1.5));
    // Ids are written in upper case but read in either case.
    EXPECT_TRUE(broken(QStringLiteral("id"), json[QStringLiteral("id")].toString().toLower()));
}

} // namespace
} // namespace tolvane
