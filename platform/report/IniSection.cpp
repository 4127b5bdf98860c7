/*
 * Reads and rewrites one section of an ini-style file while every other line stays as it was
 * loaded. load turns the file into lines without their ends, noting its byte-order mark, its
 * line-end style and whether it ended on a line end. locate finds a section's body by a
 * case-insensitive name match, and keyOf picks out "key=value" lines, skipping ';' and '#'
 * comments. readSection collects that body's keys and values; writeSection edits the lines in
 * place and joins them back with the same mark and line ends, writing through QSaveFile so the
 * file is replaced only on commit.
 */
#include "platform/report/IniSection.h"

#include <QFile>
#include <QSaveFile>

namespace quorvel::report::ini {

namespace {

// load refuses any file above 1 MiB (1 << 20 bytes).
constexpr qint64 kMaxSize = 1 << 20; // a preferences file, not a document

struct Parsed
{
    QList<QByteArray> lines; // without their line ends
    // The line end written back: "\r\n" when the file holds any, else the platform's own.
    QByteArray eol;
    QByteArray bom;
    // False when the last line had no line end, so the rewrite leaves it without one too.
    bool endsWithEol = true;
};

bool isText(const QByteArray &bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Control bytes other than tab, CR and LF mark the file as binary; bytes from 0x80 up
        // pass, so both UTF-8 and local 8-bit text are taken.
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// Nothing when the file cannot be read or is not text; no lines when it is missing.
std::optional<Parsed> load(const QString &path)
{
    Parsed parsed;
    parsed.eol =
#ifdef Q_OS_WIN
        "\r\n";
#else
        "\n";
#endif
    QFile file(path);
    // A missing file loads as an empty one, so writeSection can create it.
    if (!file.exists())
        return parsed;
    if (file.size() > kMaxSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (!isText(bytes))
        return std::nullopt;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        parsed.bom = bytes.left(3);
        bytes.remove(0, 3);
    }
    // A single CRLF anywhere sets the style for the whole rewrite.
    if (bytes.contains("\r\n"))
        parsed.eol = "\r\n";
    if (bytes.isEmpty())
        return parsed;
    parsed.endsWithEol = bytes.endsWith('\n');
    parsed.lines = bytes.split('\n');
    // A trailing newline leaves an empty last piece: "a\nb\n" splits to a, b and "", and the "" is
    // dropped.
    if (parsed.endsWithEol)
        parsed.lines.removeLast();
    for (QByteArray &line : parsed.lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return parsed;
}

std::optional<QByteArray> sectionName(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (t.startsWith('[') && t.endsWith(']'))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

bool sameName(const QByteArray &a, const QString &b)
{
    return QString::fromLocal8Bit(a).compare(b, Qt::CaseInsensitive) == 0;
}

// The key of a "key=value" line, if it is one.
std::optional<QByteArray> keyOf(const QByteArray &line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
        return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    // No '=' at all, or an empty key as in "=x", is not a key line.
    if (eq <= 0)
        return std::nullopt;
    return t.left(eq).trimmed();
}

// [first, end) of the section's body lines; first == -1 when it is missing.
QPair<int, int> locate(const Parsed &p, const QString &section)
{
    int first = -1;
    for (int i = 0; i < p.lines.size(); ++i) {
        const auto name = sectionName(p.lines[i]);
        if (!name)
            continue;
        // Once found, the body ends at the next header of any name, so only the first section with
        // a matching name counts.
        if (first >= 0)
            return {first, i};
        if (sameName(*name, section))
            first = i + 1;
    }
    // A section that is last in the file runs to its end.
    return {first, int(p.lines.size())};
}

} // namespace

std::optional<QMap<QString, QString>> readSection(const QString &path, const QString &section)
{
    // Checked here because load treats a missing file as an empty one.
    if (!QFile::exists(path))
        return std::nullopt;
    const std::optional<Parsed> p = load(path);
    if (!p)
        return std::nullopt;
    QMap<QString, QString> values;
    const auto [first, end] = locate(*p, section);
    // The loop runs only when the section was found; max keeps i from starting at -1.
    for (int i = std::max(first, 0); first >= 0 && i < end; ++i) {
        if (const auto key = keyOf(p->lines[i])) {
            const QByteArray t = p->lines[i].trimmed();
            // The value is everything after the first '=', so "a=b=c" gives key a, value "b=c"; a
            // later line with the same key replaces an earlier one in the map.
            values.insert(QString::fromLocal8Bit(*key), QString::fromLocal8Bit(t.mid(t.indexOf('=') + 1).trimmed()));
        }
    }
    return values;
}

bool writeSection(const QString &path, const QString &section, const QList<QPair<QString, QString>> &values)
{
    std::optional<Parsed> p = load(path);
    if (!p)
        return false;
    auto [first, end] = locate(*p, section);
    if (first < 0) {
        // A blank line parts the new section from a last line that is not blank.
        if (!p->lines.isEmpty() && !p->lines.last().trimmed().isEmpty())
            p->lines << QByteArray();
        p->lines << "[" + section.toLocal8Bit() + "]";
        // The new section's body is empty: first and end both point just past its header.
        first = end = int(p->lines.size());
    }
    for (const auto &[key, value] : values) {
        const QByteArray line = key.toLocal8Bit() + '=' + value.toLocal8Bit();
        bool replaced = false;
        // Only the first matching key line in the body is replaced.
        for (int i = first; i < end && !replaced; ++i) {
            if (const auto k = keyOf(p->lines[i]); k && sameName(*k, key)) {
                // The key keeps its spelling and case as written; spaces around it and the old
                // value go.
                p->lines[i] = k->trimmed() + '=' + value.toLocal8Bit();
                replaced = true;
            }
        }
        if (replaced)
            continue;
        // After the section's last entry, before the blank lines that part it from the next.
        int at = end;
        // For a body "a=1", "", next header: at steps back over the blank line, so the new key
        // lands right after a=1.
        while (at > first && p->lines[at - 1].trimmed().isEmpty())
            --at;
        p->lines.insert(at, line);
        // The body grows, so later values in the same call also search and insert within it.
        ++end;
    }

    // A new file written from nothing gets a line end after its last line, because endsWithEol
    // starts true.
    QByteArray bytes = p->bom + p->lines.join(p->eol);
    if (p->endsWithEol)
        bytes += p->eol;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(bytes);
    // Until commit the old file stays untouched; a failed commit leaves it as it was.
    return out.commit();
}

} // namespace quorvel::report::ini
