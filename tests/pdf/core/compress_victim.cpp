// Compresses a PDF and says "page N" after each page, so a test can kill it midway:
//   compress_victim INPUT PASSWORD OUTPUT
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfPageOperations.h"

#include <QGuiApplication>
#include <cstdio>

using namespace tolvane;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const auto outcome = captureFailure([&] {
        compressPDF(openPDF(args[1], args[2]), CompressionLevel::light, args[3], {}, [](int done, int) {
            std::printf("page %d\n", done);
            std::fflush(stdout);
        });
    });
    return outcome ? 0 : 1;
}
