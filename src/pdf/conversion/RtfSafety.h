#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane::pdfConversionDocumentRenderer {

// One control word of RTF: its letters (case kept) or the one character of a control symbol, its numeric
// parameter, and the index after it and its delimiter.
struct RTFControlWord {
    QString word;
    std::optional<qint64> parameter;
    qsizetype end = 0;
};

// A picture cut out of an RTF document, with the placeholder that took its place.
struct RTFEmbeddedPicture {
    QString token;
    QByteArray data;
    QImage image;
    std::optional<double> widthPoints;
    std::optional<double> heightPoints;
};

// Reads the control word at a backslash.
RTFControlWord readRTFControlWord(const QByteArray& bytes, qsizetype index);

// Refuses broken groups and binary blocks, and linked or external content (fields, objects, linked
// files and style sheets, templates, HTML carried over; NeXTGraphic unless allowed).
void scanRTF(const QByteArray& bytes, bool allowNeXTGraphic);

// Cuts every picture group out, decodes it, and puts a unique placeholder group in its place.
std::pair<QByteArray, QList<RTFEmbeddedPicture>> replacePicturesWithPlaceholders(const QByteArray& bytes);

// The bytes without the groups that start with the control word (their braces included), found as picture
// groups are (binary data skipped). Used to drop \nonshppict alternatives before pictures are read.
QByteArray removingGroups(const QByteArray& bytes, const QString& word);

bool isPictureGroupStart(const QByteArray& bytes, qsizetype index);
std::optional<qsizetype> matchingGroupEnd(const QByteArray& bytes, qsizetype start);
QList<std::pair<qsizetype, qsizetype>> findPictureGroups(const QByteArray& bytes);
std::optional<QByteArray> pictureData(const QByteArray& group);
std::optional<qint64> controlWordParameter(const QString& name, const QByteArray& bytes);

} // namespace tolvane::pdfConversionDocumentRenderer
