#include "pdf/ui/pages/FMWMergeSplitRun.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <vector>

namespace tolvane::fmwSheetRuns {

namespace {

struct Canceller {
    QPointer<QObject> owner;
    std::function<void()> cancel;
};

std::vector<Canceller>& cancellers()
{
    static std::vector<Canceller> list;
    return list;
}

// A pool that lives as long as the application object (its destruction waits for the jobs).
QThreadPool* makePool(int maxThreads)
{
    auto* pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(maxThreads);
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { prepareForQuit(); });
    }
    return pool;
}

} // namespace

QThreadPool* runPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = makePool(qMax(2, QThread::idealThreadCount()));
    return pool;
}

QThreadPool* loadPool()
{
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = makePool(qMax(1, QThread::idealThreadCount()));
    return pool;
}

void cancelOnQuit(QObject* owner, std::function<void()> cancel)
{
    auto& list = cancellers();
    std::erase_if(list, [](const Canceller& c) { return !c.owner; });
    list.push_back({owner, std::move(cancel)});
    runPool(); // hooks aboutToQuit
}

void prepareForQuit()
{
    const auto list = cancellers();
    for (const Canceller& c : list) {
        if (c.owner)
            c.cancel();
    }
    runPool()->waitForDone();
}

QString cancellationDescription() { return QStringLiteral("The operation was cancelled."); }

VaraVadidEdodError errorForRun(const PdfOperationFailure& failure)
{
    if (auto error = errorForFailure(failure))
        return *error;
    return VaraVadidEdodError::unknown(cancellationDescription());
}

} // namespace tolvane::fmwSheetRuns
