#include "base/text/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vorlacue {
namespace {

TEST(TextCodec, DecodesValidUtf8) {
    EXPECT_EQ(decodeText(""), u"");
    EXPECT_EQ(decodeText("plain ascii text, long enough for the fast path"),
              u"plain ascii text, long enough for the fast path");
    // One character each of two, three and four bytes; the last becomes a surrogate pair.
    EXPECT_EQ(decodeText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
              u"caf\u00E9 \u20AC \U0001F600");
    // A U+FFFD that is really in the input stays itself, and U+10FFFF is the highest code point
    // accepted.
    EXPECT_EQ(decodeText("\xEF\xBF\xBD\xF4\x8F\xBF\xBF"), u"\uFFFD\U0010FFFF");
}

TEST(TextCodec, EscapesEveryByteOfAnInvalidSequenceAndWritesItBack) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u16string text;
    };
    // An escape is 0xDC00 plus the byte, so 0x80 gives 0xDC80. Bad bytes are escaped one by one
    // and decoding goes on right after them: in C3 C3 A9 the first C3 is escaped and the next two
    // bytes still give U+00E9.
    const Case cases[] = {
        {"lone continuation", "a\x80z", u"a\xDC80z"},
        {"two continuations", "\xBF\xBF", u"\xDCBF\xDCBF"},
        {"overlong two-byte", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong C1", "\xC1\xBF", u"\xDCC1\xDCBF"},
        {"overlong three-byte", std::string("\xE0\x80\xAF", 3), u"\xDCE0\xDC80\xDCAF"},
        {"overlong three-byte high", "\xE0\x9F\xBF", u"\xDCE0\xDC9F\xDCBF"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        {"encoded high surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"encoded low surrogate", "\xED\xBF\xBF", u"\xDCED\xDCBF\xDCBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"lead F5", "\xF5\x80", u"\xDCF5\xDC80"},
        {"bytes FE FF", "\xFE\xFF", u"\xDCFE\xDCFF"},
        {"cut before ASCII", "\xE2\x82z", u"\xDCE2\xDC82z"},
        {"cut at the end", "z\xF0\x9F\x98", u"z\xDCF0\xDC9F\xDC98"},
        {"lead then lead", "\xC3\xC3\xA9", u"\xDCC3\u00E9"},
        {"Windows-1252", "Caf\xE9 \x93quoted\x94 \x80", u"Caf\xDCE9 \xDC93quoted\xDC94 \xDC80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeText(c.bytes), c.text) << c.name;
        EXPECT_EQ(encodeText(c.text), c.bytes) << c.name;
    }
}

TEST(TextCodec, EncodesEveryLengthWithAWideCharacterAnywhere) {
    // The encoder works in blocks with overlapping tails; every length and position counts.
    for (std::size_t n = 0; n <= 100; ++n) {
        std::u16string text;
        std::string bytes;
        for (std::size_t k = 0; k < n; ++k) {
            text += static_cast<char16_t>(u'a' + k % 26);
            bytes += static_cast<char>('a' + k % 26);
        }
        ASSERT_EQ(encodeText(text), bytes) << n;
        for (std::size_t at = 0; at < n; ++at) {
            std::u16string wide = text;
            wide[at] = u'\u00E9';
            // The wide character takes two bytes where the letter took one, so all that follows it
            // moves by one byte in the output.
            std::string expected = bytes;
            expected.replace(at, 1, "\xC3\xA9");
            ASSERT_EQ(encodeText(wide), expected) << n << " " << at;
        }
    }
}

TEST(TextCodec, WritesOtherLoneSurrogatesAsReplacementCharacter) {
    EXPECT_EQ(encodeText(u"a\xD800z"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(encodeText(u"\xDC41"), "\xEF\xBF\xBD");  // would stand for an ASCII byte
    EXPECT_EQ(encodeText(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextCodec, KeepsAnyBytesThroughDecodeAndEncode) {
    // Random bytes, weighted towards the lead and continuation bytes where decoding is hard.
    std::mt19937 rng(11);
    const unsigned char favourites[] = {0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                        0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x9F, 0x8F, 0x90};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int n = static_cast<int>(rng() % 40);
        for (int k = 0; k < n; ++k) {
            unsigned char b =
                rng() % 2 ? favourites[rng() % 16] : static_cast<unsigned char>(rng());
            if (b == 0x0D) {
                b = 'x';  // CR LF is the one thing reading as text changes
            }
            bytes += static_cast<char>(b);
        }
        // The generator has a fixed seed, so the round number is enough to find a failing input
        // again.
        ASSERT_EQ(encodeText(decodeText(bytes)), bytes) << "round " << round;
    }
}

TEST(TextCodec, TurnsCrLfIntoLfOnly) {
    // Only a CR directly before an LF goes: CR CR LF gives CR LF, and a CR at the very end stays.
    EXPECT_EQ(decodeText("a\r\nb\rc\r\r\nd\n\r"), u"a\nb\rc\r\nd\n\r");
}

TEST(TextCodec, GivesTheSameTextWhateverThePieceSize) {
    const std::string bytes =
        "<title>caf\xC3\xA9\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\xE9\x80\xED\xA0\x80 and some ascii"
        "\r\r\n\xF0\x9F\x98\r\n\xC3";
    const std::u16string whole = decodeText(bytes);
    // Piece size 1 parts every multi-byte sequence and each CR from its LF, so the decoder has to
    // carry unfinished input from one feed to the next.
    for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
        std::u16string text;
        TextDecoder decoder;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            decoder.feed(std::string_view(bytes).substr(at, piece), text);
        }
        // The input ends in a lone lead byte C3, which can be judged incomplete only when no more
        // is coming.
        decoder.finish(text);
        ASSERT_EQ(text, whole) << "piece size " << piece;
    }
    EXPECT_EQ(encodeText(whole.substr(0, 11)), "<title>caf\xC3\xA9");
}

// Decoded a megabyte at a time, as a reader that hands its bytes back decodes a long line, the
// text is the one of a single decoding, wherever a CR, a line end, a wide character or a
// broken one falls beside a piece's end; and it is told of each piece's end in order.
TEST(TextCodec, DecodesInPiecesAsInOne) {
    std::mt19937 random(5);
    const std::string_view parts[] = {
        "\r",       "\n",   "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\x80", "\xF0\x9F\x98\x80",
        "\xE2\x82", "\xFF", "\xC3"};
    for (int round = 0; round < 6; ++round) {
        std::string bytes;
        // From half plain ASCII to none at all, where no piece can end.
        const unsigned ascii = round < 5 ? 10u * static_cast<unsigned>(round) : 100u;
        while (bytes.size() < (3u << 20) + 7) {
            if (random() % 100 >= ascii) {
                bytes += static_cast<char>('a' + random() % 26);
            } else {
                // Without CR and LF in the last round: no ASCII at all.
                const std::size_t first = ascii == 100u ? 3 : 0;
                bytes += parts[first + random() % (std::size(parts) - first)];
            }
        }
        const std::u16string whole = decodeText(bytes);
        std::u16string text(bytes.size(), u'\0');
        std::vector<const char*> told;
        char16_t* const end =
            decodeUtf8InPieces(bytes, text.data(), [&told](const char* p) { told.push_back(p); });
        text.resize(static_cast<std::size_t>(end - text.data()));
        // Compared whole: a printed difference of megabytes would say less than where it is.
        const auto differ = std::mismatch(text.begin(), text.end(), whole.begin(), whole.end());
        ASSERT_TRUE(text == whole) << "round " << round << ": the texts differ from unit "
                                   << (differ.first - text.begin());
        EXPECT_EQ(told.empty(), ascii == 100u) << "round " << round;
        for (std::size_t i = 0; i < told.size(); ++i) {
            EXPECT_TRUE(told[i] > (i == 0 ? bytes.data() : told[i - 1]) &&
                        told[i] < bytes.data() + bytes.size());
        }
    }
}

}  // namespace
}  // namespace vorlacue
