#pragma once

// A sysfs tree made by the test, for the probes that take a sysfs root.

#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace tolvane::test {

class FakeSysfs {
public:
    QString root() const { return m_root; }
    // Writes one attribute; `relativePath` like "class/power_supply/BAT0/type".
    bool write(const QString& relativePath, const QByteArray& bytes) const
    {
        const QString path = m_root + u'/' + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

private:
    QString m_root = makeTempFolder(QStringLiteral("sys"));
};

} // namespace tolvane::test
