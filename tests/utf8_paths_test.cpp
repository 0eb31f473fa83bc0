// The codec's vector path against its plain one, on texts of every script the playlists hold
// and on the awkward ones, whatever the processor of the machine that builds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/text/utf8_blocks.h"
#include "playlist/formats/text_search.h"

namespace vorlacue::detail {
namespace {

// Characters by kind; a text draws from one or two kinds, so that runs of each occur.
const std::vector<std::u16string> kKinds[] = {
    {u"a", u"Z", u"0", u" ", u"/", u"-", u"."},               // ASCII
    {u"\u00E9", u"\u00E8", u"\u00FC", u"\u00DF", u"\u0161"},  // accented Latin
    {u"\u0416", u"\u0443", u"\u043A", u"\u0451"},             // Cyrillic
    {u"\u03A9", u"\u03B1", u"\u03AE"},                        // Greek
    {u"\u6771", u"\u4EAC", u"\uC0AC", u"\u3093"},             // CJK
    {u"\U0001F600", u"\U0001F3B5"},                           // emoji
    {u"\xDC93", u"\xDCE9", u"\xDC80"},                        // bytes that were not UTF-8
    {u"\xD800", u"\xDFFF", u"\xDC41", u"\xFFFD"},             // lone surrogates and kin
    {u"\t", u"\r", u"\n"},
};

// Only the tests of the vector paths use it, and a build without them has none.
[[maybe_unused]] std::u16string randomText(std::mt19937& rng) {
    const auto& a = kKinds[rng() % std::size(kKinds)];
    const auto& b = kKinds[rng() % std::size(kKinds)];
    const std::size_t n = rng() % 70;
    std::u16string text;
    for (std::size_t k = 0; k < n; ++k) {
        const auto& kind = rng() % 4 == 0 ? b : a;
        text += kind[rng() % kind.size()];
    }
    return text;
}

template <class Path, bool kStopAtTab>
std::pair<std::string, std::size_t> encode(const std::u16string& text) {
    // Exactly the room the loops are promised, so that a write beyond it shows under ASan.
    const std::size_t room = 3 * text.size();
    const auto buffer = std::make_unique<char[]>(room + 1);
    char* d = buffer.get();
    const char16_t* stop = encodeRun<Path, kStopAtTab>(text.data(), text.data() + text.size(), d);
    return {std::string(buffer.get(), d), static_cast<std::size_t>(stop - text.data())};
}

template <class Path>
std::pair<std::u16string, std::size_t> decode(const std::string& bytes) {
    const auto buffer = std::make_unique<char16_t[]>(bytes.size() + 1);
    char16_t* d = buffer.get();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* stop = decodeRun<Path>(p, p + bytes.size(), d);
    return {std::u16string(buffer.get(), d), static_cast<std::size_t>(stop - p)};
}

TEST(Utf8Paths, PlainEncoderWritesEachKindAsUtf8) {
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"az", "az"},
        {u"\u00E9\u0416", "\xC3\xA9\xD0\x96"},
        {u"\u6771\U0001F600", "\xE6\x9D\xB1\xF0\x9F\x98\x80"},
        {u"\xDC93\xDCFF", "\x93\xFF"},
        {u"\xD800z\xDC41", "\xEF\xBF\xBDz\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((encode<Plain, false>(c.text).first), c.bytes);
    }
    EXPECT_EQ((encode<Plain, true>(u"ab\tc\td")),
              std::make_pair(std::string("ab"), std::size_t{2}));
    EXPECT_EQ((encode<Plain, true>(u"abc")), std::make_pair(std::string("abc"), std::size_t{3}));
}

#if defined(VORLACUE_SSE2)
TEST(Utf8Paths, Sse2EncoderMatchesThePlainOne) {
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        const std::u16string text = randomText(rng);
        ASSERT_EQ((encode<Sse2, false>(text)), (encode<Plain, false>(text))) << round;
        ASSERT_EQ((encode<Sse2, true>(text)), (encode<Plain, true>(text))) << round;
    }
}

#if defined(VORLACUE_SSSE3)
TEST(Utf8Paths, Ssse3EncoderMatchesThePlainOne) {
    if (!hasSsse3()) {
        GTEST_SKIP() << "this processor has no SSSE3";
    }
    // Up to four random texts end to end: runs of every kind, long enough for many blocks.
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        for (unsigned k = rng() % 4; k-- > 0;) {
            text += randomText(rng);
        }
        ASSERT_EQ((encode<Ssse3, false>(text)), (encode<Plain, false>(text))) << round;
        ASSERT_EQ((encode<Ssse3, true>(text)), (encode<Plain, true>(text))) << round;
    }
}
#endif

