#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tolvane {

// One running copy per user session: the first launch owns a session-bus name and answers "Activate";
// a later launch asks the owner to show itself and learns it should exit. Both bus calls are awaited,
// never waited for on the calling thread.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.tolvane.Tolvane")
public:
    enum class Outcome {
        primary, // we own the name; activation requests reach onActivate
        activatedExisting, // another copy runs and was asked to show itself: exit 0
        noSessionBus, // no session bus: run on, without single-instance protection
    };

    // `busAddress` empty: the session bus.
    explicit SingleInstance(const QString& serviceName, std::function<void()> onActivate,
                            const QString& busAddress = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Asks for the name; when another copy owns it, asks that copy to show itself (up to 5 s for its answer).
    // An instance destroyed before the answer finishes with noSessionBus.
    QCoro::Task<Outcome> claim();

public slots:
    Q_SCRIPTABLE void Activate();

private:
    QString m_serviceName;
    std::function<void()> m_onActivate;
    QString m_busAddress;
    QString m_connectionName;
};

} // namespace tolvane
