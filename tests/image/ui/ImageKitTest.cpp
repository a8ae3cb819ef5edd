/*
 * Exercises the image widgets through real Qt events and direct calls, then checks both what they
 * show and which callbacks they fire. Callbacks capture test locals by reference, so those
 * counters and lists are declared before the widget that uses them and outlive it. State reaches a
 * widget either through a getter it reads again or through a setter that updates it in place, and
 * the tests look at the same instance before and after a change. Widgets need a QApplication to
 * exist before a test body runs.
 */
#include "image/ui/ImageKit.h"

#include "kit/ActivitySpinner.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/MacToggle.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QDropEvent>
#include <QGlyphRun>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Kind = DazurAdazoItemStatus::Kind;

// A real press and release in the middle of the widget.
void clickAt(QWidget* widget)
{
    // Events carry both a local and a global position, so the centre is mapped as well. It comes
    // from the current size, so a caller that depends on a particular size must set it first.
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The last button argument is the set still held after the event: the left button for the
    // press, none for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers synchronously and leaves ownership with the caller, which is why stack
    // events work and a counter can be read as soon as this function returns.
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

TEST(ImageKit, DisabledButtonsIgnoreClicksAndKeepTheirOwnFaces)
{
    // One counter serves both buttons. While they are unavailable, two buttons tried in two ways
    // give four attempts, and it must stay 0.
    int calls = 0;
    IMGPrimaryButton primary(QStringLiteral("Process Images"), QStringLiteral("wand.and.stars"), true,
                             [&] { ++calls; });
    IMGSecondaryButton secondary(QStringLiteral("Clear All"), QStringLiteral("trash"), true, [&] { ++calls; });
    // The casts give the two different types one element type, so the list can be deduced.
    for (kit::Button* button : {static_cast<kit::Button*>(&primary), static_cast<kit::Button*>(&secondary)}) {
        button->resize(button->sizeHint());
        clickAt(button);
        // A programmatic click takes another route than mouse events. Because isEnabled() stays
        // true, Qt's own disabled check does not stop it, so the button has to refuse both routes
        // itself.
        button->click();
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(button->isEnabled()); // drawn by its own disabled face, not Qt's faded one
    }
    EXPECT_EQ(calls, 0);
    // The primary changes only its fill; the secondary is drawn at half opacity.
    EXPECT_EQ(primary.look().fill, kit::colors::disabledFill());
    EXPECT_EQ(primary.graphicsEffect(), nullptr);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(secondary.graphicsEffect());
    // A fatal assertion leaves the test here, so the opacity is not read through a null pointer.
    ASSERT_NE(fade, nullptr);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
    EXPECT_EQ(secondary.look().fill, kit::colors::lightFill());

    // The same objects become usable again. The secondary must drop its effect entirely, not
    // merely set it to full opacity, and one mouse click plus one programmatic click bring the
    // counter to 2.
    primary.setUnavailable(false);
    secondary.setUnavailable(false);
    EXPECT_EQ(primary.look().fill, kit::colors::ink());
    EXPECT_EQ(secondary.graphicsEffect(), nullptr);
    clickAt(&primary);
    secondary.click();
    EXPECT_EQ(calls, 2);
}

TEST(ImageKit, ChoiceRowSelectsTheBoundValueOnlyAndSetsItOnEveryClick)
{
    // A bound value outside the options selects nothing, which the row reports as index -1 rather
    // than falling back to the first chip.
    int value = 7; // not among the options
    QList<int> set;
    IMGChoiceRow<int> row(
        {1, 2, 3}, [](int n) { return QString::number(n); }, [&] { return value; },
        [&](int n) {
            value = n;
            set << n;
        });
    EXPECT_EQ(row.selectedIndex(), -1);
    // Chip 1 stands for option 2, since chips follow the order of the options. Two clicks
    // therefore record 2 twice, even though the second changes nothing.
    row.chips()[1]->click();
    EXPECT_EQ(row.selectedIndex(), 1);
    row.chips()[1]->click(); // the selected chip sets it again
    EXPECT_EQ(set, QList<int>({2, 2}));
    // The value changes behind the row's back here, so sync() is called to make the row read the
    // getter again; 3 is the option at index 2.
    value = 3;
    row.sync();
    EXPECT_EQ(row.selectedIndex(), 2);
}

TEST(ImageKit, ToggleRowShowsItsSubtitleOnlyWhenGivenAndWritesTheBinding)
{
    // Starts true so that the initial checked state has to come from the getter, and one click has
    // to write false back.
    bool on = true;
    IMGToggleRow plain(
        QStringLiteral("Auto-orient"), std::nullopt, [&] { return on; }, [&](bool v) { on = v; });
    EXPECT_EQ(plain.subtitleLabel(), nullptr);
    EXPECT_TRUE(plain.toggle()->isChecked());
    plain.toggle()->click();
    EXPECT_FALSE(on);
    IMGToggleRow described(
        QStringLiteral("Auto-orient"), QStringLiteral("Fix sideways photos automatically."), [&] { return on; },
        [](bool) {});
    ASSERT_NE(described.subtitleLabel(), nullptr);
    EXPECT_EQ(described.subtitleLabel()->text(), QStringLiteral("Fix sideways photos automatically."));
}

TEST(ImageKit, DropsHandOnLocalFilesOnceThenEveryItemIdAndIgnoreTheRest)
{
    const QUuid id = QUuid::createUuid();
    // Upper case without braces is the same form a dragged row puts in its text.
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString text;
        // Each inner list is one call of the files callback. An outer list with one entry
        // therefore means a single call with all paths, and an empty one means no call.
        QList<QStringList> files;
        QList<QUuid> ids;
    };
    // In the first case a.jpg appears twice among the urls but once in the expected list, so
    // repeats are dropped and the first-seen order is kept. The same drop also carries an id,
    // which must be delivered too.
    const Case cases[] = {
        {"two files and an id",
         {QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")),
          QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg"))},
         idText,
         {{QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.png")}},
         {id}},
        {"an id alone", {}, idText, {}, {id}},
        {"text that is no id", {}, QStringLiteral("holiday photos"), {}, {}},
        {"links that are not local files", {QUrl(QStringLiteral("https://example.com/a.jpg"))}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        QList<QStringList> files;
        QList<QUuid> ids;
        // Files and ids land in separate lists, so their relative order would be lost without this
        // shared log.
        QStringList order;
        IMGDropZone zone([] {}, [] {},
                         [&](const QStringList& f) {
                             files << f;
                             order << QStringLiteral("files");
                         },
                         [&](const QUuid& i) {
                             ids << i;
                             order << QStringLiteral("id");
                         });
        // Drag and drop events only point at the mime data, so it must outlive both of them.
        QMimeData mime;
        if (!c.urls.isEmpty())
            mime.setUrls(c.urls);
        if (!c.text.isEmpty())
            mime.setText(c.text);
        zone.resize(400, 300);
        // Entering marks the zone as targeted, even for data that will lead to no callback. The
        // drop then has to clear that mark in each case.
        QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &enter);
        EXPECT_TRUE(enter.isAccepted()) << c.name;
        EXPECT_TRUE(zone.isTargeted()) << c.name;
        QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &drop);
        EXPECT_TRUE(drop.isAccepted()) << c.name; // always accepted
        EXPECT_FALSE(zone.isTargeted()) << c.name;
        EXPECT_EQ(files, c.files) << c.name;
        EXPECT_EQ(ids, c.ids) << c.name;
        if (!files.isEmpty() && !ids.isEmpty()) {
            EXPECT_EQ(order.first(), QStringLiteral("files")) << c.name;
        }
    }
    // Raw image data with neither urls nor text is refused outright, unlike unusable text, which
    // is accepted and then ignored.
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));
    EXPECT_FALSE(IMGDropZone::accepts(picture));
}

