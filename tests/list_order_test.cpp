#include "playlist/list_order.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "list_texts.h"
#include "playlist/formats/asx.h"
#include "playlist/memory_list.h"

namespace vorlacue {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

std::string show(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
            out += hex;
        }
    }
    return out;
}

// The order as plainly as ICU gives it: the titles by their ICU sort keys, then the paths by
// theirs. (ucol_strcoll is no reference: in some locales it orders a few pairs otherwise
// than the keys do.)
class PlainOrder {
public:
    explicit PlainOrder(const char* locale) {
        UErrorCode status = U_ZERO_ERROR;
        m_collator.reset(ucol_open(locale, &status));
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        ucol_setStrength(m_collator.get(), UCOL_SECONDARY);
        ucol_setAttribute(m_collator.get(), UCOL_CASE_LEVEL, UCOL_OFF, &status);
        ucol_setAttribute(m_collator.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    }
    // The title's key, then the path's, each with ICU's closing 0.
    std::pair<std::string, std::string> keys(std::u16string_view entry) const {
        const std::size_t tab = entry.find(u'\t');
        // No TAB: all path, no title.
        const std::u16string_view title = tab == entry.npos ? u"" : entry.substr(0, tab);
        const std::u16string_view path = tab == entry.npos ? entry : entry.substr(tab + 1);
        return {key(title), key(path)};
    }
    int compare(std::u16string_view a, std::u16string_view b) const {
        const auto ka = keys(a);
        const auto kb = keys(b);
        return ka < kb ? -1 : kb < ka ? 1 : 0;
    }
    // A stable sort by keys made once for each entry.
    std::vector<std::u16string> sorted(const std::vector<std::u16string>& entries) const {
        std::vector<std::pair<std::pair<std::string, std::string>, std::size_t>> keyed;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            keyed.emplace_back(keys(entries[i]), i);
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<std::u16string> out;
        for (const auto& k : keyed) {
            out.push_back(entries[k.second]);
        }
        return out;
    }

private:
    std::string key(std::u16string_view text) const {
        std::string bytes(64, '\0');
        for (;;) {
            const int32_t n = ucol_getSortKey(
                m_collator.get(), text.data(), static_cast<int32_t>(text.size()),
                reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
            if (static_cast<std::size_t>(n) <= bytes.size()) {
                bytes.resize(static_cast<std::size_t>(n));
                return bytes;
            }
            bytes.resize(static_cast<std::size_t>(n));
        }
    }
    struct Close {
        void operator()(UCollator* c) const { ucol_close(c); }
    };
    std::unique_ptr<UCollator, Close> m_collator;
};

// Sets environment variables for the life of the object, then puts back what was there.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~Environment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(ListOrder, SortsAsPeopleReadInTheirLanguage) {
    struct Case {
        const char* locale;
        std::u16string_view a, b;
        int expected;
    };
    const Case cases[] = {
        {"", u"\u00C4rger\t/x", u"Arm\t/x", -1},    // Ärger beside Arm: g before m
        {"de", u"\u00C4rger\t/x", u"Arm\t/x", -1},  //
        {"de", u"\u00C4rger\t/x", u"Zanzibar\t/x", -1},
        {"sv", u"\u00C4rger\t/x", u"Zanzibar\t/x", 1},  // in Swedish Ä comes after Z
        {"", u"\u00E9clair\t/x", u"Zanzibar\t/x", -1},
        {"", u"eclair\t/b", u"\u00E9clair\t/a", -1},    // the accent counts after the letters
        {"", u"\u00E9clair\t/a", u"eclairs\t/a", -1},   // ... and only after them
        {"de", u"Stra\u00DFe\t/a", u"Strasse\t/b", 1},  // ß is ss, then counts as an accent
        {"de", u"Stra\u00DFe\t/a", u"Strassf\t/a", -1},
        {"de", u"Stra\u00DFe\t/a", u"Strast\t/a", -1},
        {"tr", u"\u0131l\u0131k\t/x", u"ilik\t/x", -1},  // Turkish: dotless ı before i
        {"", u"\u0131l\u0131k\t/x", u"ilik\t/x", 1},
        {"tr", u"\u0130stanbul\t/a", u"istanbul\t/b", -1},     // İ is the capital of i there
        {"ja", u"\u3042\t/a", u"\u30A2\t/b", -1},              // あ and ア are one letter
        {"ja", u"\u304B\u306A\t/x", u"\u6F22\u5B57\t/x", -1},  // kana before kanji
        {"ja", u"Zoo\t/x", u"\u3042\t/x", -1},                 // Latin before kana
        {"", u"Track 10\t/x", u"Track 2\t/x", -1},             // digits are characters, not numbers
        {"", u"10\t/x", u"9\t/x", -1},
        {"", u"\t/b", u"a\t/a", -1},        // an empty title comes first
        {"", u"/x", u"\t/x", 0},            // no TAB: all path, no title
        {"", u"song\t/b", u"Song\t/a", 1},  // equal but for case: the paths decide
        {"", u"SONG\t/a", u"song\t/a", 0},
        {"", u"ab\t/z", u"abc\t/a", -1},  // the title ends first, whatever the paths
        {"", u"ab\t/z", u"ab c\t/a", -1},
        {"", u"\u0391\u0392\u0393\u03A3\t/", u"\u03B1\u03B2\u03B3\u03C3\t/", 0},  // ΑΒΓΣ
        {"", u"\u0416\u0423\u041A\t/", u"\u0436\u0443\u043A\t/", 0},              // ЖУК
        {"", u"", u"", 0},
    };
    for (const auto& c : cases) {
        const ListOrder order(c.locale);
        EXPECT_EQ(sign(order.compare(c.a, c.b)), c.expected)
            << c.locale << ": " << show(c.a) << " vs " << show(c.b);
        EXPECT_EQ(sign(order.compare(c.b, c.a)), -c.expected)
            << c.locale << ": " << show(c.b) << " vs " << show(c.a);
    }
}

TEST(ListOrder, TakesTheLocaleFromTheEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lcCollate;
        const char* lang;
        // The pair that tells: a before b in this locale.
        std::u16string_view a, b;
    };
    const std::u16string_view a = u"\u00C4\t/", z = u"Z\t/";
    const std::u16string_view dotless = u"\u0131\t/", i = u"i\t/";
    const Case cases[] = {
        {"sv_SE.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", z, a},
        {nullptr, "sv_SE.utf8", "de_DE.UTF-8", z, a},
        {"", "", "sv_SE.UTF-8@euro", z, a},
        {nullptr, nullptr, "de_DE.UTF-8", a, z},
        {"tr_TR.UTF-8", nullptr, nullptr, dotless, i},
        // C and POSIX are ICU's root, never the order of code units ("a" after "Z").
        {"C", nullptr, "sv_SE.UTF-8", a, z},
        {"C.UTF-8", nullptr, nullptr, u"a\t/", z},
        {"POSIX", nullptr, nullptr, i, dotless},
        {nullptr, nullptr, nullptr, u"a\t/", z},
        {"xx_YY.UTF-8", nullptr, nullptr, u"a\t/", z},  // unknown: the root collation
    };
    for (const auto& c : cases) {
        Environment env;
        env.set("LC_ALL", c.lcAll);
        env.set("LC_COLLATE", c.lcCollate);
        env.set("LANG", c.lang);
        const ListOrder order = ListOrder::fromEnvironment();
        EXPECT_LT(order.compare(c.a, c.b), 0)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " "
            << (c.lang ? c.lang : "-") << ": " << show(c.a) << " before " << show(c.b);
    }
}

