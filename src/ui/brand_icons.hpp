#pragma once
// Line icons for the toolbar and the detail, drawn in code so that no icon theme is needed.
// Main thread only.

#include <QColor>
#include <QIcon>

namespace ambertide {

enum class BrandIcon { Plus, Gear, ClearCircle, Table, Warning, Photo, Phone, ListIn, ArchiveOut };

// The icon in `color`, sharp at every device pixel ratio.
QIcon brandIcon(BrandIcon icon, const QColor& color);

} // namespace ambertide
