#include "toolkit/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <algorithm>

namespace vorlacue {

namespace {

// Qt's dialog accepts a name in a folder that does not exist; the chooser's callers are
// promised an existing folder when they ask for one.
class CheckedFileDialog final : public QFileDialog {
public:
    CheckedFileDialog(QWidget* owner, bool pathMustExist)
        : QFileDialog(owner), m_pathMustExist(pathMustExist) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (m_pathMustExist && !chosen.isEmpty()) {
            const QFileInfo file(chosen.first());
            if (!file.isDir() && !QFileInfo(file.absolutePath()).isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     tr("%1\nThe folder does not exist.\nCheck the name and "
                                        "try again.")
                                         .arg(QDir::toNativeSeparators(file.absolutePath())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool m_pathMustExist;
};

}  // namespace

std::optional<QString> runFileDialog(const FileDialogOptions& options, QWidget* owner,
                                     int* chosenFilter) {
    CheckedFileDialog dialog(owner, options.pathMustExist);
    // Qt's own widgets: the same dialog on every desktop, and one that exists without a
    // desktop session.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(options.title);
    dialog.setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(options.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.overwritePrompt);
    // The list shows each filter's own description, not the patterns it is made of.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const FileDialogFilter& filter : options.filters) {
        filters.push_back(filter.description + QStringLiteral(" (") +
                          filter.patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (options.filterIndex > 0 && options.filterIndex < filters.size()) {
            dialog.selectNameFilter(filters[options.filterIndex]);
        }
    }
    // Names match the patterns whatever their case: media copied from other systems is often
    // named SONG.MP3. Qt does this here by default; said once so no platform default differs.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!options.startFolder.isEmpty()) {
        dialog.setDirectory(options.startFolder);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    if (chosenFilter != nullptr) {
        *chosenFilter =
            std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    }
    return chosen.first();
}

}  // namespace vorlacue
