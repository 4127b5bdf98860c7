#pragma once

#include <QDate>
#include <QLineEdit>

namespace quorvel::ui {

// Date field: day/month/four-digit year with "/", every digit optional, "_"
// where nothing is typed yet. "C" or "c" opens a month calendar, "." enters
// the separator; leaving the field completes a partial date.
class TEvDateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEvDateEdit(QWidget *parent = nullptr);

    // The text with nothing typed: "__/__/____" as shown, read back as the
    // empty date by the windows.
    static QString emptyText();

    // The completion rule applied on leaving, as a pure function: a text with
    // no digit 1..9 is returned unchanged; any other becomes a full date.
    static QString completeText(const QString &text, const QDate &today);

    // Applies the completion rule now (what leaving the field does).
    void complete();

    // Empties the field (no digits).
    void clearDate();
};

} // namespace quorvel::ui