// What tells collations apart, and what ICU's comparison of two strings has been seen to
// order otherwise than its sort keys: accents, case, ß, Turkish i, kana with and without
// their voicing marks, kanji, Hangul syllables and jamo, Thai vowels and tone marks, marks
// standing alone, NUL and other ignorables, digits, punctuation, bytes that were not UTF-8, a
// character beyond the BMP.
const std::u16string kPieces[] = {
    u"a",
    u"A",
    u"\u00E4",
    u"\u00C4",
    u"b",
    u"B",
    u"z",
    u"Z",
    u"e",
    u"\u00E9",
    u"\u00C9",
    u"o",
    u"\u00F6",
    u"\u00E5",
    u"\u00DF",
    u"ss",
    u"i",
    u"I",
    u"\u0131",
    u"\u0130",
    u"\u3042",
    u"\u30A2",
    u"\u6F22",
    u"\u5B57",
    u"0",
    u"1",
    u"9",
    u"10",
    u" ",
    u"-",
    u".",
    u"e\u0301",
    u"\xDC80",
    u"\xDCFF",
    u"\U0001F600",
    u"ch",
    u"\u0436",
    u"\u0416",
    u"\u0301",
    u"\u0308",
    u"\u0327",
    u"c\u0327",
    u"\u30AC",
    u"\u30AB",
    u"\u3099",
    u"\uAC00",
    u"\uD55C",
    u"\u1100",
    u"\u1161",
    u"\u0E01",
    u"\u0E40",
    u"\u0E47",
    u"\u0E48",
    u"\u0E31",
    u"\u0E33",
    u"\u0E4C",
    u"\u0E3A",
    u"\u200B",
    u"\u00AD",
    u"/",
    std::u16string(1, u'\0'),
};

