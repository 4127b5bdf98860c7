#include "app/core/QuorvelApplication.h"

#include "app/core/Messages.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QuorvelApplication::QuorvelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    configure(*this);
}

QuorvelApplication::~QuorvelApplication() = default;

bool QuorvelApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    quorvel::messages::guard([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void QuorvelApplication::configure(QApplication &app)
{
    app.setApplicationName(QStringLiteral("Quorvel"));
    app.setOrganizationName(QStringLiteral("Tamblico"));
    app.setDesktopFileName(QStringLiteral("quorvel")); // matches the menu entry and its icon
    app.setQuitOnLastWindowClosed(false); // only "Sair" ends the program
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    if (app.findChild<QTranslator *>(QStringLiteral("qtbase_pt_BR")))
        return;
    auto *translator = new QTranslator(&app);
    translator->setObjectName(QStringLiteral("qtbase_pt_BR"));
    // Deployed beside the program on Windows; Qt's own folder elsewhere.
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}
