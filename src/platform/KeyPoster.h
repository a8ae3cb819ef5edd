#pragma once

#include "platform/Expected.h"

#include <QString>
#include <QStringList>

namespace tolvane {

// One key chord: modifier keys held while the key is pressed, as X keysym names.
struct KeyChord {
    QStringList modifiers; // e.g. "Shift_L", "Control_L", "Alt_L", "Super_L"
    QString key; // e.g. "Print"
    bool operator==(const KeyChord&) const = default;
    // "Shift+Print"
    QString text() const;
};

// Posts key events to the desktop session.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Whether keys can be posted now; the reason when not.
    virtual Expected<Ok, QString> available() = 0;
    // Presses the modifiers, presses and releases the key, releases the modifiers. The error when a key has
    // no key code on this keyboard.
    virtual Expected<Ok, QString> post(const KeyChord& chord) = 0;
};

} // namespace tolvane
