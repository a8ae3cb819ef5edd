// tolvane-dev: the developers' tool. See `tolvane-dev help`.
#include "dev/DevRegistry.h"

#include "app/MainWindow.h"
#include "platform/Allocator.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/ui/DialogFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPixmap>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

using namespace tolvane::dev;
using namespace Qt::StringLiterals;

namespace {
// Prints one registry in the map's key order. Names are padded to 22 characters but not cut, so a
// longer name only pushes its help text to the right.
void printList(const char* title, const std::map<QString, Entry>& entries)
{
    QTextStream out(stdout);
    out << title << "\n";
    for (const auto& [name, entry] : entries)
        out << "  " << name.leftJustified(22) << " " << entry.help << "\n";
}

// Returns 2, the code for wrong usage, so callers can write "return usage()".
int usage()
{
    QTextStream(stdout) << "usage:\n"
                           "  tolvane-dev shot SCENE [--width W] [--height H] [--scale S] [--appearance light|dark]"
                           " [--show MS] [--focus CLASS [--focus-index N]] [scene options]\n"
                           "      --out FILE.png\n"
                           "  tolvane-dev probe VERB [args]\n"
                           "  tolvane-dev fixtures DIR [--only NAME]  (or: fixtures NAME DIR)\n"
                           "  tolvane-dev list\n";
    return 2;
}

// Builds a scene, sizes it, shows it, renders it to a PNG and returns the exit code: 2 for a wrong
// command line, 1 when building, focusing or saving fails, 0 on success.
int runShot(const QStringList& words)
{
    if (words.isEmpty())
        return usage();
    const QString name = words.first();
    const DevArgs args(words.mid(1));
    const auto it = scenes().find(name);
    if (it == scenes().end()) {
        std::fprintf(stderr, "tolvane-dev: no scene \"%s\"\n", qPrintable(name));
        printList("scenes:", scenes());
        return 2;
    }
    const QString out = args.value(u"out"_s);
    if (out.isEmpty()) {
        std::fprintf(stderr, "tolvane-dev: shot needs --out FILE.png\n");
        return 2;
    }
    // Must come before the scene is built, because widgets may read their colours while they are
    // constructed. Any other value leaves the appearance alone.
    if (args.value(u"appearance"_s) == u"dark"_s)
        tolvane::appearance::setOverride(tolvane::Appearance::dark);
    else if (args.value(u"appearance"_s) == u"light"_s)
        tolvane::appearance::setOverride(tolvane::Appearance::light);

    QWidget* widget = it->second.scene(args);
    if (!widget) {
        std::fprintf(stderr, "tolvane-dev: scene \"%s\" could not be built with these options\n", qPrintable(name));
        return 1;
    }
    // --show MS: the scene stays on the screen (the X display of DISPLAY) for MS milliseconds after the shot,
    // "shown" printed when it is up, so a script can inspect it (assistive technologies) or drive it.
    const std::optional<double> showFor = args.number(u"show"_s);
    // The widget still goes through show(), with its layout and events, but no window appears. The
    // attribute has to be set before show().
    if (!showFor)
        widget->setAttribute(Qt::WA_DontShowOnScreen);
    // Styles and fonts affect size hints, so polish and layout come before the size is read.
    widget->ensurePolished();
    if (widget->layout())
        widget->layout()->activate();
    QSize size = widget->size();
    // A size the scene set itself is kept. Otherwise the hints decide, with 1x1 as the floor: a
    // plain widget without a layout reports (-1, -1), which would give no pixmap at all.
    if (!widget->testAttribute(Qt::WA_Resized) || size.isEmpty())
        size = widget->sizeHint().expandedTo(widget->minimumSizeHint()).expandedTo(QSize(1, 1));
    // Width comes first because height may depend on it. If --width 400 wraps the text to a height
    // of 250, the shot is 400x250; adding --height 300 makes it 400x300.
    if (const auto w = args.number(u"width"_s)) {
        size.setWidth(int(*w));
        if (widget->hasHeightForWidth())
            size.setHeight(widget->heightForWidth(size.width()));
    }
    if (const auto h = args.number(u"height"_s))
        size.setHeight(int(*h));
    widget->resize(size);
    widget->show();
    waitUntil([] { return false; }, 80); // let animations settle and pending layouts run
    // --focus CLASS [--focus-index N]: the Nth widget of that class (default the first) takes the keyboard focus
    // as Tab would give it, so the shot shows its focus ring.
    if (args.has(u"focus"_s)) {
        QApplication::setActiveWindow(widget);
        int skip = int(args.number(u"focus-index"_s).value_or(0));
        const QByteArray className = args.value(u"focus"_s).toUtf8();
        const auto children = widget->findChildren<QWidget*>();
        // The class test comes first, so only matching widgets count down. The index starts at
        // zero: with --focus-index 1 the first match lowers skip to 0 and the second is taken.
        // Subclasses match too, and a class in a namespace needs its qualified name.
        const auto it = std::find_if(children.begin(), children.end(), [&](QWidget* child) {
            return child->inherits(className.constData()) && skip-- == 0;
        });
        if (it == children.end()) {
            std::fprintf(stderr, "tolvane-dev: no widget of class %s to focus\n", className.constData());
            return 1;
        }
        (*it)->setFocus(Qt::TabFocusReason);
        // Gives the focus change time to be painted before the shot; the condition is never true,
        // so the full 80 ms pass.
        waitUntil([] { return false; }, 80);
    }
    const qreal scale = args.number(u"scale"_s).value_or(1.0);
    // Uses the size the widget really has, which its own limits may have changed. A 460x300 widget
    // at scale 2 gives 920x600 pixels, and the device pixel ratio below keeps the drawing in
    // widget coordinates.
    QPixmap pixmap(widget->size() * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap holds undefined pixels, so it is cleared first; places no widget paints stay
    // transparent.
    pixmap.fill(Qt::transparent);
    widget->render(&pixmap);
    QDir().mkpath(QFileInfo(out).absolutePath());
    // The format is given explicitly, so the file is a PNG whatever its extension.
    if (!pixmap.save(out, "PNG")) {
        std::fprintf(stderr, "tolvane-dev: could not write %s\n", qPrintable(out));
        return 1;
    }
    // Reports the widget's size, not the pixel size, so --scale does not change these numbers.
    QTextStream(stdout) << "wrote " << out << " (" << widget->width() << "x" << widget->height() << ")\n";
    if (showFor) {
        widget->raise();
        widget->activateWindow();
        // By now the PNG is written, so a script that waits for this line can also read the file.
        QTextStream(stdout) << "shown" << Qt::endl;
        waitUntil([] { return false; }, int(*showFor));
    }
    delete widget;
    return 0;
}

// Hands the words after the verb to the probe and returns the probe's own result as the exit code.
int runProbe(const QStringList& words)
{
    if (words.isEmpty()) {
        printList("probes:", probes());
        return 2;
    }
    const auto it = probes().find(words.first());
    if (it == probes().end()) {
        std::fprintf(stderr, "tolvane-dev: no probe \"%s\"\n", qPrintable(words.first()));
        printList("probes:", probes());
        return 2;
    }
    return it->second.probe(DevArgs(words.mid(1)));
}

int runFixtures(const QStringList& words)
{
    if (words.isEmpty())
        return usage();
    // An option first is never the folder: "--help" asks for the usage, anything else is a mistake.
    if (words.first() == u"--help"_s || words.first() == u"-h"_s) {
        // The result is ignored: help that was asked for exits with 0, not 2.
        usage();
        return 0;
    }
    if (words.first().startsWith(u'-'))
        return usage();
    // "fixtures NAME DIR" is "fixtures DIR --only NAME".
    const bool named = words.size() >= 2 && fixtureWriters().count(words.first()) && !words.at(1).startsWith(u"--"_s);
    // With a known writer first, the folder is the second word and options start at the third;
    // otherwise the folder is the first and options start at the second. A writer's name on its
    // own is taken as a folder.
    const QString folder = QFileInfo(words.at(named ? 1 : 0)).absoluteFilePath();
    const DevArgs args(words.mid(named ? 2 : 1));
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "tolvane-dev: cannot create %s\n", qPrintable(folder));
        return 1;
    }
    const QString only = named ? words.first() : args.value(u"only"_s);
    int status = 0;
    for (const auto& [name, entry] : fixtureWriters()) {
        if (!only.isEmpty() && name != only)
            continue;
        const int rc = entry.fixtures(folder, args);
        QTextStream(stdout) << (rc == 0 ? "ok   " : "FAIL ") << name << "\n";
        // A failure does not stop the remaining writers. The last non-zero code is returned, so
        // results of 0, 3, 0 give 3.
        if (rc != 0)
            status = rc;
    }
    return status;
}
} // namespace

