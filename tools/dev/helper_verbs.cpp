// tolvane-dev fixtures for the sensor daemon: knock recordings for tolvane-helper --replay.

#include "dev/DevRegistry.h"
#include "helper/KnockFixture.h"

#include <QDir>
#include <QFile>

using namespace tolvane;

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// knock.txt: 300 still samples, one sharp knock, 299 still samples ("x y z" in g); knock.bin: the same as
// raw 18-byte sensor reports; knocks3.txt: three knocks 1.5 s apart at 100 Hz; with --samples N also
// knock-long.txt: N samples with a knock every 2000.
TOLVANE_DEV_FIXTURES("knock", "knock recordings for tolvane-helper --replay (--knock-g G, --samples N)",
                     [](const QString& folder, const dev::DevArgs& args) {
                         helper::KnockFixture one;
                         one.knockG = args.number(QStringLiteral("knock-g")).value_or(one.knockG);
                         helper::KnockFixture three = one;
                         three.sampleCount = 700;
                         three.knockAt = {150, 300, 450};
                         const auto reports = helper::knockReplayReports(one);
                         const bool ok = writeBytes(QDir(folder).filePath(QStringLiteral("knock.txt")),
                                                    QByteArray::fromStdString(helper::knockReplayText(one)))
                             && writeBytes(QDir(folder).filePath(QStringLiteral("knock.bin")),
                                           QByteArray(reinterpret_cast<const char*>(reports.data()),
                                                      static_cast<qsizetype>(reports.size())))
                             && writeBytes(QDir(folder).filePath(QStringLiteral("knocks3.txt")),
                                           QByteArray::fromStdString(helper::knockReplayText(three)));
                         bool longOk = true;
                         if (const auto samples = args.number(QStringLiteral("samples")); samples && *samples > 0) {
                             helper::KnockFixture longer = one;
                             longer.sampleCount = static_cast<int>(*samples);
                             longer.knockAt.clear();
                             for (int at = 1000; at < longer.sampleCount; at += 2000)
                                 longer.knockAt.push_back(at);
                             longOk = writeBytes(QDir(folder).filePath(QStringLiteral("knock-long.txt")),
                                                 QByteArray::fromStdString(helper::knockReplayText(longer)));
                         }
                         return ok && longOk ? 0 : 1;
                     });