std::u16string randomPieces(std::mt19937& rng, int n) {
    std::u16string t;
    for (int k = 0; k < n; ++k) {
        t += kPieces[rng() % std::size(kPieces)];
    }
    return t;
}

// Texts with long shared starts too, as real lists have.
std::u16string randomText(std::mt19937& rng, bool title) {
    static const std::u16string starts[] = {
        u"",
        u"",
        u"",
        u"Die gr\u00F6\u00DFten Hits aller Zeiten, Folge ",
        u"/home/user/Music/Various Artists/",
        u"01 - ",
    };
    return starts[rng() % std::size(starts)] +
           randomPieces(rng, static_cast<int>(rng() % (title ? 6 : 10)));
}

std::vector<std::u16string> randomEntries(std::mt19937& rng, std::size_t n) {
    std::vector<std::u16string> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (rng() % 8) {
            case 0:
                out.push_back(randomText(rng, false));  // no title at all
                break;
            case 1:
                out.push_back(u"\t" + randomText(rng, false));
                break;
            case 2:
                out.push_back(out.empty() ? u"x" : out[rng() % out.size()]);  // a duplicate
                break;
            default:
                out.push_back(randomText(rng, true) + u"\t" + randomText(rng, false));
        }
    }
    return out;
}

std::vector<std::u16string> sortedByStore(const std::vector<std::u16string>& entries,
                                          const ListOrder& order) {
    EntryStore store;
    for (const auto& e : entries) {
        store.push_back(e);
    }
    store.sortStable(order);
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i < store.size(); ++i) {
        out.emplace_back(store.at(i));
    }
    return out;
}

