// What the fuzz targets demand of the playlist core, one function per target, each given the
// raw bytes of one input. A broken demand throws CheckFailure: the fuzzer then stops with the
// input saved, and the regression test reports the message for the kept input.
#pragma once

#include <stdexcept>
#include <string_view>

namespace vorlacue::fuzz {

struct CheckFailure : std::logic_error {
    using std::logic_error::logic_error;
};

// The bytes as a playlist file, read from the bytes and from their decoded text, and sorted.
// The entries in file order match a plain reading of the search rules, and the list holds
// them in list order, as a stable sort.
void checkReader(std::string_view bytes);
// The bytes again and again among Save's records, in a file of some megabytes that the reader
// reads in parts on several threads: its entries are those of the whole text read at once.
void checkReaderInParts(std::string_view bytes);

// Decoding and encoding agree with a plain codec; decode then encode gives the bytes back
// (CR LF as LF); the bytes decoded in pieces, split anywhere, give the same text as at once.
void checkCodec(std::string_view bytes);

// The bytes as a list of entries: Save writes the one layout, and Load of what was written
// gives back, in order, every entry the layout can carry.
void checkWriter(std::string_view bytes);

// Making and splitting entry strings, and the title of a file name, against the plain rules.
void checkEntry(std::string_view bytes);

// The bytes as a few folder names: their natural order is a strict total order on each triple
// (irreflexive, asymmetric, transitive, and two different names are never equivalent).
void checkNaturalOrder(std::string_view bytes);

}  // namespace vorlacue::fuzz
