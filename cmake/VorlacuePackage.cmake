# The Debian package, made from the install rules: `cpack -G DEB` in a build folder. Its
# dependencies are read from the program's shared libraries by dpkg-shlibdeps, so they name
# the Qt 6 runtime packages the program was really linked against.
set(CPACK_PACKAGE_NAME vorlacue)
set(CPACK_PACKAGE_VENDOR "Vorlacue developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Build media playlists and keep them as ASX files")
# Lines of the extended description, each short enough for a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Vorlacue composes a playlist in one small window, an entry being a title and"
    "the path of a media file, and saves it as an ASX file that media players read."
    "Entries are typed in, picked with a file dialog, imported from whole folders"
    "or dropped from a file manager; they can be put in order, edited and found,"
    "and every change can be undone. Unsaved changes outlive a closed window."
    "Export writes the list for other players as ASX, M3U8 or XSPF, with paths as"
    "they stand, relative to the playlist, or under another folder; Append Playlist"
    "reads ASX, M3U, M3U8, PLS and XSPF playlists into the list."
    "Paths are kept byte for byte, so a file whose name is not valid UTF-8 still"
    "plays from the saved list.")
# Nobody answers at this address: the package is built from the sources, not published.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorlacue developers <maintainers@vorlacue.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
