/*
 * Words and menu entries for the two surfaces, the wall and the 4K. The menu built here hangs on
 * the caller's clear action and only reports the chosen surface through the caller's callback, so
 * the clearing itself stays with the caller.
 */
#include "ui/surface_controls.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace ambertide {

QString carriedSurfacesText(const SurfaceSet& surfaces) {
    if (surfaces.isBoth()) {
        return QCoreApplication::translate("ambertide::SurfaceControls", "On the Wide Wall and 4K");
    }
    // isBoth() is ruled out here, so the wall flag alone decides: a set without the wall reads as
    // the 4K, an empty one included.
    return surfaces.wall
               ? QCoreApplication::translate("ambertide::SurfaceControls", "On the Wide Wall only")
               : QCoreApplication::translate("ambertide::SurfaceControls", "On the 4K only");
}

void addSurfaceClears(QToolBar* toolbar, QAction* clearBoth,
                      const std::function<void(SurfaceId)>& clear) {
    // The toolbar is the menu's parent and deletes it; setMenu() below does not take ownership.
    auto* menu = new QMenu(toolbar);
    menu->setObjectName(QStringLiteral("clearMenu"));
    menu->setAccessibleName(
        QCoreApplication::translate("ambertide::SurfaceControls", "Clear one surface"));
    struct Choice {
        SurfaceId surface;
        const char* objectName;
        QString text;
        QString tip;
    };
    for (const Choice& choice :
         {Choice{
              SurfaceId::Wall, "clearWallAction",
              QCoreApplication::translate("ambertide::SurfaceControls", "Clear wall"),
              QCoreApplication::translate("ambertide::SurfaceControls",
                                          "Clear the Wide Wall only; the 4K keeps what it shows")},
          Choice{SurfaceId::Screen, "clearScreenAction",
                 QCoreApplication::translate("ambertide::SurfaceControls", "Clear 4K"),
                 QCoreApplication::translate(
                     "ambertide::SurfaceControls",
                     "Clear the 4K only; the Wide Wall keeps what it shows")}}) {
        QAction* action = menu->addAction(choice.text);
        // The object name stays the same in every language, unlike the text, so an entry can be
        // found by it.
        action->setObjectName(QString::fromLatin1(choice.objectName));
        action->setToolTip(choice.tip);
        // The lambda keeps its own copies of the callback and the surface, because `clear` is a
        // reference and `choice` ends with the loop, long before a click. With the toolbar as
        // context, the connection ends when the toolbar does.
        QObject::connect(action, &QAction::triggered, toolbar,
                         [clear, surface = choice.surface] { clear(surface); });
    }
    clearBoth->setMenu(menu);
    // A toolbar has a widget only for an action already added to it, so `clearBoth` must be on the
    // toolbar before this call; otherwise the cast gives null and the popup mode stays unset.
    if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(clearBoth))) {
        // The arrow opens the menu (also by the keyboard's menu key); the button clears both.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

} // namespace ambertide