DazurAdazoItem itemWith(DazurAdazoItemStatus status)
{
    DazurAdazoItem item;
    item.id = QUuid::createUuid();
    item.displayName = QStringLiteral("harbour.jpg");
    item.originalSizeBytes = 1000000;
    // Taken by value and moved in, so callers can pass a temporary status. Each call makes a new
    // id, so two items from here are never the same item.
    item.status = std::move(status);
    return item;
}

TEST(ImageKit, FileRowStatusAreasFollowTheItemInPlace)
{
    int removed = 0;
    QList<QUrl> revealed;
    int reports = 0;
    const QUrl output = QUrl::fromLocalFile(QStringLiteral("/tmp/harbour-balanced.webp"));
    IMGFileRow row(
        itemWith(DazurAdazoItemStatus::pending()), DazurAdazoOutputFormat::webp, [&] { ++removed; },
        [&](const QUrl& url) { revealed << url; }, [&] { ++reports; });
    row.resize(700, row.sizeHint().height());
    // isVisible() is false for a child whose window is not shown, so without this the visibility
    // checks below could not pass.
    row.show();
    struct Case {
        DazurAdazoItemStatus status;
        QString badge; // empty: no badge (processing)
        QString result;
        bool remove;
        bool reveal;
        bool errorLine;
        bool note;
    };
    // The cases run in order on one row, so each also checks that parts shown by the case before
    // are hidden again. Sizes use decimal units: 250000 bytes read as 250 KB and 1000000 as 1 MB.
    // The failed case must stay last, because the checks after the loop use its error line and
    // report button.
    const Case cases[] = {
        {DazurAdazoItemStatus::pending(), QStringLiteral("Pending"), QStringLiteral("Not processed yet"), true, false,
         false, false},
        {DazurAdazoItemStatus::processing(), {}, QStringLiteral("Not processed yet"), false, false, false, false},
        {DazurAdazoItemStatus::completed(output, 250000, std::nullopt), QStringLiteral("Done"),
         QStringLiteral("250 KB"), true, true, false, false},
        {DazurAdazoItemStatus::completed(output, 250000, QStringLiteral("Kept a safe quality floor.")),
         QStringLiteral("Done"), QStringLiteral("250 KB"), true, true, false, true},
        {DazurAdazoItemStatus::failed(DazurAdazoError::unknownWith(QStringLiteral("vips said no"))),
         QStringLiteral("Failed"), QStringLiteral("N/A"), true, false, true, false},
    };
    for (const Case& c : cases) {
        // Starting from the row's own item keeps the id, name and original size, so only the
        // status differs between cases.
        DazurAdazoItem item = row.item();
        item.status = c.status;
        row.setItem(item);
        // Processing has no badge text, so failure messages need a name for it.
        const QString what = c.badge.isEmpty() ? QStringLiteral("processing") : c.badge;
        EXPECT_EQ(row.statusBadge()->isVisible(), !c.badge.isEmpty()) << what.toStdString();
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(row.statusBadge()->text(), c.badge);
        }
        EXPECT_EQ(row.spinner()->isVisible(), c.badge.isEmpty());
        EXPECT_EQ(row.processingLabel()->isVisible(), c.badge.isEmpty());
        EXPECT_EQ(row.processingLabel()->text(), QStringLiteral("Processing…"));
        EXPECT_EQ(row.resultLabel()->text(), c.result) << what.toStdString();
        EXPECT_EQ(row.removeButton()->isVisible(), c.remove) << what.toStdString();
        EXPECT_EQ(row.revealButton()->isVisible(), c.reveal) << what.toStdString();
        EXPECT_EQ(row.errorLine()->isVisible(), c.errorLine) << what.toStdString();
        EXPECT_EQ(row.noteLabel()->isVisible(), c.note) << what.toStdString();
        EXPECT_EQ(row.sizeLabel()->text(), QStringLiteral("1 MB"));
        EXPECT_EQ(row.formatBadge()->text(), QStringLiteral("WEBP"));
    }
    // The unknown failure shows only its fixed sentence; its own text goes to the report alone.
    EXPECT_EQ(row.errorLabel()->text(), QStringLiteral("Dazur Adazo failed. Copy error report."));
    row.copyReportButton()->click();
    EXPECT_EQ(reports, 1);
    row.removeButton()->click();
    EXPECT_EQ(removed, 1);

    // The row is still in the failed state, which offers no reveal button, so it is completed
    // again before that button is clicked.
    DazurAdazoItem done = row.item();
    done.status = DazurAdazoItemStatus::completed(output, 1, std::nullopt);
    row.setItem(done);
    row.revealButton()->click();
    EXPECT_EQ(revealed, QList<QUrl>({output}));
    // The format badge follows the options of now.
    row.setOutputFormat(DazurAdazoOutputFormat::avif);
    EXPECT_EQ(row.formatBadge()->text(), QStringLiteral("AVIF"));
}

