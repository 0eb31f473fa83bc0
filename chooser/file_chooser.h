// The one procedure behind every open and save dialog: it fills the request record, prefers
// the replacement dialogs of the optional library libgsgetfile.so, and falls back to the
// desktop's own dialog.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chooser/include/gsgetfile.h"
#include "sys/file_path.h"

class QWidget;

namespace vorlacue {

enum class FileDialogMode { Open, Save };

// One way a command asks for a file.
struct FileChooserUse {
    FileDialogMode mode;
    // Description and pattern pairs, each followed by "|", the whole ended by "||".
    std::u16string_view filter;
    std::u16string_view title;
    std::uint32_t flags;
    // Filters the desktop's own dialog offers before those of filter, in the same form; the
    // dialog library is handed filter alone.
    std::u16string_view desktopFilter = {};
};

// What a desktop's music library holds, audio and video, whatever the case of the names.
inline constexpr std::u16string_view kMediaFilter =
    u"Media files|*.mp3;*.flac;*.ogg;*.oga;*.opus;*.wav;*.m4a;*.aac;*.wma;*.mka;*.aif;*.aiff;"
    u"*.ape;*.wv;*.mpc;*.mid;*.midi;*.mp4;*.m4v;*.mkv;*.webm;*.avi;*.mov;*.ogv;*.wmv;*.mpg;"
    u"*.mpeg;*.3gp||";

inline constexpr FileChooserUse kBrowseUse{
    FileDialogMode::Open, u"WMA Files (*.WMA)|*.wma|MP3 Files (*.MP3)|*.mp3|All Files (*.*)|*.*||",
    u"Add File...",       OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
    kMediaFilter,
};
static_assert(kBrowseUse.flags == 0x81004);

// Units of the file buffer, and how many of them the dialog may write, terminator included.
inline constexpr std::size_t kFileBufferUnits = 1024;
inline constexpr std::uint32_t kMaxFileUnits = 260;

// Turns every "|" into a zero, giving the zero-separated list the record holds. A text
// already converted holds no "|", so converting it again changes nothing.
void convertFilter(std::u16string& filter);

// Asks the user for a file in the use's way, starting in startFolder (nothing: no starting
// folder; an empty text: the dialog chooses). The chosen full path, or nothing when the user
// cancelled or the answer could not be used (the user has then been told why).
// filterIndex, when given, names the filter to show first (from 1, as the record counts) and
// is set to the one the user confirmed with; in the desktop's dialog a name typed without an
// extension then takes that filter's.
// The desktop's own dialog starts in startFolder where that is a folder, else in the first
// folder of desktopFolders that is one, else in the user's music folder, else at home; the
// dialog library is handed startFolder alone. Both dialogs speak UTF-16: the path they give
// stands for its bytes as any text of the program does.
std::optional<FilePath> chooseFile(const FileChooserUse& use,
                                   const std::optional<FilePath>& startFolder, QWidget* owner,
                                   std::uint32_t* filterIndex = nullptr,
                                   const std::vector<FilePath>& desktopFolders = {});

}  // namespace vorlacue
