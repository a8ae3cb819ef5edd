#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

namespace tolvane::dev {

// Command-line options after the verb: "--name value", "--flag", and positional words; "--" ends options.
class DevArgs {
public:
    explicit DevArgs(const QStringList& words);

    bool has(const QString& name) const;
    QString value(const QString& name, const QString& fallback = {}) const;
    std::optional<double> number(const QString& name) const;
    const QStringList& positional() const { return m_positional; }
    // Everything after a literal "--".
    const QStringList& rest() const { return m_rest; }

private:
    std::map<QString, QString> m_options;
    QStringList m_positional;
    QStringList m_rest;
};

// A scene builds one widget in a given state; `shot` lays it out, renders it and saves a PNG.
// The scene may return a widget with a fixed size; otherwise its size hint (or --width/--height) is used.
using SceneFactory = std::function<QWidget*(const DevArgs& args)>;
// A probe drives services; it prints what it sees and returns the exit code.
using Probe = std::function<int(const DevArgs& args)>;
// Writes generated inputs into a folder; returns the exit code.
using FixtureWriter = std::function<int(const QString& folder, const DevArgs& args)>;

struct Registration {
    Registration(const char* kind, const char* name, const char* help, SceneFactory scene);
    Registration(const char* kind, const char* name, const char* help, Probe probe);
    Registration(const char* kind, const char* name, const char* help, FixtureWriter writer);
};

struct Entry {
    QString help;
    SceneFactory scene;
    Probe probe;
    FixtureWriter fixtures;
};
std::map<QString, Entry>& scenes();
std::map<QString, Entry>& probes();
std::map<QString, Entry>& fixtureWriters();

// Standard output for probes (one stream, so lines from every verb keep their order).
QTextStream& out();
// Standard error, the same way.
QTextStream& err();

// Lets the Qt event loop run until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

// Runs `work` on a thread of its own while the Qt event loop runs here, as the tool sheets run their jobs
// (the HTML renderer works on the GUI thread and refuses to be called from it).
void runOffGuiThread(const std::function<void()>& work);

// A new folder of the run's own under the temporary folder, for what a scene or probe keeps (history,
// settings, outputs) while the program runs. Removed with everything in it when the program ends, after
// the application and its background work are gone. With TOLVANE_DEV_SCRATCH set, a numbered folder under it
// that stays (tools/dev/shoot_all.sh gives every shot the same one, so paths drawn in a scene stay alike).
QString scratchFolder();

} // namespace tolvane::dev

#define TOLVANE_DEV_CONCAT_(a, b) a##b
#define TOLVANE_DEV_CONCAT(a, b) TOLVANE_DEV_CONCAT_(a, b)
// TOLVANE_DEV_SCENE("palette", "every named colour", [](const DevArgs& args) -> QWidget* { ... });
#define TOLVANE_DEV_SCENE(name, help, ...)                                                                             \
    static const ::tolvane::dev::Registration TOLVANE_DEV_CONCAT(tolvaneDevScene_, __COUNTER__)(                       \
        "scene", name, help, ::tolvane::dev::SceneFactory(__VA_ARGS__))
// TOLVANE_DEV_PROBE("hex", "hex TEXT: prints #RRGGBB", [](const DevArgs& args) { ...; return 0; });
#define TOLVANE_DEV_PROBE(name, help, ...)                                                                             \
    static const ::tolvane::dev::Registration TOLVANE_DEV_CONCAT(tolvaneDevProbe_, __COUNTER__)(                       \
        "probe", name, help, ::tolvane::dev::Probe(__VA_ARGS__))
// TOLVANE_DEV_FIXTURES("pdf", "PDFs of every kind", [](const QString& dir, const DevArgs& args) { ... });
#define TOLVANE_DEV_FIXTURES(name, help, ...)                                                                          \
    static const ::tolvane::dev::Registration TOLVANE_DEV_CONCAT(tolvaneDevFixtures_, __COUNTER__)(                    \
        "fixtures", name, help, ::tolvane::dev::FixtureWriter(__VA_ARGS__))
