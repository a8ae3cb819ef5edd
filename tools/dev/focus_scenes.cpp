// tolvane-dev scene `shot focus-rings`: the keyboard-focus rings that the kit draws over widgets that paint
// their own content, each in the state Tab leaves it: a scroll area (the large page preview), a page grid
// and the dark Desktop Controls card on Home. Only one widget has the focus at a time, so each is rendered
// focused on its own and the pictures are laid side by side.

#include "dev/DevRegistry.h"

#include "platform/Fonts.h"
#include "platform/Palette.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <memory>

using namespace Qt::StringLiterals;

namespace tolvane::dev {
namespace {

struct Part {
    QString caption;
    QString scene;
    QStringList options;
    QByteArray focusClass; // the first widget of this class inside the scene takes the focus
    QSize size;
};

// Builds scene `part.scene` off screen, gives its target the focus as Tab would and renders it.
QPixmap renderFocused(const Part& part)
{
    const auto it = scenes().find(part.scene);
    if (it == scenes().end())
        return {};
    std::unique_ptr<QWidget> widget(it->second.scene(DevArgs(part.options)));
    if (!widget)
        return {};
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->resize(part.size.isValid() ? part.size : widget->sizeHint().expandedTo(QSize(1, 1)));
    widget->show();
    waitUntil([] { return false; }, 80);
    QApplication::setActiveWindow(widget.get());
    const auto children = widget->findChildren<QWidget*>();
    const auto target = std::find_if(children.begin(), children.end(), [&](QWidget* child) {
        return child->inherits(part.focusClass.constData()) && child->isVisible();
    });
    if (target == children.end())
        return {};
    (*target)->setFocus(Qt::TabFocusReason);
    waitUntil([] { return false; }, 120); // the thumbnails arrive, the ring shows
    QPixmap picture(widget->size());
    picture.fill(Qt::transparent);
    widget->render(&picture);
    return picture;
}

QWidget* focusRingsScene(const DevArgs& args)
{
    const QString file = args.value(u"file"_s);
    if (file.isEmpty())
        return nullptr;
    const QList<Part> parts = {
        {u"Scroll area: the large page preview"_s,
         u"pdf-large-preview"_s,
         {u"--file"_s, file, u"--area"_s, u"420x360"_s},
         "QScrollArea",
         {}},
        {u"Page grid"_s, u"pdf-page-grid"_s, {u"--file"_s, file}, "tolvane::FMWVisualPageGrid", {560, 300}},
        {u"Home: the Desktop Controls card"_s, u"home"_s, {}, "tolvane::HomeFeatureHeroCard", {1050, 305}},
    };
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, palette::appBackground());
    sheet->setPalette(pal);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    for (int i = 0; i < parts.size(); ++i) {
        const QPixmap picture = renderFocused(parts[i]);
        if (picture.isNull()) {
            delete sheet;
            return nullptr;
        }
        auto* block = new QVBoxLayout;
        block->setSpacing(6);
        auto* caption = new QLabel(parts[i].caption);
        caption->setFont(fonts::ui(12, QFont::DemiBold));
        QPalette ink = caption->palette();
        ink.setColor(QPalette::WindowText, palette::textPrimary());
        caption->setPalette(ink);
        block->addWidget(caption);
        auto* image = new QLabel;
        image->setPixmap(picture);
        block->addWidget(image);
        block->addStretch(1);
        if (i < 2)
            top->addLayout(block);
        else
            column->addLayout(block);
        if (i == 1) {
            top->addStretch(1);
            column->insertLayout(0, top);
        }
    }
    return sheet;
}

} // namespace

TOLVANE_DEV_SCENE("focus-rings",
                  "the keyboard-focus rings over a scroll area, a page grid and the dark Desktop Controls card, "
                  "each focused as Tab leaves it: --file F.pdf",
                  focusRingsScene);

} // namespace tolvane::dev
