/*
 * Builds the About page once, in the constructor, from an Options value; nothing on it is
 * refreshed later. The small helpers make the repeated pieces (cards, feature rows, bullets,
 * version boxes) and the constructor stacks them in one scrolling column, with a two-column grid
 * of cards below the feature list. Addresses travel from Options into the link tiles, where an
 * empty one turns the tile into a disabled "Coming soon" tile. The link tile and the round picture
 * paint themselves, so their size methods and their paint code have to agree on the same numbers.
 */
#include "settings/ui/AboutView.h"

#include "kit/CardGrid.h"
#include "kit/Cards.h"
#include "kit/Icons.h"
#include "kit/KitColors.h"
#include "kit/KitLabel.h"
#include "kit/KitPaint.h"
#include "kit/PageScroll.h"
#include "platform/Assets.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/SymbolCatalog.h"
#include "platform/Workspace.h"
#include "settings/BundleInfo.h"
#include "settings/SiteLinks.h"
#include "settings/ui/SettingsUi.h"
#include "system/MacControlService.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace tolvane {

using kit::KitLabel;
using kit::label;
using namespace kit::colors;

namespace {

KitLabel* bodyText(const QString& text, int size = 14)
{
    KitLabel* body = label(text, size, QFont::Normal, slate());
    body->setLineSpacing(3);
    return body;
}

ContentCard* aboutCard(const QString& title, const QString& icon, std::optional<QString> asset, const QString& subtitle,
                       const QColor& accent = ink())
{
    return new ContentCard(title, icon, std::move(asset), subtitle, accent, Qt::white, line());
}

// A card centred in a frame of at least `minimumHeight`.
QWidget* framed(QWidget* card, int minimumHeight)
{
    // The equal stretches above and below share the spare height, so a card shorter than its frame
    // sits in the middle instead of being pulled tall.
    auto* frame = new QWidget;
    frame->setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    column->addWidget(card);
    column->addStretch(1);
    return frame;
}

// A rounded cream box with a sand outline around `layout`.
class OutlinedBox : public QWidget {
public:
    OutlinedBox(qreal radius, int inset) : m_radius(radius)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->setSpacing(0);
    }
    // The cast holds because the constructor installs a QVBoxLayout; a box given another kind of
    // layout would break it.
    QVBoxLayout* column() const { return static_cast<QVBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override { kit::paintBox(this, m_radius, palette::softSurface(), line()); }

private:
    qreal m_radius;
};

QWidget* featureRow(const QString& icon, const QString& asset, const QString& title, const QString& subtitle)
{
    auto* box = new OutlinedBox(16, 12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // An empty asset name is passed on as no asset at all, and the tile's last size argument then
    // drops from 42 to 24.
    const bool hasAsset = !asset.isEmpty();
    auto* tile = new TolvaneIconTile(icon, hasAsset ? std::optional<QString>(asset) : std::nullopt, ink(), 46, 12,
                                     hasAsset ? 42 : 24);
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(title, 14, QFont::DemiBold, ink()));
    KitLabel* detail = label(subtitle, 12, QFont::Normal, slate());
    detail->setLineSpacing(2);
    texts->addWidget(detail);
    // Takes the height left over when the tile is taller than the two texts, so they stay at the
    // top beside it.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    box->column()->addLayout(row);
    box->setAccessibleName(title);
    return box;
}

QWidget* privacyBullet(const QString& text)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mark = kit::symbol(u"checkmark.circle.fill"_s, 12, ink());
    auto* markBox = new QVBoxLayout;
    // The mark starts 2 points below the row's top, and the stretch under it keeps it beside the
    // first line when the sentence wraps.
    markBox->setContentsMargins(0, 2, 0, 0);
    markBox->addWidget(mark);
    markBox->addStretch(1);
    row->addLayout(markBox);
    row->addWidget(label(text, 12, QFont::Medium, slate()), 1);
    return holder;
}

QWidget* versionInfo(const QString& caption, const QString& value)
{
    auto* box = new OutlinedBox(14, 12);
    box->column()->setSpacing(3);
    box->column()->addWidget(label(caption, 11, QFont::DemiBold, muted()));
    box->column()->addWidget(
        new KitLabel(value, settingsui::monoFont(13, QFont::DemiBold), ink(), KitLabel::Lines::elide));
    // The box is named with caption and value together, so the whole value can still be read out
    // when the painted one is elided.
    box->setAccessibleName(caption + u' ' + value);
    return box;
}

} // namespace