TEST(ListOrder, SortsRandomListsAsIcuDoesInEveryLocale) {
    // Large enough that the sort shares out its work, and small enough that it does not;
    // both must give exactly ICU's stable order, so they give the same.
    struct Locale {
        const char* name;  // ICU's name; nullptr: C.UTF-8 from the environment
        const char* plain;
    };
    const Locale locales[] = {{"", ""},     {nullptr, ""}, {"de", "de"},       {"sv", "sv"},
                              {"tr", "tr"}, {"ja", "ja"},  {"fr_CA", "fr_CA"}, {"th", "th"}};
    std::mt19937 rng(16);
    for (const Locale& l : locales) {
        std::optional<ListOrder> order;
        if (l.name != nullptr) {
            order.emplace(l.name);
        } else {
            Environment env;
            env.set("LC_ALL", "C.UTF-8");
            order.emplace(ListOrder::fromEnvironment());
        }
        const PlainOrder plain(l.plain);
        for (const std::size_t n : {std::size_t{3000}, std::size_t{40000}}) {
            const std::vector<std::u16string> entries = randomEntries(rng, n);
            const std::vector<std::u16string> expected = plain.sorted(entries);
            const std::vector<std::u16string> got = sortedByStore(entries, *order);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], expected[i])
                    << (l.name ? l.name : "C.UTF-8") << ", " << n << " entries, at " << i << ": "
                    << show(got[i]) << " where ICU has " << show(expected[i]);
            }
            // Sorting what is sorted changes nothing.
            ASSERT_EQ(sortedByStore(got, *order), got);
            // Each comparison as ICU's, both ways.
            for (std::size_t i = 0; i + 1 < entries.size() && i < 2000; ++i) {
                ASSERT_EQ(sign(order->compare(entries[i], entries[i + 1])),
                          sign(plain.compare(entries[i], entries[i + 1])))
                    << show(entries[i]) << " vs " << show(entries[i + 1]);
            }
        }
        // Added one at a time, each after its equals.
        const std::vector<std::u16string> entries = randomEntries(rng, 2000);
        EntryStore store;
        for (const auto& e : entries) {
            store.insert(store.upperBound(e, *order), e);
        }
        const std::vector<std::u16string> expected = plain.sorted(entries);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(store.at(i), expected[i]) << "added one at a time, at " << i;
        }
    }
}

