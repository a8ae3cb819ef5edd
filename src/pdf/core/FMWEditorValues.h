/*
 * Holds the plain values that the PDF editing tools pass around: signature stamps with their
 * undoable actions, watermark settings, images-to-PDF settings and split groups. A stamp refers to
 * its picture by asset id, so several stamps can share one image. Equality is member by member,
 * except where a kind decides which members count or where an image would have to be compared;
 * there it is written by hand.
 */
#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <utility>
#include <variant>

namespace tolvane {

// ---- Signatures -------------------------------------------------------------------------------------

struct SignaturePlacement {
    // Fresh for each default-constructed stamp, but a copy keeps it, so a duplicate has to be
    // given a new one.
    QUuid id = QUuid::createUuid();
    // Matches SignatureAsset::id; a stamp whose asset is not registered is left out of the signed
    // save.
    QUuid assetID;
    int pageIndex = 0;
    QRectF pdfRect; // page space (media box, before rotation), points, y up
    double rotationDegrees = 0;
    bool operator==(const SignaturePlacement&) const = default;
};

struct SignatureAsset {
    QUuid id = QUuid::createUuid();
    QImage image;
    // Equal by id only: the image is not compared.
    bool operator==(const SignatureAsset& other) const { return id == other.id; }
};

// One undoable step. It holds whole values rather than references, so it can be replayed after the
// stamp has left the list.
struct SignatureEditorAction {
    struct Add {
        SignaturePlacement placement;
        // Kept so that redo can register the image again.
        SignatureAsset asset;
    };
    struct Delete {
        SignaturePlacement placement;
    };
    // Also serves a move to another page, since both sides carry the page index.
    struct Transform {
        QUuid id;
        SignaturePlacement before;
        SignaturePlacement after;
    };
    struct Duplicate {
        // Undo uses only its id, to select the original again.
        SignaturePlacement original;
        SignaturePlacement copy;
    };
    // A new alternative also needs a branch in FMWSignatureEditorController::applyAction, which
    // passes over one it does not know.
    std::variant<Add, Delete, Transform, Duplicate> value;
};

// What the signed save needs: the document to open (its own copy, off the GUI thread) and each stamp
// with the image to draw, in drawing order.
struct SaveInputs {
    QString path;
    QString password;
    QList<std::pair<SignaturePlacement, QImage>> placements;
};

// ---- Watermark --------------------------------------------------------------------------------------

enum class FMWWatermarkMode { single, fullPage, tiled };
enum class FMWWatermarkFontWeight { regular, medium, semibold, bold };

struct FMWWatermarkContent {
    enum class Kind { text, image };
    Kind kind = Kind::text;
    QString text;
    QUrl imageURL;
    // Both makers fill the members in declaration order, so reordering the members would break
    // them.
    static FMWWatermarkContent makeText(const QString& text) { return {Kind::text, text, {}}; }
    static FMWWatermarkContent makeImage(const QUrl& url) { return {Kind::image, {}, url}; }
    bool operator==(const FMWWatermarkContent& other) const
    {
        // Only the member that the kind selects counts; a leftover URL does not make two texts
        // differ.
        return kind == other.kind && (kind == Kind::text ? text == other.text : imageURL == other.imageURL);
    }
};

struct FMWRGBAColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const FMWRGBAColor&) const = default;
};

struct FMWWatermarkPlacement {
    QRectF rect; // page points, y up, as displayed (after the page's rotation)
    // No value and 0 are distinct and compare unequal.
    std::optional<double> rotationDegrees;
    bool operator==(const FMWWatermarkPlacement&) const = default;
};

struct FMWWatermarkConfiguration {
    FMWWatermarkContent content;
    FMWWatermarkMode mode = FMWWatermarkMode::single;
    std::optional<QString> fontName;
    FMWWatermarkFontWeight fontWeight = FMWWatermarkFontWeight::regular;
    double fontSize = 0;
    FMWRGBAColor color;
    double opacity = 1;
    double rotationDegrees = 0;
    // No set and an empty set are distinct values and compare unequal.
    std::optional<QSet<int>> affectedPageIndices;
    std::optional<FMWWatermarkPlacement> defaultPlacement;
    QMap<int, FMWWatermarkPlacement> pagePlacements;
    double horizontalSpacing = 0;
    double verticalSpacing = 0;
    int horizontalRepetitions = 0;
    int verticalRepetitions = 0;
    bool operator==(const FMWWatermarkConfiguration&) const = default;
};

// ---- Images to PDF ----------------------------------------------------------------------------------

struct FMWImagePageSize {
    enum class Kind { image, a4, letter, custom };
    Kind kind = Kind::image;
    double width = 0; // custom only
    double height = 0; // custom only
    static FMWImagePageSize image() { return {Kind::image, 0, 0}; }
    static FMWImagePageSize a4() { return {Kind::a4, 0, 0}; }
    static FMWImagePageSize letter() { return {Kind::letter, 0, 0}; }
    static FMWImagePageSize custom(double w, double h) { return {Kind::custom, w, h}; }
    bool operator==(const FMWImagePageSize& other) const
    {
        // Must stay in step with qHash: values equal here have to hash alike, or a QHash lookup
        // could miss them.
        return kind == other.kind && (kind != Kind::custom || (width == other.width && height == other.height));
    }
};
size_t qHash(const FMWImagePageSize& size, size_t seed = 0);

enum class FMWImageOrientation { automatic, portrait, landscape };
enum class FMWImageFitMode { fit, fill, actualSize };

struct FMWImageMargins {
    double top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const FMWImageMargins&) const = default;
};

struct FMWImagePDFSettings {
    FMWImagePageSize pageSize = FMWImagePageSize::image();
    FMWImageOrientation orientation = FMWImageOrientation::automatic;
    FMWImageFitMode fitMode = FMWImageFitMode::fit;
    FMWImageMargins margins;
    bool operator==(const FMWImagePDFSettings&) const = default;
};

struct FMWImagePDFItem {
    // Part of the equality, so the same file added twice with the same settings gives two unequal
    // items.
    QUuid id = QUuid::createUuid();
    QUrl sourceURL;
    int rotationDegrees = 0;
    FMWImagePDFSettings settings;
    bool operator==(const FMWImagePDFItem&) const = default;
};

// ---- Split ------------------------------------------------------------------------------------------

struct FMWSplitGroup {
    QUuid id = QUuid::createUuid();
    // Zero-based, and the order matters: 2, 1, 0 is not a contiguous range.
    QList<int> pageIndices;
    QString proposedFileName;
    bool operator==(const FMWSplitGroup&) const = default;

    // first…last when the pages are one full ascending run; nothing otherwise.
    std::optional<std::pair<int, int>> contiguousRange() const;
    // Whether the groups, in order, are full ascending runs that together are 0…pageCount − 1.
    static bool isContiguousPartition(const QList<FMWSplitGroup>& groups, int pageCount);
};

} // namespace tolvane