// Whether the address is empty decides the tile's state here, once: m_url has no setter, so
// enabled state, cursor and accessible name cannot drift apart from what paintEvent() draws.
AboutLinkButton::AboutLinkButton(const QString& title, const QString& urlString, QWidget* parent)
    : QAbstractButton(parent), m_url(urlString)
{
    setText(title);
    setEnabled(!m_url.isEmpty());
    setCursor(m_url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(m_url.isEmpty() ? title + u", coming soon"_s : title);
    // Lets the tile fill its grid column; a caller that wants a narrower tile has to set another
    // policy, as the maker's card does.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &AboutLinkButton::openLink);
}

// Public, so it can be called without a click and checks the address itself. Strict parsing makes
// a malformed address invalid instead of repairing it, and an invalid or empty one does nothing.
void AboutLinkButton::openLink()
{
    const QUrl url(m_url, QUrl::StrictMode);
    if (m_url.isEmpty() || !url.isValid())
        return;
    workspace::openUrl(url);
}

QSize AboutLinkButton::sizeHint() const
{
    const QFontMetrics title(fonts::ui(12, QFont::DemiBold));
    // The title, both 12-point side insets (24), the gap of 6 + 8 and the 12-point symbol. A title
    // 100 points wide gives 150, and paintEvent() takes the same 50 off again, which leaves
    // exactly 100 for the text.
    return {title.horizontalAdvance(text()) + 24 + 6 + 8 + 12, 48};
}

// At 80 points the insets, gap and symbol leave 30 for the title, which is then elided.
QSize AboutLinkButton::minimumSizeHint() const { return {80, 48}; }

void AboutLinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    // The half-point inset keeps an outline centred on the shape's edge inside the widget, where
    // it is not cut off.
    kit::paintFramedShape(painter, kit::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12),
                          palette::softSurface(), line());
    const bool available = !m_url.isEmpty();
    const QRectF inner = QRectF(rect()).adjusted(12, 8, -12, -8);
    const QFont titleFont = fonts::ui(12, QFont::DemiBold);
    const QFont noteFont = fonts::ui(10, QFont::Medium);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF noteMetrics(noteFont);
    const qreal symbolSide = 12;
    const qreal textWidth = inner.width() - symbolSide - 14;
    // The text block is one line, or two lines with 2 points between them, and is centred as a
    // whole. With line heights of 15 and 12 the two-line block is 29 high; in a 48-point tile it
    // starts at 24 - 14.5 = 9.5.
    const qreal height = titleMetrics.height() + (available ? 0 : 2 + noteMetrics.height());
    qreal y = inner.center().y() - height / 2;
    painter.setFont(titleFont);
    painter.setPen(available ? ink() : slate());
    painter.drawText(QRectF(inner.left(), y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    if (!available) {
        y += titleMetrics.height() + 2;
        painter.setFont(noteFont);
        painter.setPen(muted());
        painter.drawText(QRectF(inner.left(), y, textWidth, noteMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         u"Coming soon"_s);
    }
    const QRectF symbolRect(inner.right() - symbolSide, inner.center().y() - symbolSide / 2, symbolSide, symbolSide);
    const QPixmap symbol = SymbolCatalog::pixmap(available ? u"arrow.up.right"_s : u"clock"_s, QSize(12, 12),
                                                 available ? ink() : muted(), kit::pixelRatio(painter));
    // The target is in logical points and the source in the pixmap's own pixels, so a pixmap made
    // for a dense screen still covers 12 points.
    painter.drawPixmap(symbolRect, symbol, symbol.rect());
    // Painted last, so that the ring lies on top of the box.
    if (hasFocus())
        kit::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 12, ink());
}

FounderImage::FounderImage(qreal zoom, qreal verticalShift, QWidget* parent)
    : QWidget(parent), m_zoom(zoom), m_shift(verticalShift)
{
    // paintEvent() uses this size as fixed numbers (88, its centre 44, the disc of 87), so a new
    // size has to be changed there too.
    setFixedSize(88, 88);
}

void FounderImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0.5, 0.5, 87, 87);
    QPainterPath circle;
    circle.addEllipse(disc);
    painter.save();
    painter.setClipPath(circle);
    // With a zoom of 2.2 the picture is 193.6 points wide and starts at 44 - 96.8 = -52.8. A shift
    // of -52 moves its top to -104.8 and its bottom to 88.8, just below the disc's end at 87.5; a
    // shift beyond about -53.3 would leave a gap at the bottom.
    const qreal side = 88 * m_zoom;
    const QPixmap photo = assets::image(u"DeveloperProfile"_s, QSize(int(side), int(side)), kit::pixelRatio(painter));
    if (!photo.isNull()) {
        const QRectF target(44 - side / 2, 44 - side / 2 + m_shift, side, side);
        painter.drawPixmap(target, photo, photo.rect());
    } else {
        painter.fillPath(circle, palette::softSurface());
        const QPixmap person = SymbolCatalog::pixmap(u"person.fill"_s, QSize(34, 34), muted(),
                                                     kit::pixelRatio(painter));
        // 27 is (88 - 34) / 2, which centres the 34-point symbol.
        painter.drawPixmap(QRectF(27, 27, 34, 34), person, person.rect());
    }
    // The clip has to go before the outline is drawn, or the outer half of the line would be cut
    // away.
    painter.restore();
    kit::strokeShape(painter, circle, line(), 1);
}

