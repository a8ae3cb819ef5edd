#pragma once

// Small files for the HTML and SVG tests: a folder with a document and its neighbours, raster images
// made by Qt at test time.

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace tolvane::test {

inline QByteArray pngBytes(int width = 4, int height = 3, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray imageBytes(const char* format, int width = 5, int height = 7)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A folder holding "doc.html" and whatever the test writes beside it.
class DocumentFolder {
public:
    DocumentFolder() : m_path(makeTempFolder(QStringLiteral("html"))) {}
    QString path() const { return m_path; }
    QString document() const { return m_path + QStringLiteral("/doc.html"); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString file = m_path + u'/' + name;
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return file;
    }
    QString writeDocument(const QString& html) const { return write(QStringLiteral("doc.html"), html.toUtf8()); }

private:
    QString m_path;
};

// A page (1-based) drawn by pdftoppm at `dpi` (72: one pixel per point).
inline QImage pdfPageImage(const QString& pdf, int page = 1, int dpi = 72)
{
    const QString prefix = makeTempFolder(QStringLiteral("ppm")) + QStringLiteral("/page");
    const QString n = QString::number(page);
    if (runCommand(QStringLiteral("pdftoppm"),
                   {"-r", QString::number(dpi), "-f", n, "-l", n, "-png", "-singlefile", pdf, prefix})
        != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace tolvane::test
