#pragma once

#include <QApplication>

// The application object: title "Quorvel", Portuguese for Qt's own texts and
// dates, and a last net so that no failure escapes through the event loop.
class QuorvelApplication : public QApplication
{
    Q_OBJECT
public:
    QuorvelApplication(int &argc, char **argv);
    ~QuorvelApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Sets the title, the locale and Qt's Portuguese texts; safe to call on
    // any QApplication (the tests have their own).
    static void configure(QApplication &app);
};
