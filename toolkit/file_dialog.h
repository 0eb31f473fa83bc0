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
    // The filter shown first, counted from 0.
    int filterIndex = 0;
    // A name typed without an extension takes the one of the filter in use, as a save of a
    // chosen type is expected to.
    bool addFilterSuffix = false;
};

// Runs the dialog modally over owner. The chosen full path, or nothing when cancelled.
// chosenFilter, when given, is set to the filter in use when the user confirmed, from 0.
std::optional<QString> runFileDialog(const FileDialogOptions& options, QWidget* owner,
                                     int* chosenFilter = nullptr);

}  // namespace vorlacue
