// The playlist list written as plainly as it can be: a vector of strings, a selection, and
// the index rules spelled out. Both real lists are held against it on random operations.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "list_texts.h"
#include "playlist/entry_store.h"
#include "playlist/list_order.h"
#include "playlist/playlist_list.h"

namespace vorlacue {

// Models a playlist in memory and drives a real PlaylistList through the same random operations,
// comparing the two after every step. ReferenceList does the index and selection arithmetic on a
// plain vector. The random entry functions supply texts for single and bulk operations, and
// expectSameAsReference draws an operation, applies it to both sides and compares answers, count,
// selection and items. The draws depend on the seed and on the reference, not on the list under
// test, so one seed gives every list the same sequence.
struct ReferenceList {
    Texts items;
    int selection = -1;

    int count() const { return static_cast<int>(items.size()); }
    // -1 is accepted and clears the selection; a refused index leaves it as it was.
    bool select(int index) {
        if (index < -1 || index >= count()) {
            return false;
        }
        selection = index;
        return true;
    }
    std::u16string textAt(int index) const {
        return index < 0 || index >= count() ? std::u16string() : items[std::size_t(index)];
    }
    // -1 means the end and is resolved before the range check, so the answer is the real position:
    // with 3 items, -1 gives 3, while 4 is refused with -1.
    int insertAt(int index, const std::u16string& text) {
        if (index == -1) {
            index = count();
        }
        if (index < 0 || index > count()) {
            return -1;
        }
        items.insert(items.begin() + index, text);
        // The selection follows its item, not its position: with item 2 selected, an insert at 2
        // makes it 3. No selection (-1) is below every valid index and stays.
        if (selection >= index) {
            ++selection;
        }
        return index;
    }
    int addSorted(const std::u16string& text) {
        // The upper bound lies behind entries that compare equal, so a new one joins the end of
        // its ties. It is between 0 and count(), so insertAt cannot refuse it.
        const auto at = std::upper_bound(items.begin(), items.end(), text, entryLess);
        return insertAt(static_cast<int>(at - items.begin()), text);
    }
    bool deleteAt(int index) {
        if (index < 0 || index >= count()) {
            return false;
        }
        items.erase(items.begin() + index);
        // Deleting the selected item leaves nothing selected rather than its neighbour; deleting
        // item 1 while 3 is selected makes it 2.
        if (selection == index) {
            selection = -1;
        } else if (selection > index) {
            --selection;
        }
        return true;
    }
    void replaceAll(Texts texts) {
        items = std::move(texts);
        selection = -1;
    }
    void replaceSorted(Texts texts) {
        // Stable, so ties keep the order they came in, as adding them one by one would leave them.
        std::stable_sort(texts.begin(), texts.end(), entryLess);
        replaceAll(std::move(texts));
    }
    // Everything lands behind the existing items, so the selection needs no change.
    void appendBulk(const Texts& texts) { items.insert(items.end(), texts.begin(), texts.end()); }
};

// Entries as real libraries have them: titles starting "01 - ", the same title in several
// cases and albums, accents and other scripts that fold, folders shared over more than the
// first few dozen units, bytes that were not UTF-8, a unit 0, and a few without a TAB.
inline std::u16string randomEntry(std::mt19937& random) {
    using namespace std::string_literals;
    // The s suffix on the last title keeps the unit 0 inside it; a plain literal would end there
    // and give just "a".
    static const std::u16string titles[] = {u"01 - Intro",
                                            u"01 - intro",
                                            u"01 - INTRO",
                                            u"1 - Intro",
                                            u"\u00C9t\u00E9",
                                            u"\u00E9T\u00C9",
                                            u"\u03A9\u03C1\u03B1\u03AF\u03B1",
                                            u"\u03C9\u03C1\u03B1\u03AF\u03B1",
                                            u"\u0416\u0443\u043A",
                                            u"\u0436\u0423\u041A",
                                            u"\uBC14\uB2E4",
                                            u"Caf\xDCE9",
                                            u"",
                                            u"a\0b"s};
    static const std::u16string folders[] = {
        u"/home/user/Music/A folder name long enough to pass any short key/",
        u"/home/user/Music/A folder name long enough to pass any short key/Disc 2/",
        u"/home/user/Music/\u03A9\u03C1\u03B1\u03AF\u03B1 \u0391\u03B3\u03AC\u03C0\u03B7/",
        u"/home/user/music/"};
    const std::u16string& title = titles[random() % std::size(titles)];
    const std::u16string& folder = folders[random() % std::size(folders)];
    // One entry in eight has no TAB, one has a title and an empty path, and the other six have
    // both.
    switch (random() % 8) {
        case 0:
            return folder + title;  // no TAB
        case 1:
            return title + u"\t";
        default:
            return title + u"\t" + folder + title + u".mp3";
    }
}

inline Texts randomEntries(std::mt19937& random, std::size_t n) {
    Texts out(n);
    for (std::u16string& text : out) {
        text = randomEntry(random);
    }
    return out;
}

// Gives list and reference the same random operations and wants the same answers and the
// same items after each one.
inline void expectSameAsReference(PlaylistList& list, int steps, unsigned seed) {
    // Starts empty with nothing selected, so the list passed in must too.
    ReferenceList reference;
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        SCOPED_TRACE(step);
        const int n = reference.count();
        // Runs from -1 to n + 1, so it covers -1, each item, the end (valid for an insert, not for
        // a delete or select) and one index past it that all must refuse.
        const int at = static_cast<int>(random() % static_cast<unsigned>(n + 3)) - 1;
        const std::u16string text = randomEntry(random);
        switch (random() % 12) {
            case 0:
            case 1:
                ASSERT_EQ(list.insertAt(at, text), reference.insertAt(at, text));
                break;
            case 2:
                // A view of the list's own item, as UP and DOWN hand in.
                if (n > 0) {
                    const int from = static_cast<int>(random() % static_cast<unsigned>(n));
                    // The reference's textAt returns a copy, so its own insert cannot disturb the
                    // text.
                    ASSERT_EQ(list.insertAt(at, list.textAt(from)),
                              reference.insertAt(at, reference.textAt(from)));
                }
                break;
            case 3:
            case 4:
                ASSERT_EQ(list.addSorted(text), reference.addSorted(text));
                break;
            case 5:
            case 6:
                ASSERT_EQ(list.deleteAt(at), reference.deleteAt(at));
                break;
            case 7:
            case 8:
                ASSERT_EQ(list.select(at), reference.select(at));
                break;
            case 9: {
                const Texts more = randomEntries(random, random() % 40);
                list.appendBulk(storeOf(more));
                reference.appendBulk(more);
                break;
            }
            case 10: {
                const Texts all = randomEntries(random, random() % 60);
                if (random() % 2 == 0) {
                    list.replaceSorted(storeOf(all));
                    reference.replaceSorted(all);
                } else {
                    list.replaceAll(storeOf(all));
                    reference.replaceAll(all);
                }
                break;
            }
            default:
                // Reads also use indexes outside the list, where the reference answers with an
                // empty text.
                if (random() % 4 == 0) {
                    list.removeAll();
                    reference.replaceAll({});
                } else {
                    ASSERT_EQ(list.textAt(at), reference.textAt(at));
                }
        }
        // Compared even after an operation that was refused, which must have changed nothing. A
        // failed ASSERT returns from this function only, ending the run at the first difference.
        ASSERT_EQ(list.count(), reference.count());
        ASSERT_EQ(list.currentSelection(), reference.selection);
        ASSERT_EQ(textsOf(list.store()), reference.items);
    }
}

}  // namespace vorlacue
