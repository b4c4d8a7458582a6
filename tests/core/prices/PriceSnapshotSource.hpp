#pragma once
// How the embedded price snapshot is made: the public model catalogue kept in
// tests/fixtures/prices/model-catalogue.json, trimmed by PriceCatalog::trim exactly as a refresh trims a
// download, with a few rows of our own laid over it. PriceSnapshotTests checks that the compiled
// snapshot is this document and, when it is not, writes the PriceSnapshot.cpp to check in.
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::price_snapshot {

/// The date the snapshot carries as "fetched".
inline constexpr std::string_view fetched = "2026-11-13";

/// A row kept exactly as written here, in place of whatever the catalogue has under its id.
struct FixedRow {
    std::string_view id;
    std::string_view object;  // compact, keys sorted
};

/// A model newer than the catalogue that the tools already log: priced like the latest known model
/// of its family.
struct FamilyRow {
    std::string_view id;
    std::string_view name;
    std::string_view family;  // the catalogue id whose prices it takes
};

const std::vector<FixedRow>& fixedRows();
const std::vector<FamilyRow>& familyRows();

/// The path of the kept catalogue.
std::string cataloguePath();

/// The snapshot document built from a catalogue download: trimmed, then the fixed rows, then the
/// family rows. Empty when the catalogue does not trim or a family is missing from it.
std::string build(std::string_view catalogue);

/// The C++ source of PriceSnapshot.cpp holding `document`, one model per line.
std::string cppSource(std::string_view document);

}  // namespace tolvane::price_snapshot
