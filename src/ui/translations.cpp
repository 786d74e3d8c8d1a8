#include "ui/translations.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

namespace ambertide {

namespace {

const QString CATALOGUE_FOLDER = QStringLiteral("ambertide/translations");

} // namespace

QStringList translationFolders() {
    QStringList folders;
    // The share folder of the prefix the program runs from: `bin/../share` once installed, and
    // the build tree's own `share` a few folders above its programs and tests. No path of the
    // build is compiled in, so that two builds of one source are the same.
    for (QDir dir(QCoreApplication::applicationDirPath()); dir.cdUp();) {
        const QString candidate = dir.filePath(QStringLiteral("share/") + CATALOGUE_FOLDER);
        if (QDir(candidate).exists()) {
            folders << candidate;
            break;
        }
    }
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, CATALOGUE_FOLDER,
                                   QStandardPaths::LocateDirectory)) {
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    return folders;
}

bool loadCatalogue(QTranslator& translator, const QLocale& locale) {
    for (const QString& folder : translationFolders()) {
        if (translator.load(locale, QStringLiteral("ambertide"), QStringLiteral("_"), folder)) {
            return true;
        }
    }
    return false;
}

void installTranslations(QCoreApplication& application) {
    const QLocale locale = QLocale::system();
    auto* own = new QTranslator(&application);
    if (loadCatalogue(*own, locale)) {
        QCoreApplication::installTranslator(own);
    }
    // Qt's own texts (the file dialog's, for one), when the system has them.
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
}

} // namespace ambertide
