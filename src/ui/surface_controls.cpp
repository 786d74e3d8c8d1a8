#include "ui/surface_controls.hpp"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ambertide {

QString carriedSurfacesText(const SurfaceSet& surfaces) {
    if (surfaces.isBoth()) {
        return QStringLiteral("On the Wide Wall and 4K");
    }
    return surfaces.wall ? QStringLiteral("On the Wide Wall only")
                         : QStringLiteral("On the 4K only");
}

void addSurfaceClears(QToolBar* toolbar, QAction* clearBoth,
                      const std::function<void(SurfaceId)>& clear) {
    auto* menu = new QMenu(toolbar);
    menu->setObjectName(QStringLiteral("clearMenu"));
    menu->setAccessibleName(QStringLiteral("Clear one surface"));
    struct Choice {
        SurfaceId surface;
        const char* objectName;
        QString text;
        QString tip;
    };
    for (const Choice& choice :
         {Choice{SurfaceId::Wall, "clearWallAction", QStringLiteral("Clear wall"),
                 QStringLiteral("Clear the Wide Wall only; the 4K keeps what it shows")},
          Choice{SurfaceId::Screen, "clearScreenAction", QStringLiteral("Clear 4K"),
                 QStringLiteral("Clear the 4K only; the Wide Wall keeps what it shows")}}) {
        QAction* action = menu->addAction(choice.text);
        action->setObjectName(QString::fromLatin1(choice.objectName));
        action->setToolTip(choice.tip);
        QObject::connect(action, &QAction::triggered, toolbar,
                         [clear, surface = choice.surface] { clear(surface); });
    }
    clearBoth->setMenu(menu);
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(clearBoth))) {
        // The arrow opens the menu (also by the keyboard's menu key); the button clears both.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

} // namespace ambertide
