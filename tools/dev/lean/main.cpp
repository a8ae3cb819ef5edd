// tolvane-dev: the developers' tool. See `tolvane-dev help`.
//
// Built twice from this file. tolvane-dev holds the page jobs of `probe pdf` (split, merge, extract, remove,
// reorder, rotate, crop, protect, unlock) and links only what they need (Qt Core and qpdf), so a page job starts
// without the drawing, image, media and speech libraries. tolvane-dev-pdf (TOLVANE_DEV_DRAWING) holds the PDF
// verbs that draw or decode (compress, pdf-to-images, page-numbers) with Qt Gui and Poppler. Every other verb runs
// in tolvane-dev-full. Each program replaces itself with the one beside it that runs the verb (same process,
// arguments and output).
#include "dev/DevRegistry.h"
#include "platform/Allocator.h"

#include <QFileInfo>
#ifdef TOLVANE_DEV_DRAWING
#include <QGuiApplication>
#else
#include <QCoreApplication>
#endif
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>
#include <vector>

namespace {

bool isVerb(const char* verb, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(verb, name) == 0)
            return true;
    return false;
}

// The program that runs these arguments: the full tool's name, the drawing one's, or none for this one.
const char* runnerOf(int argc, char* argv[])
{
    if (argc < 3 || std::strcmp(argv[1], "probe") != 0 || std::strcmp(argv[2], "pdf") != 0)
        return TOLVANE_DEV_FULL_NAME;
    if (argc < 4) // the usage
        return nullptr;
    // images-to-pdf, watermark and sign decode pictures through the image library: the full tool runs them.
    if (isVerb(argv[3], {"images-to-pdf", "watermark", "sign"}))
        return TOLVANE_DEV_FULL_NAME;
#ifndef TOLVANE_DEV_DRAWING
    // Verbs that render, draw text or decode pictures need Qt Gui, Poppler and the image library.
    if (isVerb(argv[3], {"compress", "pdf-to-images", "page-numbers"}))
        return TOLVANE_DEV_DRAWING_NAME;
#endif
    return nullptr;
}

int runTool(const char* name, char* argv[])
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "tolvane-dev: cannot find its own path: %s\n", std::strerror(errno));
        return 127;
    }
    self[length] = '\0';
    const QByteArray path = QFile::encodeName(QFileInfo(QFile::decodeName(self)).absolutePath()) + "/" + name;
    ::execv(path.constData(), argv);
    std::fprintf(stderr, "tolvane-dev: cannot run %s: %s\n", path.constData(), std::strerror(errno));
    return 127;
}

} // namespace

int main(int argc, char* argv[])
{
    if (const char* runner = runnerOf(argc, argv))
        return runTool(runner, argv);
    tolvane::allocator::tuneForManySmallObjects();
#ifdef TOLVANE_DEV_DRAWING
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv); // a page job draws nothing
#endif
    QCoreApplication::setApplicationName(QStringLiteral("tolvane-dev"));
    const auto& probes = tolvane::dev::probes();
    const auto it = probes.find(QStringLiteral("pdf"));
    if (it == probes.end())
        return 2;
    return it->second.probe(tolvane::dev::DevArgs(QCoreApplication::arguments().mid(3)));
}
