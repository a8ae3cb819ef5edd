#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

namespace tolvane {

// In-process named notifications, delivered synchronously on the posting (main) thread in the order
// observers were added. An observer goes away with its context object.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QVariantMap& userInfo)>;

    explicit NotificationCenter(QObject* parent = nullptr);
    static NotificationCenter& shared();
    static void setShared(NotificationCenter* center);

    // Returns a token for removeObserver; the observer is also dropped when `context` is destroyed.
    int addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(int token);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Observer {
        int token;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };
    std::vector<Observer> m_observers;
    int m_nextToken = 1;
};

} // namespace tolvane
