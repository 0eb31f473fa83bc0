#include "encodings.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucsdet.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <memory>

namespace vorlacue::formats {
namespace {

// The detector weighs the first bytes only: a megabyte of a playlist is thousands of its
// names, more than it needs, and a file of gigabytes is not read twice for it.
constexpr std::size_t kSampleBytes = std::size_t{1} << 20;

struct CodePage {
    const char* detected;  // as ICU's detector names it
    const char* converter;
    const char* shown;
};

// GBK is read as GB18030, which holds all of it.
constexpr CodePage kCodePages[] = {
    {"windows-1252", "windows-1252", "Windows-1252"},
    {"ISO-8859-1", "ISO-8859-1", "Latin-1 (ISO-8859-1)"},
    {"Shift_JIS", "Shift_JIS", "Shift-JIS"},
    {"GB18030", "GB18030", "GBK (GB18030)"},
    {"EUC-KR", "EUC-KR", "EUC-KR"},
    {"Big5", "Big5", "Big5"},
};

const CodePage* codePageNamed(std::string_view detected) {
    for (const CodePage& page : kCodePages) {
        if (detected == page.detected) {
            return &page;
        }
    }
    return nullptr;
}

bool startsWithMark(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
           bytes.substr(0, 2) == "\xFE\xFF";
}

bool isUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::int64_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

struct ConverterClose {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
struct DetectorClose {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

// The text of bytes in the code page, or nothing where a byte sequence is not of it.
std::optional<std::u16string> decodeStrictly(std::string_view bytes, const char* converter) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterClose> to(ucnv_open(converter, &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    ucnv_setToUCallBack(to.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No byte of these code pages makes more than one unit of UTF-16, but GB18030's four-byte
    // sequences make two from four.
    std::u16string text(bytes.size() + 1, u'\0');
    const int32_t n = ucnv_toUChars(to.get(), reinterpret_cast<UChar*>(text.data()),
                                    static_cast<int32_t>(text.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string toUtf8(std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    const auto* src = reinterpret_cast<const UChar*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    u_strToUTF8(nullptr, 0, &n, src, length, &status);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(bytes.data(), n, &n, src, length, &status);
    return bytes;
}

}  // namespace

std::optional<Transcoded> transcodeFromCodePage(std::string_view bytes) {
    // ICU counts in int32_t; a text too long for it keeps its bytes as they are.
    if (bytes.size() >= INT32_MAX / 2 || startsWithMark(bytes) || isUtf8(bytes)) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorClose> detector(ucsdet_open(&status));
    // Markup is no text of the names: an ASX's tags would only weigh for Latin letters.
    ucsdet_enableInputFilter(detector.get(), true);
    const std::string_view sample = bytes.substr(0, kSampleBytes);
    ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The likeliest of the code pages taken that reads the whole text.
    for (int32_t i = 0; i < found; ++i) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[i], &nameStatus);
        const CodePage* page = U_SUCCESS(nameStatus) ? codePageNamed(name) : nullptr;
        if (page == nullptr) {
            continue;
        }
        std::optional<std::u16string> text = decodeStrictly(bytes, page->converter);
        if (!text) {
            continue;
        }
        return Transcoded{toUtf8(*text), page->shown};
    }
    return std::nullopt;
}

}  // namespace vorlacue::formats
