/*
 * The application object configures itself when constructed and runs every event delivery inside
 * the messages guard. A failure thrown from any handler is shown in the standard error box instead
 * of leaving the event loop.
 */
#include "app/core/QuorvelApplication.h"

#include "app/core/Messages.h"
#include "platform/QtTexts.h"

#include <QLocale>

QuorvelApplication::QuorvelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    configure(*this);
}

QuorvelApplication::~QuorvelApplication() = default;

bool QuorvelApplication::notify(QObject *receiver, QEvent *event)
{
    // If the guard catches a failure, handled stays false and the event counts as unhandled.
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

    quorvel::installQtTexts(app);
}
