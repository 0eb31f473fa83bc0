#include "toolkit/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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
    // The filter in use, as the dialog reports each choice of one. Its own answer afterwards,
    // selectedNameFilter(), is the text the list shows, which with the details hidden is no
    // longer any of the filters set.
    int inUse = 0;
    const auto useFilter = [&](int index) {
        inUse = index;
        if (options.addFilterSuffix) {
            // "*.xspf" gives "xspf"; a pattern such as "*.*" gives no suffix.
            const QString pattern =
                options.filters[static_cast<std::size_t>(index)].patterns.value(0);
            const bool plain = pattern.startsWith(QLatin1String("*.")) &&
                               !pattern.mid(2).contains(QLatin1Char('*')) &&
                               !pattern.contains(QLatin1Char('?'));
            dialog.setDefaultSuffix(plain ? pattern.mid(2) : QString());
        }
    };
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int first = options.filterIndex > 0 && options.filterIndex < filters.size()
                              ? options.filterIndex
                              : 0;
        dialog.selectNameFilter(filters[first]);
        useFilter(first);
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& shown) {
            for (qsizetype i = 0; i < filters.size(); ++i) {
                if (shown == filters[i] ||
                    shown == options.filters[static_cast<std::size_t>(i)].description.trimmed()) {
                    useFilter(static_cast<int>(i));
                    return;
                }
            }
        });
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
        *chosenFilter = inUse;
    }
    return chosen.first();
}

}  // namespace vorlacue
