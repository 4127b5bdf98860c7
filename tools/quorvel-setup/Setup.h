#pragma once

#include "Ownership.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace quorvel::setup {

// Prepares a data root the way an installer would. Creates what is missing,
// never overwrites or deletes anything, and reports one line per item.
class Setup
{
public:
    Setup(QString root, std::optional<Owner> owner, QTextStream &out);

    // The group that shares the data root with its members (--group).
    void setGroup(std::optional<Group> group) { m_group = std::move(group); }

    // Throws quorvel::Failure with a message naming the path and the cause.
    void run();

private:
    void ensureFolder(const QString &path);
    void ensureDatabase();
    void installTemplates();
    void handOver();
    void shareWithGroup();

    void report(const QString &line);

    QString m_root;
    std::optional<Owner> m_owner;
    std::optional<Group> m_group;
    QTextStream &m_out;
    QStringList m_forOwner; // what the operator must be able to write
};

// Where the default templates are stored inside the program.
inline constexpr char kTemplateResourceDir[] = ":/modelos";

} // namespace quorvel::setup
