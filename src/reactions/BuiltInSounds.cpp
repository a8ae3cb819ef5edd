/*
 * Finds the sound files shipped with the program and picks among them at random. Every lookup
 * starts from one resource folder, searched anew on each call, while the knock and charge lists
 * are built on first use and kept as absolute paths. Changing the folder override must therefore
 * drop both lists. Missing folders are no error: they lead to empty lists, and a random pick from
 * an empty list gives no value.
 */
#include "reactions/BuiltInSounds.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace tolvane {
namespace {
QString& overrideFolder()
{
    static QString folder;
    return folder;
}

// The optional tells "not built yet" from "built and empty", so a folder without sounds is not
// listed again on each call.
std::optional<QStringList>& knockCache()
{
    static std::optional<QStringList> cache;
    return cache;
}

std::optional<QHash<ChargeEvent, QStringList>>& chargeCache()
{
    static std::optional<QHash<ChargeEvent, QStringList>> cache;
    return cache;
}

// The extension matches in any case, but the prefix is case-sensitive; an empty prefix accepts
// every name. The result is sorted by name.
QStringList mp3Files(const QString& folder, const QString& prefix = {})
{
    // An empty path would make QDir list the current working directory.
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QStringList result;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (info.suffix().compare(u"mp3"_s, Qt::CaseInsensitive) == 0 && info.fileName().startsWith(prefix))
            result.append(info.absoluteFilePath());
    }
    return result;
}

// Stays empty when there is no root, so a missing resource folder does not turn into a path
// relative to the working directory.
QString resourcePath(const QString& relative)
{
    const QString root = soundResourceFolder();
    return root.isEmpty() ? QString() : QDir(root).filePath(relative);
}
} // namespace

QString soundResourceFolder()
{
    QStringList candidates;
    // The environment variable is read only without an override. Either one is just the first
    // candidate: if it is not a folder, the search goes on with the installed places.
    if (!overrideFolder().isEmpty())
        candidates << overrideFolder();
    else if (const QString env = qEnvironmentVariable("TOLVANE_SOUNDS_DIR"); !env.isEmpty())
        candidates << env;
    // applicationDirPath() needs an application object, so this candidate is left out before one
    // exists.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + u"/../share/tolvane/sounds"_s;
    candidates << QStringLiteral(TOLVANE_INSTALLED_SOUNDS_DIR) << QStringLiteral(TOLVANE_SOURCE_SOUNDS_DIR);
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir(candidate).absolutePath();
    }
    return {};
}

void setSoundResourceOverride(const QString& folder)
{
    overrideFolder() = folder;
    knockCache().reset();
    chargeCache().reset();
}

std::optional<QString> randomElement(const QStringList& list)
{
    if (list.isEmpty())
        return std::nullopt;
    // The upper bound is exclusive: a list of 3 gives index 0, 1 or 2.
    return list.at(int(QRandomGenerator::global()->bounded(quint32(list.size()))));
}

const QStringList& knockSoundURLs()
{
    if (!knockCache()) {
        QStringList found = mp3Files(resourcePath(u"audio"_s));
        // The top-level files are tried only when the audio folder gives nothing; the two sets are
        // never mixed.
        if (found.isEmpty())
            found = mp3Files(soundResourceFolder(), u"knock_"_s);
        knockCache() = found;
    }
    return *knockCache();
}

std::optional<QString> randomKnockSoundURL() { return randomElement(knockSoundURLs()); }

std::optional<QString> bundledSlapURL()
{
    // The steps run from the preferred source to the last resort, and the first that has a file
    // wins. Only the knock list is cached; the later steps look at the disk on each call.
    if (auto knock = randomKnockSoundURL())
        return knock;
    const QString root = soundResourceFolder();
    if (const QString fallback = resourcePath(u"default_slap.mp3"_s);
        !fallback.isEmpty() && QFileInfo(fallback).isFile())
        return fallback;
    const QStringList pain = mp3Files(root, u"pain_"_s);
    if (!pain.isEmpty()) {
        log::info(u"[Tolvane] bundledSlapURL: found %1 pain mp3(s) at root Resources"_s.arg(pain.size()));
        return randomElement(pain);
    }
    const QStringList legacy = mp3Files(resourcePath(u"Resources/Sounds/pain"_s));
    const std::optional<QString> choice = randomElement(legacy);
    log::info(u"[Tolvane] bundledSlapURL: root=%1 pain=%2 legacy=%3 — returning %4"_s.arg(mp3Files(root).size())
                  .arg(pain.size())
                  .arg(legacy.size())
                  .arg(choice ? QFileInfo(*choice).fileName() : u"nil"_s));
    return choice;
}

namespace BatteryDefaultSoundLibrary {
const QStringList& supportedExtensions()
{
    static const QStringList list{u"mp3"_s, u"wav"_s, u"m4a"_s, u"aac"_s};
    return list;
}

// These names are also the folder names on disk, with ".bundle" added, so changing one here loses
// that event's sounds unless the folder is renamed too.
QString folderName(ChargeEvent event)
{
    switch (event) {
    case ChargeEvent::chargerConnected:
        return u"Plugged in"_s;
    case ChargeEvent::lowBattery:
        return u"Low battery"_s;
    case ChargeEvent::chargerUnplugged:
        return u"Unplugged"_s;
    case ChargeEvent::batteryPercentage:
        return u"Battery Milestone"_s;
    }
    return {};
}

// The returned reference points into the cache, so it must not be kept across
// setSoundResourceOverride(), which clears it.
const QHash<ChargeEvent, QStringList>& soundsByEvent()
{
    if (chargeCache())
        return *chargeCache();
    QHash<ChargeEvent, QStringList> table;
    for (ChargeEvent event : allChargeEvents()) {
        const QString name = folderName(event);
        const QString folder = resourcePath(name + u".bundle"_s);
        QStringList sounds;
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            log::info(
                u"BatteryDefaultSoundLibrary: no bundled folder found for '%1' — this event has no built-in default sounds"_s
                    .arg(name));
        } else if (!QFileInfo(folder).isReadable() || !QFileInfo(folder).isExecutable()) {
            // On Unix a folder needs read permission to be listed and execute permission to reach
            // the files in it, so both are checked.
            log::info(u"BatteryDefaultSoundLibrary: could not read contents of '%1'"_s.arg(name + u".bundle"_s));
        } else {
            // Hidden entries are skipped; upper-case extensions count.
            for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
                if (supportedExtensions().contains(info.suffix().toLower()))
                    sounds.append(info.absoluteFilePath());
            }
            if (sounds.isEmpty())
                log::info(u"BatteryDefaultSoundLibrary: '%1' has no supported audio files"_s.arg(name));
        }
        // Every event gets an entry, even an empty one, so a problem is logged once per build of
        // the table and not on each lookup.
        table.insert(event, sounds);
    }
    chargeCache() = table;
    return *chargeCache();
}

std::optional<QString> randomSound(ChargeEvent event) { return randomElement(soundsByEvent().value(event)); }
} // namespace BatteryDefaultSoundLibrary

std::optional<QString> defaultSoundDisplayName(ChargeEvent event)
{
    const QStringList sounds = BatteryDefaultSoundLibrary::soundsByEvent().value(event);
    // With several sounds the one to be played is picked at random, so no single name would fit.
    if (sounds.size() != 1)
        return std::nullopt;
    // Only the last extension is removed: "a.b.mp3" becomes "a.b".
    return QFileInfo(sounds.first()).completeBaseName();
}

} // namespace tolvane
