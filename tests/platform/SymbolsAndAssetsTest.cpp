#include "platform/Assets.h"
#include "platform/SymbolCatalog.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace Qt::StringLiterals;

namespace {
int opaquePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}
} // namespace

TEST(SymbolCatalog, FillNamesTakeTheFilledWeight)
{
    EXPECT_TRUE(SymbolCatalog::isFilled("app.fill"));
    EXPECT_TRUE(SymbolCatalog::isFilled("checkmark.circle.fill"));
    EXPECT_TRUE(SymbolCatalog::isFilled("person.fill.badge.plus"));
    EXPECT_FALSE(SymbolCatalog::isFilled("doc.on.doc"));
    EXPECT_FALSE(SymbolCatalog::isFilled("fillable.thing"));
    ASSERT_TRUE(SymbolCatalog::contains("app.fill"));
    EXPECT_TRUE(SymbolCatalog::resourcePath("app.fill").startsWith(":/symbols/fill/"));
}

TEST(SymbolCatalog, EveryCataloguedSymbolDrawsInItsTint)
{
    const QColor tint(0x24, 0x30, 0x4A);
    for (const QString& name : SymbolCatalog::names()) {
        const QPixmap pixmap = SymbolCatalog::pixmap(name, QSize(24, 24), tint);
        const QImage image = pixmap.toImage();
        ASSERT_GT(opaquePixels(pixmap), 8) << name.toStdString();
        // Every drawn pixel carries the tint's colour.
        bool tinted = true;
        for (int y = 0; y < image.height() && tinted; ++y)
            for (int x = 0; x < image.width() && tinted; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 200)
                    tinted = std::abs(c.red() - tint.red()) < 4 && std::abs(c.blue() - tint.blue()) < 4;
            }
        EXPECT_TRUE(tinted) << name.toStdString();
    }
}

// Drawn symbols are kept for the next paint: the same request is the kept picture, and each tint, size and
// pixel ratio is drawn as its own.
TEST(SymbolCatalog, AKeptSymbolIsTheOneAskedFor)
{
    const QPixmap first = SymbolCatalog::pixmap("checkmark.circle.fill", QSize(16, 16), Qt::black, 1.0);
    EXPECT_EQ(SymbolCatalog::pixmap("checkmark.circle.fill", QSize(16, 16), Qt::black, 1.0).cacheKey(),
              first.cacheKey());
    const auto darkestRed = [](const QPixmap& pixmap) {
        const QImage image = pixmap.toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 200)
                    red = std::max(red, qRed(image.pixel(x, y)));
        return red;
    };
    struct Case {
        QSize size;
        QColor tint;
        qreal ratio;
        QSize pixels;
        int red;
    };
    for (const Case& c : {Case{{16, 16}, Qt::black, 1.0, {16, 16}, 0}, Case{{16, 16}, Qt::red, 1.0, {16, 16}, 255},
                          Case{{16, 16}, QColor(0xFF, 0, 0, 0x80), 1.0, {16, 16}, 0},
                          Case{{24, 24}, Qt::black, 1.0, {24, 24}, 0}, Case{{16, 16}, Qt::black, 2.0, {32, 32}, 0}}) {
        const QPixmap pixmap = SymbolCatalog::pixmap("checkmark.circle.fill", c.size, c.tint, c.ratio);
        EXPECT_EQ(pixmap.size(), c.pixels) << c.tint.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        // A half-transparent tint leaves no pixel nearly opaque.
        EXPECT_EQ(darkestRed(pixmap), c.red) << c.tint.name(QColor::HexArgb).toStdString();
    }
}

TEST(SymbolCatalog, AnUnknownNameDrawsAVisibleFallback)
{
    EXPECT_FALSE(SymbolCatalog::contains("no.such.symbol"));
    EXPECT_GT(opaquePixels(SymbolCatalog::pixmap("no.such.symbol", QSize(24, 24), Qt::black)), 8);
}

// Every symbol name written in the application's sources is in the catalogue, so a missing icon fails here
// rather than drawing the fallback on a user's screen. Symbol names are dotted lower-case words
// ("arrow.clockwise") or the first argument of a `symbol(` call; reverse-DNS names and file names are not.
TEST(SymbolCatalog, EverySymbolNamedInTheSourcesExists)
{
    const QString root = QStringLiteral(TOLVANE_SOURCE_DIR);
    static const QRegularExpression dotted(uR"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re"_s);
    static const QRegularExpression symbolCall(uR"re(\bsymbol\(\s*u?"([a-z][a-z0-9.]*)")re"_s);
    static const QRegularExpression notSymbol(
        uR"re(^(com|org|net|io|tolvane)\.|\.(pdf|json|png|jpe?g|svg|ext|mp3|wav|m4a|txt|desktop|service|partial|heic|webp|rtfd?|docx?|odt|pptx?|xml|html|tsv|md)$)re"_s);
    QSet<QString> missing;
    int files = 0;
    QDirIterator it(root + u"/src"_s, {u"*.cpp"_s, u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(u"/src/helper/"_s)) // the daemon draws nothing
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        ++files;
        for (const QRegularExpression* pattern : {&dotted, &symbolCall}) {
            for (auto match = pattern->globalMatch(text); match.hasNext();) {
                const QString name = match.next().captured(1);
                if (!notSymbol.match(name).hasMatch() && !SymbolCatalog::contains(name))
                    missing.insert(name + u" in "_s + path.mid(root.size() + 1));
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(missing.isEmpty()) << QStringList(missing.values()).join(u", "_s).toStdString();
}

TEST(Assets, LookupOrderAndFallbacks)
{
    EXPECT_FALSE(assets::exists(""));
    EXPECT_TRUE(assets::image("", QSize(16, 16)).isNull());
    EXPECT_TRUE(assets::exists("AppLogo"));
    EXPECT_FALSE(assets::exists("NoSuchAsset"));
    // A name with an extension looks for that file among the resources; without one, for a PNG.
    EXPECT_FALSE(assets::exists("NoSuchAsset.jpg"));

    const QPixmap logo = assets::image("AppLogo", QSize(32, 32));
    EXPECT_FALSE(logo.isNull());
    EXPECT_GT(opaquePixels(logo), 100);

    // With the catalogue gone every icon still draws its symbol.
    assets::setCatalogueDisabled(true);
    EXPECT_FALSE(assets::exists("AppLogo"));
    EXPECT_GT(opaquePixels(assets::imageOrSymbol("AppLogo", "app.fill", QSize(32, 32), Qt::black)), 50);
    assets::setCatalogueDisabled(false);
}