TEST(ListOrder, ComparesAsTheSortKeysDoOnEveryPair) {
    // Pairs that share a start, where a comparison of the two strings and one of their keys
    // have parted ways: titles that decide, equal titles and the paths, entries without one.
    std::mt19937 rng(28);
    for (const char* locale : {"", "de", "sv", "tr", "ja", "fr_CA", "th"}) {
        const ListOrder order(locale);
        order.prepare();
        const PlainOrder plain(locale);
        int wrong = 0;
        for (int i = 0; i < 30000; ++i) {
            const std::u16string start = randomPieces(rng, static_cast<int>(rng() % 4));
            std::u16string a = start + randomPieces(rng, static_cast<int>(rng() % 4));
            std::u16string b = start + randomPieces(rng, static_cast<int>(rng() % 4));
            switch (rng() % 3) {
                case 0:
                    a += u"\t/m/" + randomPieces(rng, 1);
                    b += u"\t/m/" + randomPieces(rng, 1);
                    break;
                case 1:
                    a = u"a\t/m/" + a;
                    b = u"a\t/m/" + b;
                    break;
                default:
                    break;
            }
            const int expected = sign(plain.compare(a, b));
            const int got[] = {sign(order.compare(a, b)), -sign(order.compare(b, a)),
                               sign(order.compare(a, order.keyed(b))),
                               -sign(order.compare(b, order.keyed(a)))};
            for (const int g : got) {
                if (g != expected && ++wrong <= 5) {
                    ADD_FAILURE() << locale << ": " << show(a) << " vs " << show(b) << " gives "
                                  << g << ", the keys " << expected;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << locale;
    }
}

TEST(ListOrder, MakesIcuOwnSortKeysByteForByte) {
    // Keys are made without ICU's collation iterator wherever that can be done: they must be
    // ICU's keys, byte for byte, in every locale, for texts of one script and of many, with
    // runs of letters without accents long and short, and in parts of any size.
    static const std::u16string words[] = {u"Love",
                                           u"the",
                                           u"Stars",
                                           u"Caf\u00E9",
                                           u"Stra\u00DFe",
                                           u"D\u00E9j\u00E0",
                                           u"\u00C5ngstr\u00F6m",
                                           u"Na\u00EFve",
                                           u"C\u0153ur",
                                           u"\u0141\u00F3d\u017A",
                                           u"\u010Caj",
                                           u"\u00C6r\u00F8",
                                           u"\u00D6l\u00FCdeniz",
                                           u"\u041D\u043E\u0447\u044C",
                                           u"\u0439\u043E\u0434",
                                           u"\u0398\u03AC\u03BB\u03B1\u03C3\u03C3\u03B1",
                                           u"\u03AE\u03BB\u03B9\u03BF\u03C2",
                                           u"\u6771\u4EAC",
                                           u"\u611B\u3057\u3066\u308B",
                                           u"\u3055\u304F\u3089",
                                           u"\uC0AC\uB791",
                                           u"\u30C7\u30FC\u30BF",
                                           u"\u2764\uFE0F",
                                           u"\U0001F3B5",
                                           u"01 - ",
                                           u" (Live)",
                                           u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                           u"/home/user/Music/",
                                           u"\u0E40\u0E1E\u0E25\u0E07",
                                           u"\u00E9\u00E8\u00EA\u00EB",
                                           u"Col\u00B7lecci\u00F3",
                                           u"a\u030A",
                                           u"\u0131\u0307",
                                           u"\u30AB\u30FC"};
    std::mt19937 rng(44);
    const auto text = [&rng] {
        std::u16string t;
        for (int k = static_cast<int>(rng() % 8); k > 0; --k) {
            t += rng() % 3 == 0 ? randomPieces(rng, 1) : words[rng() % std::size(words)];
        }
        return t;
    };
    for (const char* locale : {"", "de", "sv", "tr", "ja", "fr_CA", "th"}) {
        const ListOrder order(locale);
        order.prepare();
        const PlainOrder plain(locale);
        int wrong = 0;
        for (int i = 0; i < 20000 && wrong < 5; ++i) {
            const std::u16string entry = rng() % 4 == 0 ? text() : text() + u"\t" + text();
            const auto [title, path] = plain.keys(entry);
            // The title's key, a 1, the path's key, without ICU's closing 0s.
            std::string expected = title.substr(0, title.size() - 1) + '\1' + path;
            expected.pop_back();
            std::string got;
            ListOrder::KeyPlace place;
            for (;;) {
                unsigned char part[64];
                const std::size_t want = 1 + rng() % sizeof part;
                const std::size_t n = order.keyBytes(entry, place, part, want);
                got.append(reinterpret_cast<const char*>(part), n);
                if (n < want) {
                    break;
                }
            }
            if (got != expected) {
                ++wrong;
                ADD_FAILURE() << (*locale ? locale : "root") << ": the key of " << show(entry)
                              << " is not ICU's";
            }
        }
    }
}

TEST(ListOrder, LoadAndAddSortedGiveOneListInEitherFileOrder) {
    // Pairs on which ICU's comparison of the strings and its sort keys disagree: the second
    // is equal by the keys, so each file order stays as it is, the first is not.
    struct Case {
        const char* locale;
        std::string first[2];  // title, path
        std::string second[2];
        std::u16string firstRead;  // the first entry as the reader makes it
    };
    const Case cases[] = {
        {"fr_CA",
         {std::string("\xe3\x82\xac\0\xcc\x88", 6), "/m/1"},
         {"\xe3\x82\xac", "/m/2"},
         std::u16string(u"\u30AC\0\u0308\t/m/1", 8)},
        {"th", {"a", "/m/\xe0\xb9\x87"}, {"a", "/m/"}, u"a\t/m/\u0E47"},
    };
    for (const Case& c : cases) {
        const ListOrder order(c.locale);
        const PlainOrder plain(c.locale);
        for (const bool swapped : {false, true}) {
            std::string file = "<ASX VERSION=\"3.0\">\n";
            for (const auto* e :
                 swapped ? std::array{&c.second, &c.first} : std::array{&c.first, &c.second}) {
                file += "<entry>\n<title>" + (*e)[0] + "</title>\n<ref href=\"file://" + (*e)[1] +
                        "\" />\n</entry>\n";
            }
            file += "</ASX>\n";
            const EntryStore read = readEntries(std::string_view(file));
            const Texts fileOrder = textsOf(read);
            ASSERT_EQ(fileOrder.size(), 2u) << c.locale;
            ASSERT_EQ(fileOrder[swapped ? 1 : 0], c.firstRead) << c.locale;
            const Texts expected = plain.sorted(fileOrder);
            EntryStore loaded = read;
            loaded.sortStable(order);
            EXPECT_EQ(textsOf(loaded), expected) << c.locale << (swapped ? ", swapped" : "");
            EntryStore added;
            for (const std::u16string& e : fileOrder) {
                added.insert(added.upperBound(e, order), e);
            }
            EXPECT_EQ(textsOf(added), expected) << c.locale << (swapped ? ", swapped" : "");
        }
    }
}

TEST(ListOrder, EntriesEqualButForBadBytesKeepTheirOrder) {
    // Bytes that were not UTF-8 stand as U+DC00 plus the byte; ICU gives such a unit one
    // weight, so the entries compare equal and keep the order they came in, every time.
    const ListOrder order("");
    std::vector<std::u16string> entries;
    for (int round = 0; round < 3; ++round) {
        for (char16_t b = 0xDC80; b < 0xDD00; b += 7) {
            entries.push_back(std::u16string(u"a") + b + u"\t/same");
        }
    }
    entries.push_back(u"a\t/same");
    const std::vector<std::u16string> got = sortedByStore(entries, order);
    EXPECT_EQ(got, PlainOrder("").sorted(entries));
    EXPECT_EQ(sortedByStore(got, order), got);
}

TEST(AddSorted, EqualEntriesGoAfterTheOnesAlreadyThere) {
    MemoryList list;
    for (const char16_t* t : {u"b\t/1", u"A\t/1", u"a\t/1", u"B\t/1", u"a\t/1"}) {
        list.addSorted(t);
    }
    const std::vector<std::u16string> expected = {u"A\t/1", u"a\t/1", u"a\t/1", u"b\t/1", u"B\t/1"};
    EXPECT_EQ(texts(list), expected);
}

TEST(AddSorted, BulkGivesWhatAddingEachInTurnGives) {
    // Many ties in different cases, so that any instability in the bulk sort shows.
    std::mt19937 rng(7);
    const std::u16string pieces[] = {u"a", u"A", u"b", u"B", u"\u00E9", u"\u00C9", u"\t", u" "};
    EntryStore batch;
    MemoryList oneByOne;
    for (int i = 0; i < 2000; ++i) {
        std::u16string t;
        const int n = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < n; ++k) {
            t += pieces[rng() % std::size(pieces)];
        }
        batch.push_back(t);
        oneByOne.addSorted(t);
    }
    MemoryList bulk;
    bulk.replaceSorted(std::move(batch));
    EXPECT_EQ(texts(bulk), texts(oneByOne));

    // Input already in list order, and the same with one entry out of place.
    std::vector<std::u16string> sorted = texts(oneByOne);
    for (int outOfPlace = 0; outOfPlace < 2; ++outOfPlace) {
        if (outOfPlace) {
            std::swap(sorted[10], sorted[1500]);
        }
        EntryStore again;
        MemoryList again1By1;
        for (const auto& t : sorted) {
            again.push_back(t);
            again1By1.addSorted(t);
        }
        MemoryList reloaded;
        reloaded.replaceSorted(std::move(again));
        EXPECT_EQ(texts(reloaded), texts(again1By1));
    }

    // On a list that already holds entries, which go first, as Load empties the list.
    EntryStore more;
    MemoryList fresh;
    for (const char16_t* t : {u"b", u"A", u"zz", u""}) {
        more.push_back(t);
        fresh.addSorted(t);
    }
    bulk.replaceSorted(std::move(more));
    EXPECT_EQ(texts(bulk), texts(fresh));
}

}  // namespace
}  // namespace vorlacue
