/*
 * Installs a Brazilian Portuguese translator for Qt's own texts, trying the folder beside the
 * program before Qt's.
 */
#include "platform/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace quorvel {

bool installQtTexts(QCoreApplication &app)
{
    const QString name = QStringLiteral("qtbase_pt_BR");
    // The translator is found again by its object name, so a repeated call installs nothing and
    // returns true.
    if (app.findChild<QTranslator *>(name))
        return true;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(name);
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
    }
    // When neither folder has the file, the translator is deleted so no empty one stays on the
    // application.
    delete translator;
    return false;
}

} // namespace quorvel