// Sets up the process in the order Qt needs, then runs one verb and returns its exit code.
int main(int argc, char* argv[])
{
    const QString verb = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    // Qt reads this variable when QApplication is constructed, so it is set first. A value from
    // the user wins; otherwise only a probe with a display gets a real screen. A shot with --show
    // therefore needs the variable set to appear on one.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && (verb != u"probe"_s || !hasDisplay))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    tolvane::allocator::tuneForManySmallObjects();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"tolvane-dev"_s);
    // Fonts can be registered only once the application exists, and must be there before a scene
    // measures text.
    tolvane::fonts::registerBundledFonts();
    QApplication::setPalette(tolvane::lightWindowPalette());
    // A local whose address is shared: it lives until main returns, and so outlasts whichever verb
    // runs below.
    tolvane::DialogFileChooser dialogs;
    tolvane::FileChooser::setShared(&dialogs);

    // QApplication removes the options it handles itself, such as -platform, so verbs do not see
    // them. The first two words are the program and the verb.
    QStringList words = QApplication::arguments().mid(2);
    if (verb == u"shot"_s)
        return runShot(words);
    if (verb == u"probe"_s)
        return runProbe(words);
    if (verb == u"fixtures"_s)
        return runFixtures(words);
    if (verb == u"list"_s) {
        printList("scenes:", scenes());
        printList("probes:", probes());
        printList("fixtures:", fixtureWriters());
        return 0;
    }
    // Reached with no verb or an unknown one.
    return usage();
}
