#pragma once

#include "pdf/ui/layout/ConvertToPDFSheetModel.h"

#include <QWidget>
#include <functional>

class QStackedWidget;

namespace tolvane {

class FMWEditorPrimaryButton;
class FMWEditorStatusChip;
class FMWFileListRow;
class FMWOrderedFileDropZone;
class FMWValidationMessage;
class FMWVisualEditorContainer;
namespace kit {
class KitLabel;
}

// The detected-type row of Convert to PDF: the kind's symbol, "DETECTED FILE TYPE" over its name and, for a
// file that can be converted, a check mark.
class FMWDetectedTypeCard : public QWidget {
    Q_OBJECT
public:
    explicit FMWDetectedTypeCard(QWidget* parent = nullptr);
    void show(const PDFConversionInput& input);
    QString kindName() const { return m_kind; }
    bool showsCheck() const { return m_supported; }
    QSize sizeHint() const override { return {420, 58}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_kind;
    QString m_icon;
    bool m_supported = false;
};

// The Convert to PDF sheet in the large frame: the drop zone with the supported kinds while no file is set,
// else the source panel (file row, detected type, why a file is blocked), the sheet's note and the privacy
// note; the footer's status chip and "Convert to PDF".
class FMWConvertToPDFSheet : public QWidget {
    Q_OBJECT
public:
    FMWConvertToPDFSheet(VaraVadidEdodHistoryStore& history, JobService& jobs, std::function<void()> dismiss,
                         QWidget* parent = nullptr);
    ~FMWConvertToPDFSheet() override;

    ConvertToPDFSheetModel& model() { return m_model; }
    FMWVisualEditorContainer* container() const { return m_container; }
    FMWOrderedFileDropZone* dropZone() const { return m_dropZone; }
    FMWDetectedTypeCard* typeCard() const { return m_typeCard; }
    FMWEditorStatusChip* statusChip() const { return m_status; }
    FMWEditorPrimaryButton* convertButton() const { return m_convert; }
    bool showsSource() const;

private:
    void refresh();

    ConvertToPDFSheetModel m_model;
    FMWVisualEditorContainer* m_container;
    QStackedWidget* m_pages;
    FMWOrderedFileDropZone* m_dropZone;
    FMWValidationMessage* m_setupMessage;
    FMWFileListRow* m_fileRow;
    FMWDetectedTypeCard* m_typeCard;
    FMWValidationMessage* m_blocked;
    FMWValidationMessage* m_sourceMessage;
    FMWEditorStatusChip* m_status;
    FMWEditorPrimaryButton* m_convert;
};

} // namespace tolvane
