// tolvane-dev: the developers' tool. See `tolvane-dev help`.
//
// This program holds the PDF verbs (`probe pdf …`) and links only what they need (Qt Core and Gui, qpdf,
// Poppler), so a PDF job starts without the media, speech and image libraries. Every other verb runs in
// tolvane-dev-full, built beside it, which this program replaces itself with (same process, arguments and
// output).
#include "dev/DevRegistry.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Whether the lean program runs these arguments itself.
bool runsHere(int argc, char* argv[])
{
    if (argc < 3 || std::strcmp(argv[1], "probe") != 0 || std::strcmp(argv[2], "pdf") != 0)
        return false;
    // images-to-pdf, watermark and sign decode pictures through the image library: the full tool runs them.
    return argc < 4
        || (std::strcmp(argv[3], "images-to-pdf") != 0 && std::strcmp(argv[3], "watermark") != 0
            && std::strcmp(argv[3], "sign") != 0);
}

int runFullTool(char* argv[])
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "tolvane-dev: cannot find its own path: %s\n", std::strerror(errno));
        return 127;
    }
    self[length] = '\0';
    const QByteArray full = QFile::encodeName(QFileInfo(QFile::decodeName(self)).absolutePath())
        + "/" TOLVANE_DEV_FULL_NAME;
    ::execv(full.constData(), argv);
    std::fprintf(stderr, "tolvane-dev: cannot run %s: %s\n", full.constData(), std::strerror(errno));
    return 127;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!runsHere(argc, argv))
        return runFullTool(argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tolvane-dev"));
    const auto& probes = tolvane::dev::probes();
    const auto it = probes.find(QStringLiteral("pdf"));
    if (it == probes.end())
        return 2;
    return it->second.probe(tolvane::dev::DevArgs(QGuiApplication::arguments().mid(3)));
}
