/*
 * Keeps the designer's template files on disk: it lists the .rtm files of the templates folder,
 * tells which print choices point at a given file, and saves a definition. A save first copies any
 * file it will replace into the earlier-templates folder under a time-stamped name. It then writes
 * the new bytes through QSaveFile, so the target is replaced only when the commit succeeds. If the
 * write fails, the earlier copy just made is removed and a Failure is thrown.
 */
#include "designer/TemplateStore.h"

#include "platform/Failure.h"
#include "platform/report/TemplateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel::designer {

namespace {

// canonicalFilePath is empty for a file that does not exist yet. The cleaned absolute path stands
// in for it, so a path still compares before its first save.
QString samePath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QStringList installedTemplates(const QString &root)
{
    return QDir(data::templatesDir(root)).entryList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

QString printName(data::PrintUse use)
{
    return use == data::PrintUse::Single ? QStringLiteral("Impressão Única") : QStringLiteral("Impressão Geral");
}

QList<data::PrintUse> printsUsing(const QString &root, const QString &path)
{
    QList<data::PrintUse> out;
    for (data::PrintUse use : {data::PrintUse::Single, data::PrintUse::Batch}) {
        const QString name = data::chosenTemplateName(root, use);
        // A chosen name that data::isPlainTemplateName rejects is not resolved to a path, so that
        // print is never reported as using the file.
        if (!data::isPlainTemplateName(name))
            continue;
        const QString used = data::templatePath(root, name);
#ifdef Q_OS_WIN
        const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
        const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
        if (samePath(used).compare(samePath(path), cs) == 0)
            out.append(use);
    }
    return out;
}

QString saveTemplate(const QString &root, const QString &path, const report::ReportDefinition &definition,
                     const QDateTime &now)
{
    const QByteArray bytes = report::writeTemplate(definition);
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QString earlier;
    // Only a file that already exists gets an earlier copy; for a new file `earlier` stays empty,
    // and that empty string is what the caller gets back.
    if (QFileInfo::exists(path)) {
        const QDir dir(data::earlierTemplatesDir(root));
        if (!dir.exists() && !QDir().mkpath(dir.path()))
            throw Failure(QStringLiteral("Não foi possível criar a pasta %1; o modelo não foi salvo")
                              .arg(QDir::toNativeSeparators(dir.path())));
        // completeBaseName keeps every dot but the last, so "a.b.rtm" gives the stem "a.b"
        // followed by the save time.
        const QString stem = QFileInfo(path).completeBaseName() + u'-' + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
        earlier = dir.filePath(stem + QStringLiteral(".rtm"));
        // Two saves within a second keep both earlier copies.
        for (int n = 2; QFileInfo::exists(earlier); ++n)
            earlier = dir.filePath(stem + u'-' + QString::number(n) + QStringLiteral(".rtm"));
        // A failed copy throws before `path` is opened, so the existing template is not touched.
        if (!QFile::copy(path, earlier))
            throw Failure(QStringLiteral("Não foi possível guardar a cópia anterior de %1 em %2; o modelo não foi salvo")
                              .arg(shown, QDir::toNativeSeparators(earlier)));
    }
    QSaveFile file(path);
    // A short write counts as a failure just like a failed open or commit. Until commit, QSaveFile
    // writes to a temporary file, so `path` keeps its old bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // The error text is read before cancelWriting, so the message reports the step that
        // failed.
        const QString why = file.errorString();
        file.cancelWriting();
        // The copy made for this save is removed, so a failed save leaves no extra file in the
        // earlier-templates folder.
        if (!earlier.isEmpty())
            QFile::remove(earlier);
        throw Failure(QStringLiteral("Não foi possível salvar o modelo em %1: %2").arg(shown, why));
    }
    return earlier;
}

} // namespace quorvel::designer
