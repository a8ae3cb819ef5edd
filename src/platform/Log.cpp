/*
 * Sends each line to Qt's message log first and then to an installed sink, with one mutex guarding
 * the sink that setSink swaps.
 */
#include "platform/Log.h"

#include <QMutex>
#include <QtGlobal>

namespace tolvane::log {
namespace {
QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}
Sink& currentSink()
{
    static Sink sink;
    return sink;
}
void emitLine(bool isWarning, const QString& line)
{
    if (isWarning)
        qWarning().noquote() << line;
    else
        qInfo().noquote() << line;
    Sink sink;
    {
        // Copied under the lock and called after it is released, so a sink may itself call
        // setSink.
        QMutexLocker lock(&sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(isWarning, line);
}
} // namespace

void info(const QString& line) { emitLine(false, line); }
void warning(const QString& line) { emitLine(true, line); }

Sink setSink(Sink sink)
{
    QMutexLocker lock(&sinkMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace tolvane::log
