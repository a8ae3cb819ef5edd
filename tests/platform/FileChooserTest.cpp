#include "platform/Choosers.h"
#include "platform/linux/PortalFileChooser.h"
#include "platform/ui/DialogFileChooser.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace tolvane;
using namespace tolvane::test;
using portal::FileDialogKind;

namespace {

// A desktop portal's FileChooser on its own connection to a private bus: it records each question and answers
// through the Request object 150 ms later, as a real portal answers when the user has chosen.
class PortalStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit PortalStandIn(const QString& address) : m_bus(QDBusConnection::connectToBus(address, u"portal-stand-in"_s))
    {
        // The object is registered before the service name is claimed, so a caller that finds the
        // name also finds the object.
        m_bus.registerObject(u"/org/freedesktop/portal/desktop"_s, this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(u"org.freedesktop.portal.Desktop"_s);
    }
    ~PortalStandIn() override { QDBusConnection::disconnectFromBus(u"portal-stand-in"_s); }

    QStringList answer; // local paths; empty answers as cancelled
    // These hold the last question only; the next call overwrites them.
    QString method, title;
    QVariantMap options;

public slots:
    // Qt builds the D-Bus signature from the parameter types, so they must stay a string, a string
    // and a variant map (ssa{sv}). The trailing QDBusMessage is filled in by Qt and is not part of
    // the signature.
    QDBusObjectPath OpenFile(const QString&, const QString& t, const QVariantMap& o, const QDBusMessage& message)
    {
        return take(u"OpenFile"_s, t, o, message);
    }
    QDBusObjectPath SaveFile(const QString&, const QString& t, const QVariantMap& o, const QDBusMessage& message)
    {
        return take(u"SaveFile"_s, t, o, message);
    }

private:
    // Records the question and returns the request handle at once; the answer follows as a signal
    // on that handle. The URIs and the code are fixed here, so changing `answer` later does not
    // alter a response already on its way.
    QDBusObjectPath take(const QString& name, const QString& t, const QVariantMap& o, const QDBusMessage& message)
    {
        method = name;
        title = t;
        options = o;
        // The request path is made from the caller's unique name without its colon and with dots
        // as underscores: ":1.42" with the token "t7" ends in request/1_42/t7. A caller can work
        // this path out itself and listen on it before it asks.
        QString sender = message.service();
        sender.remove(0, 1).replace(u'.', u'_');
        const QString handle = u"/org/freedesktop/portal/desktop/request/%1/%2"_s.arg(
            sender, o.value(u"handle_token"_s).toString());
        QStringList uris;
        for (const QString& path : answer)
            uris << QUrl::fromLocalFile(path).toString();
        // In a portal response 0 means success and 1 means that the user cancelled.
        const uint code = answer.isEmpty() ? 1 : 0;
        QTimer::singleShot(150, this, [this, handle, uris, code] {
            QDBusMessage response = QDBusMessage::createSignal(handle, u"org.freedesktop.portal.Request"_s,
                                                               u"Response"_s);
            response << code << QVariantMap{{u"uris"_s, uris}};
            m_bus.send(response);
        });
        return QDBusObjectPath(handle);
    }

    QDBusConnection m_bus;
};

// Creates the folder, so that it can serve as an existing start folder, and cleans the path,
// because the tests compare it as text.
QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    return QDir::cleanPath(documents);
}

// Answers the Qt dialog that the chooser is about to show, once it is up: records its folder and rejects it.
void rejectNextDialog(QString* seenFolder)
{
    // Has to be armed before the blocking chooser call, since the modal dialog's own event loop
    // runs the timer. It arms itself again every 50 ms until a modal file dialog is up, without a
    // limit.
    QTimer::singleShot(50, [seenFolder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return rejectNextDialog(seenFolder);
        *seenFolder = dialog->directory().absolutePath();
        // Ends the modal loop, so the waiting chooser call returns.
        dialog->reject();
    });
}

} // namespace

TEST(FileChooser, StartsInTheRememberedFolderElseInDocuments)
{
    const QString documents = documentsFolder();
    const QString remembered = makeTempFolder(u"remembered"_s);
    struct Case {
        QString start;
        QString expected;
    };
    // An existing folder is used as it stands; an empty one and one that does not exist both give
    // Documents.
    for (const Case& c :
         {Case{remembered, remembered}, Case{QString(), documents}, Case{remembered + u"/gone"_s, documents}}) {
        ChooserRequest request;
        request.startFolder = c.start;
        EXPECT_EQ(chooserStartFolder(request), c.expected) << c.start.toStdString();
        for (FileDialogKind kind : {FileDialogKind::openFiles, FileDialogKind::saveFile}) {
            const auto dialog = DialogFileChooser::makeQtDialog(kind, request);
            EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), c.expected) << c.start.toStdString();
        }
    }
}

