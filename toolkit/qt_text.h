// Moving texts between Qt's strings and the playlist core's UTF-16 strings, unit for unit.
#pragma once

#include <QString>
#include <string_view>

namespace vorlacue {

// A view of the string's UTF-16 units, valid while the string lives unchanged.
inline std::u16string_view toU16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// A copy of the units as they are: no byte order mark is interpreted, no lone surrogate
// replaced, so every entry survives the round trip.
inline QString toQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

}  // namespace vorlacue
