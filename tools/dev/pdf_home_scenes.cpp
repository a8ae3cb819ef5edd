// tolvane-dev scenes of the RID Adazi page: `shot pdf-home` and `shot pdf-sheet`.
#include "dev/DevRegistry.h"

#include "pdf/core/VaraVadidEdodHistoryStore.h"
#include "pdf/ui/home/FMWSheetContainer.h"
#include "pdf/ui/home/VaraVadidEdodView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tolvane;
using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
std::optional<VaraVadidEdodTool> toolNamed(const QString& name)
{
    for (VaraVadidEdodTool tool : varaVadidEdodTool::allCases()) {
        if (varaVadidEdodTool::toRaw(tool) == name || varaVadidEdodTool::title(tool) == name)
            return tool;
    }
    return std::nullopt;
}

// A history on a throw-away folder: N records, the newest K of them pointing at files that are gone.
VaraVadidEdodHistoryStore* sceneHistory(int count, int missing)
{
    static QTemporaryDir* folder = new QTemporaryDir;
    const QString root = folder->path();
    auto* store = new VaraVadidEdodHistoryStore([root] { return root; }, qApp);
    QList<VaraVadidEdodHistoryRecord> records;
    const QList<VaraVadidEdodTool>& tools = varaVadidEdodTool::allCases();
    for (int i = 0; i < count; ++i) {
        const VaraVadidEdodTool tool = tools[i % tools.size()];
        const QString path = root + u"/Quarterly report %1 — %2.pdf"_s.arg(i + 1).arg(varaVadidEdodTool::title(tool));
        if (i >= missing) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("%PDF-1.7\n");
        }
        records << VaraVadidEdodHistoryRecord{QUuid::createUuid(),
                                              varaVadidEdodTool::toRaw(tool),
                                              varaVadidEdodTool::title(tool),
                                              {u"input.pdf"_s},
                                              QUrl::fromLocalFile(path),
                                              QDateTime(QDate(2026, 12, 16), QTime(11, 7)).addSecs(-3600 * i)};
    }
    store->setRecords(records);
    return store;
}

// "configuring", "running:P:MSG", "success:MESSAGE[:BEFORE:AFTER]", "failure:KIND[:TEXT]".
VaraVadidEdodPhase phaseNamed(const QString& text)
{
    const QStringList parts = text.split(u':');
    const QString kind = parts.value(0);
    if (kind == u"running"_s)
        return VaraVadidEdodPhase::running(parts.value(1, u"0.4"_s).toDouble(),
                                           parts.value(2, u"Compressing pages…"_s));
    if (kind == u"success"_s) {
        VaraVadidEdodSuccess success;
        success.message = parts.value(1, u"Your PDF is ready."_s);
        if (parts.size() >= 4) {
            success.originalSizeBytes = parts[2].toLongLong();
            success.resultSizeBytes = parts[3].toLongLong();
        }
        success.outputURLs = {QUrl::fromLocalFile(u"/tmp/A very long output name for the quarterly report.pdf"_s)};
        return VaraVadidEdodPhase::success(success);
    }
    if (kind == u"failure"_s) {
        const QString name = parts.value(1, u"unknown"_s);
        if (name == u"damagedPDF"_s)
            return VaraVadidEdodPhase::failure({VaraVadidEdodError::Kind::damagedPDF});
        if (name == u"wrongPassword"_s)
            return VaraVadidEdodPhase::failure({VaraVadidEdodError::Kind::wrongPassword});
        return VaraVadidEdodPhase::failure(VaraVadidEdodError::unknown(parts.value(2)));
    }
    return VaraVadidEdodPhase::configuring();
}
} // namespace

TOLVANE_DEV_SCENE("pdf-home", "the RID Adazi page [--width W] [--history N] [--missing K]",
                  [](const DevArgs& args) -> QWidget* {
                      const int count = int(args.number(u"history"_s).value_or(3));
                      const int missing = int(args.number(u"missing"_s).value_or(0));
                      auto* view = new VaraVadidEdodView(*sceneHistory(count, missing));
                      view->resize(int(args.number(u"width"_s).value_or(1050)),
                                   int(args.number(u"height"_s).value_or(1500)));
                      return view;
                  });

TOLVANE_DEV_SCENE("pdf-sheet",
                  "a tool sheet's frame: --tool T [--phase configuring|running:P:MSG|success:MSG[:BEFORE:AFTER]|"
                  "failure:KIND[:TEXT]] [--subtitle S]",
                  [](const DevArgs& args) -> QWidget* {
                      const VaraVadidEdodTool tool = toolNamed(args.value(u"tool"_s, u"compress"_s))
                                                         .value_or(VaraVadidEdodTool::compress);
                      std::optional<QString> subtitle;
                      if (args.has(u"subtitle"_s))
                          subtitle = args.value(u"subtitle"_s);
                      auto* sheet = new FMWSheetContainer(tool, {}, nullptr, nullptr, subtitle);
                      sheet->setPhase(phaseNamed(args.value(u"phase"_s, u"configuring"_s)));
                      return sheet;
                  });
