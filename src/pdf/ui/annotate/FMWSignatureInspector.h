#pragma once

#include "pdf/core/FMWSignatureEditorController.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QStackedWidget;

namespace tolvane {

namespace kit {
class KitLabel;
}

// One labelled number of the inspector: the value with at most one decimal ("12", "12.3"); typed text is
// read in C notation when it is committed (Return or leaving the field) and only when it was edited,
// clamped into its range, and reported when it differs from the value. Escape puts the value back.
class FMWInspectorNumberField : public QWidget {
    Q_OBJECT
public:
    FMWInspectorNumberField(const QString& label, double minimum, double maximum, const QString& unit,
                            std::function<void(double)> onCommit, QWidget* parent = nullptr);
    void setValue(double value); // a focused field keeps what is being typed
    double value() const { return m_value; }
    QLineEdit* field() const { return m_field; }
    void commit();
    static QString formatValue(double value);
    // The whole text (spaces and tabs around it ignored) as one number in C notation; nothing otherwise.
    static std::optional<double> parse(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    double m_minimum;
    double m_maximum;
    double m_value = 0;
    std::function<void(double)> m_onCommit;
};

// The signature editor's right column: how to select a signature, or the selected one's position, size
// and rotation in PDF points and degrees, "Lock aspect ratio", Duplicate, Reset Size and Delete, and its
// page. Every change is one call to the controller.
class FMWSignatureInspector : public QWidget {
    Q_OBJECT
public:
    explicit FMWSignatureInspector(FMWSignatureEditorController& controller, QWidget* parent = nullptr);

    bool showsSelection() const;
    FMWInspectorNumberField* field(const QString& label) const;
    QCheckBox* lockAspectRatio() const { return m_lock; }
    kit::KitLabel* footnote() const { return m_footnote; }

    // The commit handlers (also what the fields call).
    void commitX(double v);
    void commitY(double v);
    void commitWidth(double v);
    void commitHeight(double v);
    void commitRotation(double v);

private:
    void rebuild();
    void commitRect(const std::function<QRectF(const QRectF&)>& change);

    QPointer<FMWSignatureEditorController> m_controller;
    QStackedWidget* m_stack;
    QList<FMWInspectorNumberField*> m_fields;
    QCheckBox* m_lock;
    kit::KitLabel* m_footnote;
};

} // namespace tolvane
