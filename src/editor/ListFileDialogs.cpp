/*
 * Runs the four list dialogs through one helper, RunDialog, each with its own title, filter and
 * fallback suffix. The filter text passes through ToQtFilter into Qt's form, and FilterSuffix
 * later reads an extension back out of the item the user picks. The two therefore depend on one
 * format: masks in parentheses at the end, separated by blanks.
 */
#include "editor/ListFileDialogs.h"

#include "core/InitUnit.h"
#include "core/Text.h"

#include <QFileDialog>
#include <QStringList>

#include <algorithm>

namespace {

// The masks of one pair in Qt's notation: blank-separated, "*.*" as "*".
QString QtMasks(const QString& masks)
{
    // Empty parts are dropped, so "*.a;;*.*" becomes "*.a *".
    QStringList parts;
    for (const QString& part : masks.split(u';', Qt::SkipEmptyParts))
        parts << (part == u"*.*" ? QStringLiteral("*") : part);
    return parts.join(u' ');
}

// A description ending in "(masks)" that names the pair's own masks, in either notation.
bool EndsWithOwnMasks(const QString& description, const QString& masks)
{
    if (!description.endsWith(u')'))
        return false;
    const qsizetype open = description.lastIndexOf(u'(');
    if (open < 0)
        return false;
    // The length leaves out both parentheses: "Lists (*.a;*.b)" has 15 characters and its
    // parenthesis at 6, so 7 characters are taken from position 7.
    const QString shown = description.mid(open + 1, description.size() - open - 2);
    QString blanked = masks;
    blanked.replace(u';', u' ');
    return shown == masks || shown == blanked || shown == QtMasks(masks);
}

std::optional<std::string> RunDialog(QWidget* parent, QFileDialog::AcceptMode mode,
                                      size_t title, size_t filter, const char* suffix)
{
    QFileDialog dialog(parent, UITextQ(title));
    dialog.setAcceptMode(mode);
    // Any name is taken, also in the open dialog: a missing file fails when it is read.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(ToQtFilter(UIText(filter)));
    // This suffix holds until the user picks a filter item, since the signal below comes with that
    // choice.
    dialog.setDefaultSuffix(QString::fromLatin1(suffix));
    // A name typed without extension takes the chosen item's: "list" saves as list.m3u8 with
    // the M3U item.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffix](const QString& filter) {
                         // An item without a plain extension, such as "*", goes back to the
                         // caller's suffix instead of keeping that of the item picked before.
                         const QString own = FilterSuffix(filter);
                         dialog.setDefaultSuffix(own.isEmpty() ? QString::fromLatin1(suffix) : own);
                     });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return Bytes(dialog.selectedFiles().constFirst());
}

}  // namespace

QString FilterSuffix(const QString& qtFilter)
{
    const qsizetype open = qtFilter.lastIndexOf(u'(');
    if (open < 0 || !qtFilter.endsWith(u')'))
        return QString();
    const QString first = qtFilter.mid(open + 1, qtFilter.size() - open - 2).section(u' ', 0, 0);
    if (!first.startsWith(QStringLiteral("*.")))
        return QString();
    // "*.*" leaves "*" and "*.tar.gz" leaves "tar.gz"; neither passes the test below, so both give
    // no suffix.
    const QString ext = first.mid(2);
    const bool plain = !ext.isEmpty() && std::none_of(ext.begin(), ext.end(), [](QChar c) {
        return c == u'*' || c == u'?' || c == u'.' || c == u'[';
    });
    return plain ? ext : QString();
}

QString ToQtFilter(const std::string& filter)
{
    const QStringList fields = DisplayText(filter).split(u'|');
    QStringList result;
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        const QString& description = fields[i];
        const QString masks = i + 1 < fields.size() ? fields[i + 1] : QString();
        // A trailing bar leaves an empty last field, which must not become an item.
        if (description.isEmpty() && masks.isEmpty())
            continue;
        QString qtMasks = QtMasks(masks);
        if (qtMasks.isEmpty())
            qtMasks = QStringLiteral("*");
        // Bare masks get no parentheses, so FilterSuffix finds no extension in them. "Lists
        // (*.a;*.b)" is cut before its parenthesis and becomes "Lists (*.a *.b)"; plain "Lists"
        // with the same masks ends up alike.
        if (description.isEmpty())
            result << qtMasks;
        else if (EndsWithOwnMasks(description, masks))
            result << description.left(description.lastIndexOf(u'(')) + u'(' + qtMasks + u')';
        else
            result << description + QStringLiteral(" (") + qtMasks + u')';
    }
    return result.join(QStringLiteral(";;"));
}

std::optional<std::string> QtListFileDialogs::OpenList(QWidget* parent)
{
    return RunDialog(parent, QFileDialog::AcceptOpen, 72, 73, "qnl");
}

std::optional<std::string> QtListFileDialogs::SaveList(QWidget* parent)
{
    return RunDialog(parent, QFileDialog::AcceptSave, 74, 75, "qnl");
}

std::optional<std::string> QtListFileDialogs::OpenFilesList(QWidget* parent)
{
    return RunDialog(parent, QFileDialog::AcceptOpen, 44, 45, "txt");
}

std::optional<std::string> QtListFileDialogs::OpenNamesList(QWidget* parent)
{
    return RunDialog(parent, QFileDialog::AcceptOpen, 46, 47, "txt");
}
