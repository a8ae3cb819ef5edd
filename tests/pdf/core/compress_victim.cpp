// Compresses a PDF through the verified write, as the compress sheet does, and says "page N" after each
// page, so a test can kill it midway:
//   compress_victim INPUT PASSWORD OUTPUT
#include "pdf/core/PdfCompression.h"
#include "pdf/core/PdfPageOperations.h"
#include "pdf/core/VerifiedOutput.h"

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
        const PdfDocument source = openPDF(args[1], args[2]);
        writeVerifiedPDF(args[3], source.pageCount(), [&](const QString& temporary) {
            compressPDF(source, CompressionLevel::light, temporary, {}, [](int done, int) {
                std::printf("page %d\n", done);
                std::fflush(stdout);
            });
        });
    });
    return outcome ? 0 : 1;
}
