#include "widgets/QtFileDialogs.h"

#include <QFileDialog>

#include "util/VornUtils.h"

QStringList ToNameFilters(const QString& AFilter) {
    const QStringList parts = AFilter.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // The description shows the patterns already; QFileDialog reads them
        // from the last parentheses, so give it the real ones there.
        filters.append(parts[i].contains('(') ? parts[i].left(parts[i].lastIndexOf('(')) + "(" +
                                                    patterns + ")"
                                              : parts[i] + " (" + patterns + ")");
    }
    return filters;
}

namespace {

// The entries of `AFilter` as they are shown and as the dialog matches them.
// QFileDialog reads the patterns from the last parentheses of an entry, and
// shows only what comes before them when details are hidden: so each entry
// is shown as its description alone, which names its patterns already, and
// is matched by its patterns in parentheses after it. On Linux "*.*" matches
// only names with a dot; it means every file, so it is matched as "*".
struct TDialogFilters {
    explicit TDialogFilters(const QString& AFilter) {
        const QStringList parts = AFilter.split('|');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
            for (QString& pattern : patterns)
                if (pattern.trimmed() == QStringLiteral("*.*"))
                    pattern = QStringLiteral("*");
            Shown.append(parts[i].simplified());
            Matched.append(parts[i] + " (" + patterns.join(' ') + ")");
        }
    }

    // Fills `ADialog` with the entries and selects entry `AIndex` (from 1).
    void Fill(QFileDialog& ADialog, int AIndex) const {
        ADialog.setOption(QFileDialog::HideNameFilterDetails);
        ADialog.setNameFilters(Matched);
        if (AIndex >= 1 && AIndex <= Matched.size())
            ADialog.selectNameFilter(Matched[AIndex - 1]);
    }

    // The entry (from 1) that the dialog names `AName`, shown or matched; 0
    // when there is none.
    int IndexOf(const QString& AName) const {
        qsizetype i = Matched.indexOf(AName);
        if (i < 0)
            i = Shown.indexOf(AName.simplified());
        return static_cast<int>(i) + 1;
    }

    QStringList Shown;
    QStringList Matched;
};

int SelectedFilterIndex(const QFileDialog& ADialog, const TDialogFilters& AFilters) {
    const int index = AFilters.IndexOf(ADialog.selectedNameFilter());
    return index == 0 ? 1 : index;
}

} // namespace

TOpenDialogResult TQtFileDialogs::Open(const TOpenDialogRequest& ARequest) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(ARequest.MultiSelect ? QFileDialog::ExistingFiles
                                            : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const TDialogFilters filters(ARequest.Filter);
    filters.Fill(dialog, ARequest.FilterIndex);
    if (!ARequest.Directory.isEmpty())
        dialog.setDirectory(ARequest.Directory);
    TOpenDialogResult result;
    if (dialog.exec() != QDialog::Accepted)
        return result;
    result.Accepted = true;
    result.Files = dialog.selectedFiles();
    result.FilterIndex = SelectedFilterIndex(dialog, filters);
    return result;
}

TSaveDialogResult TQtFileDialogs::Save(const TSaveDialogRequest& ARequest) {
    QFileDialog dialog(FParent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const TDialogFilters filters(ARequest.Filter);
    filters.Fill(dialog, ARequest.FilterIndex);
    dialog.setDefaultSuffix(ARequest.DefaultExt);
    if (!ARequest.FileName.isEmpty())
        dialog.selectFile(ARequest.FileName);
    // SaveDialogTypeChange: each filter brings its own default extension.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& AName) {
        const QString ext = GetFilterExt(ARequest.Filter, filters.IndexOf(AName));
        dialog.setDefaultSuffix(ext == "*" ? QString() : ext);
    });
    TSaveDialogResult result;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return result;
    result.Accepted = true;
    result.File = dialog.selectedFiles().constFirst();
    result.FilterIndex = SelectedFilterIndex(dialog, filters);
    return result;
}

bool TQtFileDialogs::BrowseFolder(const QString& APrompt, QString& AFolder) {
    const QString folder = QFileDialog::getExistingDirectory(FParent, APrompt, AFolder);
    if (folder.isEmpty())
        return false;
    AFolder = folder;
    return true;
}