TEST(ImageKit, ADraggedRowCarriesItsIdAsUpperCaseTextAndAChipEvenWithoutAThumbnail)
{
    const DazurAdazoItem item = itemWith(DazurAdazoItemStatus::completed({}, 1, std::nullopt));
    // dragData hands over a raw pointer, and the test takes ownership of it.
    std::unique_ptr<QMimeData> mime(IMGFileRow::dragData(item));
    // 36 characters are 32 hex digits and 4 hyphens, so the braces are left out.
    EXPECT_EQ(mime->text().size(), 36);
    EXPECT_EQ(mime->text(), mime->text().toUpper());
    EXPECT_EQ(QUuid::fromString(mime->text()), item.id);
    EXPECT_FALSE(mime->hasUrls());
    const QPixmap chip = IMGFileRow::dragChip(item, 1.0);
    EXPECT_EQ(chip.height(), 44);
    // No thumbnail, or bytes that are no image: the placeholder square, never an empty picture.
    for (const std::optional<QByteArray>& data :
         {std::optional<QByteArray>(), std::optional<QByteArray>("not a png")}) {
        const QImage placeholder = IMGFileRow::thumbnail(data, 44, 9, 1.0).toImage();
        // Samples halfway across the 44 pixel square and 4 pixels below its top edge, where the
        // placeholder's fill must show.
        EXPECT_EQ(placeholder.pixelColor(22, 4), kit::colors::lightFill());
    }
}

