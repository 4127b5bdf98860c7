// Starts the Linux services a Windows build's tests reach from Wine: the
// PostgreSQL server on 127.0.0.1 and the print server with its PDF queue.
// Prints what the tests need as NAME=value lines, then "ready"; stops both
// when its standard input closes.
#include "CupsServer.h"
#include "PostgresServer.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    auto say = [](const QString &line) {
        std::cout << line.toStdString() << std::endl;
    };

    auto postgres = std::make_unique<PostgresServer>(PostgresServer::Listen::Tcp);
    if (postgres->isRunning())
        say(QStringLiteral("QUORVEL_TEST_POSTGRES=%1:%2").arg(postgres->host()).arg(postgres->port()));
    else
        say(QStringLiteral("# PostgreSQL: ") + postgres->whyNot().simplified());

    // The Windows printing test prints on a queue whose paper is the card's:
    // Wine's PostScript driver takes a custom paper only as one of the
    // queue's own sizes. It prints both sides of a card too.
    auto cups = std::make_unique<CupsServer>();
    const QString cardQueue = QStringLiteral("QuorvelCartao");
    if (cups->isRunning() && !cups->addCardQueue(cardQueue, true))
        say(QStringLiteral("# CUPS: the card queue could not be added: ") + cups->errorLog().simplified());
    else if (cups->isRunning()) {
        say(QStringLiteral("CUPS_SERVER=") + cups->socketPath());
        say(QStringLiteral("QUORVEL_TEST_PRINTER=") + cardQueue);
        say(QStringLiteral("QUORVEL_TEST_PDF_DIR=") + CupsServer::outputFolder());
    } else {
        say(QStringLiteral("# CUPS: ") + cups->whyNot().simplified());
    }
    say(QStringLiteral("ready"));

    std::string line;
    while (std::getline(std::cin, line)) {
    }
    cups.reset();
    postgres.reset();
    return 0;
}
