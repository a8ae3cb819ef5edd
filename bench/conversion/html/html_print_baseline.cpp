// The bare Chromium print that the HTML side-by-side measures against: load one file in Qt WebEngine and
// print it once to PDF at the given page size (points), nothing else.
// html_print_baseline IN.html OUT.pdf WIDTH HEIGHT
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: html_print_baseline IN.html OUT.pdf WIDTH HEIGHT\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QSizeF size(QByteArray(argv[3]).toDouble(), QByteArray(argv[4]).toDouble());
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) {
        if (!ok) {
            app.exit(1);
            return;
        }
        page.printToPdf(out,
                        QPageLayout(QPageSize(size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                    QPageLayout::Portrait, QMarginsF()));
    });
    QObject::connect(&page, &QWebEnginePage::pdfPrintingFinished,
                     [&](const QString&, bool ok) { app.exit(ok ? 0 : 1); });
    page.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    return app.exec();
}