TEST(FileChooser, QtsDialogGivesNamesRoom)
{
    const QString documents = documentsFolder();
    ChooserRequest request;
    request.nameFilters = {u"PDF documents (*.pdf *.PDF)"_s};
    const auto dialog = DialogFileChooser::makeQtDialog(FileDialogKind::openFile, request);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // The dialog is shown and its events are run once, so that the layout and the column widths
    // are settled before they are measured.
    dialog->show();
    QApplication::processEvents();
    auto* list = dialog->findChild<QTreeView*>(u"treeView"_s);
    ASSERT_TRUE(list);
    const QHeaderView* header = list->header();
    // On an available area of 800 by 600 the bound is 720 by 540, so the dialog gets that size
    // instead of 900 by 580.
    EXPECT_EQ(dialog->size(), QSize(900, 580).boundedTo(QGuiApplication::primaryScreen()->availableSize() * 0.9))
        << "roomy, within the screen";
    EXPECT_GE(header->sectionSize(0), 2 * header->sectionSize(1)) << "the name column is the widest";
    EXPECT_GE(header->sectionSize(3), 150) << "a date reads whole";
    EXPECT_TRUE(header->isSectionHidden(2)) << "the kind column gives its room to the names";
    EXPECT_TRUE(dialog->sidebarUrls().contains(QUrl::fromLocalFile(documents)));
    dialog->hide();

    EXPECT_EQ(DialogFileChooser::withDefaultSuffix(u"/t/report"_s, u"pdf"_s), u"/t/report.pdf"_s);
    // A suffix already there counts whatever its case, and in the next line the dot in the folder
    // name "t.d" is not taken for one.
    EXPECT_EQ(DialogFileChooser::withDefaultSuffix(u"/t/report.PDF"_s, u"pdf"_s), u"/t/report.PDF"_s);
    EXPECT_EQ(DialogFileChooser::withDefaultSuffix(u"/t.d/report"_s, u"pdf"_s), u"/t.d/report.pdf"_s);
}

TEST(FileChooser, PortalFiltersFromQtFilters)
{
    using portal::PortalFilter;
    // The text before the brackets becomes the name and the patterns inside are split at blanks. A
    // bare pattern serves as its own name; a blank filter and one without patterns are left out.
    EXPECT_EQ(portal::portalFilters({u"PDF documents (*.pdf *.PDF)"_s, u"*.txt"_s, u"  "_s, u"Nothing ()"_s}),
              (QList<PortalFilter>{{u"PDF documents"_s, {u"*.pdf"_s, u"*.PDF"_s}}, {u"*.txt"_s, {u"*.txt"_s}}}));
}

// The portal is asked without blocking the GUI thread and its answer is taken; where none runs on the bus, Qt's
// dialog opens instead, in the same folder.
TEST(FileChooser, AsksThePortalAndFallsBackToQtsDialog)
{
    if (!haveProgram(u"dbus-daemon"_s))
        GTEST_SKIP() << "dbus-daemon is needed";
    PrivateBus bus(PrivateBus::Kind::session);
    ASSERT_TRUE(bus.isRunning());
    // Set before the first chooser is made, so that the session bus is the private one. The
    // variable stays set for the rest of the process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    const QString documents = documentsFolder();

    {
        // No portal yet: Qt's dialog, in Documents.
        DialogFileChooser chooser;
        QString seen;
        rejectNextDialog(&seen);
        EXPECT_TRUE(chooser.openFiles(ChooserRequest{u"Choose"_s}).isEmpty());
        EXPECT_EQ(QDir::cleanPath(seen), documents);
    }

    PortalStandIn standIn(bus.address());
    const QString remembered = makeTempFolder(u"portal-start"_s);
    standIn.answer = {remembered + u"/a.pdf"_s, remembered + u"/b.pdf"_s};
    DialogFileChooser chooser;
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    // The answer takes 150 ms and the clock fires every 10 ms, so about 15 ticks are possible;
    // asking for 5 leaves room for a slow machine.
    clock.start(10);
    ChooserRequest request{u"Choose"_s, {u"PDF documents (*.pdf *.PDF)"_s}, remembered};
    EXPECT_EQ(chooser.openFiles(request), standIn.answer);
    EXPECT_GE(ticks, 5) << "the GUI thread kept turning while the portal was asked";
    EXPECT_EQ(standIn.method, u"OpenFile"_s);
    EXPECT_EQ(standIn.title, u"Choose"_s);
    EXPECT_TRUE(standIn.options.value(u"multiple"_s).toBool());
    // The portal takes a folder as bytes, not as a string, closed by a zero byte.
    EXPECT_EQ(standIn.options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(remembered) + '\0');
    // A list of filters, each a name with a list of pairs of a number and a pattern.
    EXPECT_EQ(standIn.options.value(u"filters"_s).value<QDBusArgument>().currentSignature(), u"a(sa(us))"_s);

    // Save: the suggested name goes along, the suffix is added to a name typed without it.
    standIn.answer = {remembered + u"/minutes"_s};
    // The empty start folder is deliberate: the portal must then be given Documents.
    ChooserRequest save{u"Save"_s, {u"PDF documents (*.pdf *.PDF)"_s}, QString(), u"minutes.pdf"_s};
    save.defaultSuffix = u"pdf"_s;
    EXPECT_EQ(chooser.saveFile(save), remembered + u"/minutes.pdf"_s);
    EXPECT_EQ(standIn.method, u"SaveFile"_s);
    EXPECT_EQ(standIn.options.value(u"current_name"_s).toString(), u"minutes.pdf"_s);
    EXPECT_EQ(standIn.options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(documents) + '\0');

    // Cancelled in the portal: nothing, and no Qt dialog after it.
    standIn.answer.clear();
    // No rejectNextDialog is armed from here on, so a Qt dialog opened after the cancelled answer
    // would hold the test up.
    EXPECT_FALSE(chooser.chooseFolder(request));
    EXPECT_TRUE(standIn.options.value(u"directory"_s).toBool());
    // A request without a title still gives the dialog one, and its start folder.
    EXPECT_FALSE(chooser.openFile(ChooserRequest{}));
    EXPECT_EQ(standIn.title, u"Open File"_s);
    EXPECT_EQ(standIn.options.value(u"current_folder"_s).toByteArray(), QFile::encodeName(documents) + '\0');
    EXPECT_FALSE(chooser.chooseFolder(ChooserRequest{}));
    EXPECT_EQ(standIn.title, u"Choose Folder"_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

#include "FileChooserTest.moc"
