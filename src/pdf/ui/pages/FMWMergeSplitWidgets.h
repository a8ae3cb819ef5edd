#pragma once

#include "kit/KitLabel.h"
#include "pdf/core/VaraVadidEdodModels.h"
#include "pdf/ui/home/FMWToolSheetModel.h"
#include "pdf/ui/home/FMWVisualEditorContainer.h"

#include <QFont>
#include <functional>

class QColor;

namespace tolvane {

// Pieces the Merge PDFs and Split PDF sheets build alike.
namespace fmwSheetWidgets {

kit::KitLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                         kit::KitLabel::Lines lines = kit::KitLabel::Lines::wrap);
// A column title: 10 semibold capitals tracked 0.6, muted.
kit::KitLabel* trackedTitle(const QString& text);

// The visual editor frame around a sheet's content, its outcome actions calling the sheet's model: the close
// and Cancel buttons stop the model's work and dismiss the sheet; "Show in Folder" reveals the file.
template <typename Model>
FMWVisualEditorContainer* frame(VaraVadidEdodTool tool, Model* model, std::function<void()> runAgain,
                                std::function<void()> dismiss, QWidget* content, QWidget* footer)
{
    auto actions = sheetFrameActions<FMWVisualEditorContainer::Actions>(*model, std::move(runAgain));
    actions.onCancel = [model, dismiss = std::move(dismiss)] {
        model->stopAllWork();
        if (dismiss)
            dismiss();
    };
    auto* container = new FMWVisualEditorContainer(tool, actions, content, footer);
    QObject::connect(model, &Model::phaseChanged, container,
                     [container, model] { container->setPhase(model->phase()); });
    return container;
}

} // namespace fmwSheetWidgets

} // namespace tolvane