AboutView::Options AboutView::Options::standard()
{
    // The dock name is not listed, so it keeps its default; a caller on a desktop with another
    // name for it sets it afterwards.
    return {sitelinks::website(), sitelinks::makerProfile(), applicationInfo()};
}

// The options are read only while the page is built. The widgets made here have no parent at
// first; the layouts and cards they are put into take them over.
AboutView::AboutView(Options options, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"AboutView"_s);
    QVBoxLayout* column = installScrollingPage(this);

    auto* intro = aboutCard(u"Tolvane"_s, u"sparkles"_s, u"AboutIcon"_s,
                            u"Tiny reactions and quick controls for your computer."_s);
    intro->setContent(bodyText(u"Tolvane adds playful sound reactions, battery moments and practical desktop controls "
                               "into one lightweight tray app."_s));
    column->addWidget(intro);

    auto* overview = new BentoCard(Qt::white, line());
    auto* overviewColumn = new QVBoxLayout;
    overviewColumn->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new TolvaneIconTile(u"square.grid.2x2"_s, u"ComputerIcon"_s, ink(), 44, 12, 25), 0,
                      Qt::AlignVCenter);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(3);
    headerTexts->addWidget(label(u"What it does"_s, 17, QFont::DemiBold, ink()));
    headerTexts->addWidget(
        label(u"Useful desktop tools, media tools, file tools, and playful reactions."_s, 12, QFont::Normal, slate()));
    header->addLayout(headerTexts, 1);
    overviewColumn->addLayout(header);
    auto* features = new QVBoxLayout;
    features->setSpacing(10);
    // The dock's name comes from the options, so the sentence uses the word this desktop uses.
    features->addWidget(featureRow(
        u"slider.horizontal.3"_s, u"ControlsIcon"_s, u"Desktop Controls"_s,
        u"Quick tools for desktop, %1, sleep, cleaning, disks, and Trash."_s.arg(dockInSentence(options.dockName))));
    features->addWidget(featureRow(u"arrow.down.circle.fill"_s, u"DidoduzeViriruroNavIcon"_s, u"Download Videos"_s,
                                   u"Save supported public video links as video or audio."_s));
    features->addWidget(featureRow(u"wand.and.stars"_s, u"VaraVadidEdodIcon"_s, u"RID Adazi"_s,
                                   u"Merge, split, compress, protect, and organise everyday PDFs."_s));
    features->addWidget(featureRow(u"photo.on.rectangle.angled"_s, u"DazurAdazoIcon"_s, u"Zuzeda"_s,
                                   u"Convert, compress, resize, and clean image metadata."_s));
    features->addWidget(
        featureRow(u"hand.tap.fill"_s, u"KnockIcon"_s, u"Dudar Udi Dev"_s,
                   u"Play a sound or trigger an action when your computer detects a real knock or tap."_s));
    features->addWidget(featureRow(u"battery.100.bolt"_s, u"BatterySoundIcon"_s, u"Battery Sounds"_s,
                                   u"Add sounds for charging, unplugging, low battery, and full battery moments."_s));
    overviewColumn->addLayout(features);
    overview->setContentLayout(overviewColumn);
    column->addWidget(overview);

    auto* grid = new CardGrid(CardGrid::Spacing{18, 18});
    grid->setColumns(2);

    auto* privacy = aboutCard(u"Privacy-first by design"_s, u"hand.raised.fill"_s, std::nullopt, QString());
    auto* privacyColumn = new QVBoxLayout;
    privacyColumn->setSpacing(12);
    privacyColumn->addWidget(bodyText(u"Tolvane is built to keep personal things local. Custom sounds stay on your "
                                      "computer, and permissions are used only for the features you turn on."_s));
    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(8);
    for (const QString& promise :
         {u"Custom sounds stay on your computer"_s, u"File and image tools process selected files locally"_s,
          u"Permissions are used only for features you turn on"_s})
        bullets->addWidget(privacyBullet(promise));
    privacyColumn->addLayout(bullets);
    privacy->setContentLayout(privacyColumn);
    // The grid's cards go in as privacy, maker, links, version, each in a frame with its own
    // minimum height, so a card with little text still takes up a fair share of the page.
    grid->addCard(framed(privacy, 252));

    auto* maker = aboutCard(u"Who built Tolvane"_s, u"person.crop.circle.fill"_s, std::nullopt,
                            u"Founder and creator of Tolvane."_s);
    auto* makerColumn = new QVBoxLayout;
    makerColumn->setSpacing(12);
    auto* makerRow = new QHBoxLayout;
    makerRow->setSpacing(16);
    makerRow->addWidget(new FounderImage(2.2, -52), 0, Qt::AlignTop);
    makerRow->addWidget(bodyText(u"I built Tolvane from a simple idea: your computer should feel a little more alive, "
                                 "without becoming complicated."_s),
                        1);
    makerColumn->addLayout(makerRow);
    auto* profile = new AboutLinkButton(u"The maker's profile"_s, options.makerProfile);
    profile->setObjectName(u"FounderProfileLink"_s);
    // Replaces the tile's expanding width, so that it keeps 200 points here rather than filling
    // the card.
    profile->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    profile->setFixedWidth(200);
    makerColumn->addWidget(profile);
    maker->setContentLayout(makerColumn);
    grid->addCard(framed(maker, 190));

    auto* links = aboutCard(u"Links"_s, u"link"_s, std::nullopt, QString());
    auto* linkGrid = new QGridLayout;
    linkGrid->setHorizontalSpacing(10);
    linkGrid->setVerticalSpacing(10);
    const QString site = options.website;
    // Works on the address from the options, not on the build setting, so a page made with other
    // options links consistently. Without a site it returns an empty string, not a bare path, and
    // the tile is disabled.
    auto page = [&site](const QString& path) { return site.isEmpty() ? QString() : site + path; };
    const QList<std::pair<QString, QString>> tiles{{u"Website"_s, site},
                                                   {u"Privacy Policy"_s, page(u"/privacy"_s)},
                                                   {u"Terms of Use"_s, page(u"/terms"_s)},
                                                   {u"Support"_s, page(u"/contact"_s)},
                                                   {u"Creator Profile"_s, options.makerProfile}};
    // Fills two columns row by row: index 3 lands in row 1, column 1, and the fifth tile, index 4,
    // stands alone in row 2, column 0.
    for (int i = 0; i < tiles.size(); ++i)
        linkGrid->addWidget(new AboutLinkButton(tiles[i].first, tiles[i].second), i / 2, i % 2);
    // Equal stretch shares spare width evenly between the columns, however long the titles are.
    linkGrid->setColumnStretch(0, 1);
    linkGrid->setColumnStretch(1, 1);
    links->setContentLayout(linkGrid);
    grid->addCard(framed(links, 190));

    auto* version = aboutCard(u"Version"_s, u"number"_s, std::nullopt, QString(), slate());
    auto* versions = new QHBoxLayout;
    versions->setSpacing(10);
    versions->addWidget(versionInfo(u"Version"_s, bundleInfoString(u"CFBundleShortVersionString"_s, options.info)), 1);
    versions->addWidget(versionInfo(u"Build"_s, bundleInfoString(u"CFBundleVersion"_s, options.info)), 1);
    version->setContentLayout(versions);
    grid->addCard(framed(version, 150));
    column->addWidget(grid);

    auto* footnote = label(u"The name Tolvane was inspired by someone dear to its maker."_s, 11, QFont::Normal, muted(),
                           KitLabel::Lines::single);
    auto* footRow = new QHBoxLayout;
    footRow->addStretch(1);
    footRow->addWidget(footnote);
    footRow->addStretch(1);
    column->addSpacing(6);
    column->addLayout(footRow);
    // Takes the height left over in a tall window, so the content stays at the top.
    column->addStretch(1);
}

} // namespace tolvane
