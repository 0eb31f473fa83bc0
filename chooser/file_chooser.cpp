/*
 * Asks the user for one file, through a plugin's dialog or the desktop's. chooseFile fills one
 * request record from the use and looks in the shared library for the entry point of the mode.
 * Without one, the same record is translated into options for runFileDialog, its zero-separated
 * filters unpacked and a folder picked to begin in. With one, the plugin writes its answer into a
 * buffer the record points to, which is checked for a terminator before it becomes a path.
 */
#include "chooser/file_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <algorithm>
#include <vector>

#include "sys/shared_library.h"
#include "toolkit/file_dialog.h"
#include "toolkit/qt_text.h"

namespace vorlacue {

namespace {

constexpr std::string_view kLibraryName = "libgsgetfile.so";

// Zero-terminated description, then pattern, until an empty description.
void addFilters(const char16_t* p, std::vector<FileDialogFilter>& filters) {
    // fromUtf16 reads up to the next zero, so a text's size plus one is the step to what follows
    // it. "A", zero, "*.a;*.b", zero, zero gives one filter with two patterns; the last zero then
    // reads as an empty description and ends the loop.
    while (p != nullptr && *p != 0) {
        FileDialogFilter filter;
        filter.description = QString::fromUtf16(p);
        p += filter.description.size() + 1;
        const QString patterns = QString::fromUtf16(p);
        p += patterns.size() + 1;
        filter.patterns = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        filters.push_back(std::move(filter));
        if (patterns.isEmpty()) {
            break;  // a description without a pattern ends the list
        }
    }
}

// The first of the folders that is one: the desktop dialog's start.
QString desktopStart(const QStringList& folders) {
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            return folder;
        }
    }
    return {};
}

// The desktop dialog's view of the same request.
FileDialogOptions dialogOptions(const GSOPENFILENAME& request, FileDialogMode mode) {
    FileDialogOptions options;
    options.save = mode == FileDialogMode::Save;
    options.title = QString::fromUtf16(request.lpstrTitle);
    if (request.lpstrInitialDir != nullptr) {
        options.startFolder = QString::fromUtf16(request.lpstrInitialDir);
    }
    options.fileMustExist = (request.Flags & OFN_FILEMUSTEXIST) != 0;
    // A file that must exist needs a folder that exists, so OFN_FILEMUSTEXIST alone sets both
    // options.
    options.pathMustExist = (request.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0;
    options.overwritePrompt = (request.Flags & OFN_OVERWRITEPROMPT) != 0;
    addFilters(request.lpstrFilter, options.filters);
    return options;
}

}  // namespace

void convertFilter(std::u16string& filter) {
    std::replace(filter.begin(), filter.end(), u'|', u'\0');
}

std::optional<FilePath> chooseFile(const FileChooserUse& use,
                                   const std::optional<FilePath>& startFolder, QWidget* owner,
                                   std::uint32_t* filterIndex,
                                   const std::vector<FilePath>& desktopFolders) {
    // The record holds bare pointers into filter, title, folder and file, so these locals have to
    // live until the dialog has returned.
    std::u16string filter(use.filter);
    convertFilter(filter);
    const std::u16string title(use.title);
    const std::u16string folder = startFolder ? startFolder->text() : std::u16string();
    std::vector<char16_t> file(kFileBufferUnits, u'\0');

    GSOPENFILENAME request{};
    request.lStructSize = sizeof(GSOPENFILENAME);
    request.hwndOwner = owner;
    request.lpstrFilter = filter.c_str();
    request.lpstrFile = file.data();
    // The plugin is told 260 units though the buffer has 1024, so one that overruns its limit a
    // little still writes inside the buffer.
    request.nMaxFile = kMaxFileUnits;
    request.lpstrInitialDir = startFolder ? folder.c_str() : nullptr;
    request.lpstrTitle = title.c_str();
    request.Flags = use.flags;
    if (filterIndex != nullptr) {
        request.nFilterIndex = *filterIndex;
    }

    // entry points into the library's code, so library has to stay in scope until the call further
    // down is done.
    const SharedLibrary library(FilePath::fromBytes(std::string(kLibraryName)));
    const auto entry = reinterpret_cast<GSGETFILENAMEPROC>(library.symbol(
        use.mode == FileDialogMode::Open ? "gsGetOpenFileName" : "gsGetSaveFileName"));
    if (entry == nullptr) {
        FileDialogOptions options = dialogOptions(request, use.mode);
        std::vector<FileDialogFilter> first;
        if (!use.desktopFilter.empty()) {
            std::u16string extra(use.desktopFilter);
            convertFilter(extra);
            addFilters(extra.c_str(), first);
            options.filters.insert(options.filters.begin(), first.begin(), first.end());
        }
        const int before = static_cast<int>(first.size());
        // The record counts filters from 1, the desktop's dialog from 0 with the extra ones in
        // front: filter 2 behind one extra is 2 - 1 + 1 = 2. A number of 0 shows the very first.
        options.filterIndex =
            request.nFilterIndex > 0 ? static_cast<int>(request.nFilterIndex) - 1 + before : 0;
        options.addFilterSuffix = filterIndex != nullptr;
        // In order of preference; desktopStart passes over empty texts and paths that are no
        // folder.
        QStringList folders{options.startFolder};
        for (const FilePath& desktopFolder : desktopFolders) {
            folders += toQString(desktopFolder.text());
        }
        folders += QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
        folders += QDir::homePath();
        options.startFolder = desktopStart(folders);
        int chosen = 0;
        const std::optional<QString> path = runFileDialog(options, owner, &chosen);
        if (!path) {
            return std::nullopt;
        }
        // The way back: behind one extra, index 2 is filter 2 again. The extra itself has no
        // number in the record: 0 - 1 is raised to 0, which reports filter 1.
        if (filterIndex != nullptr) {
            *filterIndex = static_cast<std::uint32_t>(std::max(chosen - before, 0)) + 1;
        }
        return FilePath::fromText(toU16View(*path));
    }
    if (entry(&request) == 0) {
        return std::nullopt;
    }
    if (filterIndex != nullptr) {
        *filterIndex = request.nFilterIndex;
    }
    // A plugin that wrote no terminator within its limit gave a name that does not fit. Cut
    // at the limit it would be some other name, perhaps of a file that exists, which Save
    // would then replace; so it is refused.
    const auto limit = file.begin() + kMaxFileUnits;
    // Only the first 260 units are searched: 259 and a zero pass, 260 without a zero are refused.
    const auto end = std::find(file.begin(), limit, u'\0');
    if (end == limit) {
        QMessageBox::warning(owner, QStringLiteral("Error"),
                             QStringLiteral("The file dialog gave a name longer than %1 "
                                            "characters, which cannot be used.")
                                 .arg(kMaxFileUnits - 1));
        return std::nullopt;
    }
    return FilePath::fromText(
        std::u16string(file.data(), static_cast<std::size_t>(end - file.begin())));
}

}  // namespace vorlacue
