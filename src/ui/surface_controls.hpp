#pragma once
// The window's controls for one surface at a time: the clear button's menu and the words for the
// surfaces a live item is on.

#include "core/surface_set.hpp"

#include <QString>
#include <functional>

class QAction;
class QToolBar;

namespace ambertide {

// "On the Wide Wall and 4K", "On the Wide Wall only" or "On the 4K only".
QString carriedSurfacesText(const SurfaceSet& surfaces);
// Gives the toolbar's clear action a menu with "Clear wall" and "Clear 4K", each calling `clear`
// with its surface; a click on the button itself still clears both.
void addSurfaceClears(QToolBar* toolbar, QAction* clearBoth,
                      const std::function<void(SurfaceId)>& clear);

} // namespace ambertide
