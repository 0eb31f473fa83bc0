// The desktop's own open and save dialog, as the file chooser asks for it.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace vorlacue {

struct FileDialogFilter {
    QString description;
    // Wildcards such as "*.mp3"; they match names whatever their case.
    QStringList patterns;
};

struct FileDialogOptions {
    bool save = false;
    QString title;
    std::vector<FileDialogFilter> filters;
    // Empty: the dialog chooses.
    QString startFolder;
    bool fileMustExist = false;
    bool pathMustExist = false;
    bool overwritePrompt = false;
};

// Runs the dialog modally over owner. The chosen full path, or nothing when cancelled.
std::optional<QString> runFileDialog(const FileDialogOptions& options, QWidget* owner);

}  // namespace vorlacue
