#pragma once

#include <QString>
#include <exception>

namespace quorvel {

// A failure a command cannot get past. The command guard shows its message in
// the standard error box; nothing in our code throws through Qt's event loop.
class Failure : public std::exception
{
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The silent stop: ends a command without a word to the operator.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

} // namespace quorvel
