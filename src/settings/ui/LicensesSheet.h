#pragma once

#include <QDialog>
#include <QList>
#include <QString>

namespace tolvane {

// One component that ships with Tolvane or that it runs.
struct NoticeEntry {
    QString name;
    QString versionLine;
    QString link;
    QString licenseName;
    QString licenseText;
};
const QList<NoticeEntry>& thirdPartyNotices();

// "Legal & Licences": a 440 × 520 window-modal sheet that lists the notices; "Done" closes it.
class LicensesSheet : public QDialog {
    Q_OBJECT
public:
    explicit LicensesSheet(QWidget* parent = nullptr);
};

// Opens the sheet over `parent`'s window (window-modal, not blocking).
LicensesSheet* showLicensesSheet(QWidget* parent);

} // namespace tolvane