// Every vector encoder this processor runs against the plain one, with one unit of each class
// (each side of every boundary of the UTF-8 forms and of the surrogates, a TAB, a pair) at
// every position of every length up to 64, amid text of one, two or three bytes a unit.
template <class Path>
void expectEveryClassAnywhereAsPlain() {
    const std::u16string classes[] = {
        u"\x7F",
        u"\x80",
        u"\x7FF",
        u"\x800",
        u"\xD7FF",
        u"\xD800",
        u"\xDBFF",
        u"\xDC00",
        u"\xDC7F",
        u"\xDC80",
        u"\xDCFF",
        u"\xDD00",
        u"\xDFFF",
        u"\xE000",
        u"\xFFFF",
        u"\t",
        u"\r",
        u"\n",
        std::u16string(1, u'\0'),
        u"\U0001F600",
    };
    for (const char16_t filler : {u'a', u'é', u'東'}) {
        for (std::size_t n = 0; n <= 64; ++n) {
            const std::u16string text(n, filler);
            ASSERT_EQ((encode<Path, false>(text)), (encode<Plain, false>(text))) << n;
            for (const std::u16string& unit : classes) {
                for (std::size_t at = 0; at + unit.size() <= n; ++at) {
                    std::u16string mixed = text;
                    mixed.replace(at, unit.size(), unit);
                    ASSERT_EQ((encode<Path, false>(mixed)), (encode<Plain, false>(mixed)))
                        << int(filler) << " " << n << " " << at << " " << int(unit[0]);
                    ASSERT_EQ((encode<Path, true>(mixed)), (encode<Plain, true>(mixed)))
                        << int(filler) << " " << n << " " << at << " " << int(unit[0]);
                }
            }
        }
    }
}

TEST(Utf8Paths, VectorEncodersWriteEveryClassAnywhereAsThePlainOne) {
    std::string ran;
#if defined(VORLACUE_SSE2)
    expectEveryClassAnywhereAsPlain<Sse2>();
    ran += " Sse2";
#endif
#if defined(VORLACUE_SSSE3)
    if (hasSsse3()) {
        expectEveryClassAnywhereAsPlain<Ssse3>();
        ran += " Ssse3";
    }
#endif
    RecordProperty("paths", ran.empty() ? "none" : ran.substr(1));
    std::printf("vector encoders held against the plain one:%s\n",
                ran.empty() ? " none" : ran.c_str());
}

TEST(Utf8Paths, Sse2DecoderMatchesThePlainOne) {
    // The bytes of random texts, then mangled: cut, a byte changed, CRs put in.
    std::mt19937 rng(4);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = encode<Plain, false>(randomText(rng)).first;
        if (!bytes.empty() && rng() % 2) {
            bytes[rng() % bytes.size()] = static_cast<char>(rng());
        }
        if (!bytes.empty() && rng() % 4 == 0) {
            bytes.resize(rng() % bytes.size());
        }
        if (rng() % 4 == 0) {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(rng() % (bytes.size() + 1)),
                         '\r');
        }
        ASSERT_EQ((decode<Sse2>(bytes)), (decode<Plain>(bytes))) << round;
    }
}

TEST(Utf8Paths, Sse2PairSearchMatchesThePlainOne) {
    std::mt19937 rng(6);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        const std::size_t n = 1 + rng() % 40;
        for (std::size_t k = 0; k < n; ++k) {
            text += static_cast<char16_t>(u'a' + rng() % 3);
        }
        const char16_t a = static_cast<char16_t>(u'a' + rng() % 3);
        const char16_t b = static_cast<char16_t>(u'a' + rng() % 3);
        // The second unit of the last candidate is the text's last unit.
        const char16_t* end = text.data() + text.size() - 1;
        ASSERT_EQ(findPair<Sse2>(text.data(), end, a, b), findPair<Plain>(text.data(), end, a, b))
            << round;
        const std::string bytes(text.begin(), text.end());
        const char* last = bytes.data() + bytes.size() - 1;
        const char x = static_cast<char>(a);
        const char y = static_cast<char>(b);
        ASSERT_EQ(findPair<Sse2>(bytes.data(), last, x, y),
                  findPair<Plain>(bytes.data(), last, x, y))
            << round;
    }
}
#endif

TEST(Utf8Paths, PlainDecoderStopsOnlyWhereTheNextBytesDecide) {
    struct Case {
        std::string bytes;
        std::u16string text;
        std::size_t stop;
    };
    const Case cases[] = {
        {"a\r\nb\rc", u"a\nb\rc", 6},
        {"ab\r", u"ab", 2},                      // a CR LF may follow
        {"ab\xE2\x82", u"ab", 2},                // the rest of a character may follow
        {"ab\xE2z", u"ab\xDCE2z", 4},            // it cannot any more
        {"\xF0\x9F\x98\x80", u"\U0001F600", 4},  // four bytes, the careful path
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode<Plain>(c.bytes), std::make_pair(c.text, c.stop));
    }
}

}  // namespace
}  // namespace vorlacue::detail
