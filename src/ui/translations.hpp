#pragma once
// The window's texts in the operator's language: the catalogue of the system locale, looked for
// in the program's own prefix (installed, or the same layout in the build tree) and then in the
// XDG data directories. English, the source language, needs no catalogue.

#include <QLocale>
#include <QStringList>

class QCoreApplication;
class QTranslator;

namespace ambertide {

// Folders that may hold `ambertide_<language>.qm`, the program's own first.
QStringList translationFolders();

// Loads the catalogue for `locale` into `translator`; false when there is none.
bool loadCatalogue(QTranslator& translator, const QLocale& locale);

// Installs the program's catalogue and Qt's own for the system locale into `application`,
// owned by it. Called once, before the first window is built.
void installTranslations(QCoreApplication& application);

} // namespace ambertide
