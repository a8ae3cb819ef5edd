/*
 * Exercises the centre's whole cycle of adding observers, posting and removing them. Posting calls
 * the handlers before it returns, so the tests check their results right after it without an event
 * loop. An observer ends with its context object or through its token, and a removal takes effect
 * even within a running post.
 */
#include "platform/NotificationCenter.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvane;

TEST(NotificationCenter, DeliversSynchronouslyByNameInOrder)
{
    NotificationCenter center;
    QStringList seen;
    center.addObserver("tolvane.a", nullptr,
                       [&](const QVariantMap& info) { seen << "first:" + info.value("n").toString(); });
    center.addObserver("tolvane.b", nullptr, [&](const QVariantMap&) { seen << "other"; });
    center.addObserver("tolvane.a", nullptr, [&](const QVariantMap&) { seen << "second"; });
    center.post("tolvane.a", {{"n", 7}});
    EXPECT_EQ(seen, QStringList({"first:7", "second"}));
}

TEST(NotificationCenter, DropsObserversWithTheirContextOrToken)
{
    NotificationCenter center;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    center.addObserver("tolvane.x", context.get(), [&](const QVariantMap&) { ++calls; });
    const int token = center.addObserver("tolvane.x", nullptr, [&](const QVariantMap&) { calls += 10; });
    center.post("tolvane.x");
    // The handlers add 1 and 10, so 11 shows that each ran exactly once.
    EXPECT_EQ(calls, 11);
    context.reset();
    center.removeObserver(token);
    center.post("tolvane.x");
    EXPECT_EQ(calls, 11);
}

TEST(NotificationCenter, AnObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    int second = 0;
    int token2 = 0;
    // The handler captures token2 by reference, because the second observer is registered only
    // afterwards. It runs first, in order of registration, so post must notice the removal before
    // it reaches the second handler.
    center.addObserver("tolvane.y", nullptr, [&](const QVariantMap&) { center.removeObserver(token2); });
    token2 = center.addObserver("tolvane.y", nullptr, [&](const QVariantMap&) { ++second; });
    center.post("tolvane.y");
    EXPECT_EQ(second, 0);
}
