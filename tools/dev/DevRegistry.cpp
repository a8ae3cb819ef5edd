/*
 * Holds what the developer tool's commands share: the parsed command line, the tables of scenes,
 * probes and fixture writers, and helpers for waiting and scratch folders. Registration objects
 * fill the tables by name, and the kind of callable picks the table. The tables are made at their
 * first use, so registering works before main() too. The waiting helpers keep the event loop
 * turning while something else finishes.
 */
#include "dev/DevRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

namespace tolvane::dev {

// "--out=a.png" and "--out a.png" both give out the value a.png. The word after an option is taken
// as its value unless it starts with "--", so "-5" is taken, while a value such as "--y" needs the
// "=" form. A repeated option keeps the last value, and words after a lone "--" go to m_rest
// unread.
DevArgs::DevArgs(const QStringList& words)
{
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == QLatin1String("--")) {
            m_rest = words.mid(i + 1);
            break;
        }
        if (word.startsWith(QLatin1String("--")) && word.size() > 2) {
            const QString name = word.mid(2);
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq > 0) {
                m_options[name.left(eq)] = name.mid(eq + 1);
            } else if (i + 1 < words.size() && !words[i + 1].startsWith(QLatin1String("--"))) {
                m_options[name] = words[++i];
            } else {
                m_options[name] = QString();
            }
            continue;
        }
        m_positional.append(word);
    }
}

bool DevArgs::has(const QString& name) const { return m_options.count(name) > 0; }

// The fallback is for an absent option only; one given without a value yields an empty string.
QString DevArgs::value(const QString& name, const QString& fallback) const
{
    const auto it = m_options.find(name);
    return it == m_options.end() ? fallback : it->second;
}

std::optional<double> DevArgs::number(const QString& name) const
{
    bool ok = false;
    const double v = value(name).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::map<QString, Entry>& scenes()
{
    static std::map<QString, Entry> map;
    return map;
}
std::map<QString, Entry>& probes()
{
    static std::map<QString, Entry> map;
    return map;
}
std::map<QString, Entry>& fixtureWriters()
{
    static std::map<QString, Entry> map;
    return map;
}

Registration::Registration(const char*, const char* name, const char* help, SceneFactory scene)
{
    scenes()[QString::fromUtf8(name)] = Entry{QString::fromUtf8(help), std::move(scene), {}, {}};
}
Registration::Registration(const char*, const char* name, const char* help, Probe probe)
{
    probes()[QString::fromUtf8(name)] = Entry{QString::fromUtf8(help), {}, std::move(probe), {}};
}
Registration::Registration(const char*, const char* name, const char* help, FixtureWriter writer)
{
    fixtureWriters()[QString::fromUtf8(name)] = Entry{QString::fromUtf8(help), {}, {}, std::move(writer)};
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The condition is asked once more at the deadline, as it may have come true during the last pass.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // using a whole core.
        QThread::msleep(2);
    }
    return true;
}

void runOffGuiThread(const std::function<void()>& work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    waitUntil([&] { return worker->isFinished(); }, 24 * 3600 * 1000);
    // Joins the thread even after the limit of 24 h, since destroying a running QThread aborts the
    // program.
    worker->wait();
}

QString scratchFolder()
{
    // TOLVANE_DEV_SCRATCH names a folder to make them in, numbered, and left for its owner to remove: two runs
    // then show the same paths.
    if (const QString root = qEnvironmentVariable("TOLVANE_DEV_SCRATCH"); !root.isEmpty()) {
        static int made = 0;
        const QString path = QDir(root).filePath(QString::number(++made));
        // Emptied first, as an earlier run with the same root may have left a folder of that
        // number.
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }
    // A static, so the folders go after main() has returned and the application has waited for its pools.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    return folders.back()->path();
}

} // namespace tolvane::dev