TEST(ImageKit, ToolCardGridFitsColumnsOfAtLeast160CentredWithAtMost220Each)
{
    // Each entry is the available width, the columns and the column width, with 14 between
    // columns. Two columns need 160 + 14 + 160 = 334, so 333 still gives one, capped at 220. At
    // 900, five columns share 900 - 56 = 844, which rounds down to 168. A width of 100 is below
    // the minimum, yet keeps one column that shrinks to fit.
    const std::tuple<int, int, int> cases[] = {
        {100, 1, 100}, {333, 1, 220}, {334, 2, 160}, {900, 5, 168}, {1400, 8, 162}};
    for (const auto& [width, columns, column] : cases) {
        EXPECT_EQ(IMGToolCardGrid::columnCount(width), columns) << width;
        EXPECT_EQ(IMGToolCardGrid::columnWidth(width), column) << width;
    }
    int clicks = 0;
    IMGToolCardGrid grid;
    for (int i = 0; i < 5; ++i)
        grid.addCard(new IMGToolCard(QStringLiteral("eye.slash"), QStringLiteral("Clean Metadata"),
                                     QStringLiteral("Remove hidden camera and location data."), [&] { ++clicks; }));
    grid.resize(1000, grid.heightForWidth(1000));
    grid.show();
    const QRect first = grid.cards().first()->geometry();
    // Five columns share 1000 - 56 = 944, or 188 each after rounding down. They fill 996 with
    // their gaps, so the left margin is 2.
    EXPECT_EQ(first.width(), 188);
    EXPECT_GE(first.height(), 118);
    EXPECT_EQ(first.left(), (1000 - (5 * 188 + 4 * 14)) / 2);
    grid.resize(400, grid.heightForWidth(400)); // two columns; the fifth card sits centred in its row
    // Columns are (400 - 14) / 2 = 193 wide here, so a centred card starts near 103 and its
    // integer centre is about 199. The tolerance absorbs that rounding.
    EXPECT_NEAR(grid.cards()[4]->geometry().center().x(), 200, 2);
    clickAt(grid.cards()[2]);
    EXPECT_EQ(clicks, 1);
}

// A file's name is drawn as it is written ("3000x2000", not "3000×2000"), and its row's remove button is named
// after it.
TEST(ImageKit, AFileRowShowsItsNameAsWrittenAndNamesItsRemoveButtonAfterIt)
{
    // Fonts are registered before the row is built, so its label can resolve to them.
    fonts::registerBundledFonts();
    DazurAdazoItem item = itemWith(DazurAdazoItemStatus::pending());
    item.displayName = QStringLiteral("beach-3000x2000.jpg");
    IMGFileRow row(
        item, DazurAdazoOutputFormat::webp, [] {}, [](const QUrl&) {}, [] {});
    EXPECT_EQ(row.removeButton()->accessibleName(), QStringLiteral("Remove beach-3000x2000.jpg"));
    // Focus policies are bit flags, so the mask accepts any policy that includes reaching the
    // button with Tab.
    EXPECT_EQ(row.removeButton()->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

    // Shapes the text as one line and returns the glyph indexes that would be drawn. This shows
    // substitutions made by the font, which the label's text cannot reveal.
    auto glyphs = [](const QFont& font, const QString& text) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> ids;
        for (const QGlyphRun& run : layout.glyphRuns())
            ids += run.glyphIndexes();
        return ids;
    };
    const QFont shown = row.nameLabel()->font();
    const QList<quint32> name = glyphs(shown, item.displayName);
    // One glyph per character is what makes index 10 the x: "beach-" takes 0 to 5 and "3000" takes
    // 6 to 9. A ligature would shift the positions.
    ASSERT_EQ(name.size(), item.displayName.size());
    // An x shaped alone has no digits around it to trigger a substitution, so it serves as the
    // reference glyph.
    EXPECT_EQ(name[10], glyphs(shown, QStringLiteral("x")).value(0)) << "the x between the digits stays an x";
    // The plain UI font is what turns it into a multiplication sign (where the font has that form).
    const QFont plain = fonts::ui(12, QFont::DemiBold);
    // If the plain font also keeps the x, the check above could not have told the two fonts apart,
    // so the test reports itself as skipped instead of passed.
    if (glyphs(plain, item.displayName).value(10) == glyphs(plain, QStringLiteral("x")).value(0))
        GTEST_SKIP() << "this UI font keeps the x itself";
}

} // namespace
} // namespace tolvane
