#pragma once

#include <cstddef>
#include <cstdint>

// The names the markup completion offers, generated from public data sets
// (scripts/generate-markup-data). Every list is sorted by name.
namespace MarkupData {

struct Range {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

constexpr std::int16_t kAnyValue = -1;
constexpr std::int16_t kNoValue = -2;

struct Attribute {
    const char *name;
    // The index of its enumerated values in `valueSets`; kAnyValue or, for
    // a boolean attribute, kNoValue.
    std::int16_t valueSet;
};

struct Element {
    const char *name;
    Range attributes; // its own, in `attributes`
};

struct CssProperty {
    const char *name;
    Range values; // its keywords, in `cssValues`
};

struct Entity {
    const char *name; // without '&' and ';'
    const char *text; // UTF-8
};

extern const Attribute attributes[];
extern const Range globalAttributes;
extern const Element elements[];
extern const std::size_t elementCount;
extern const Range valueSets[];
extern const char *const values[];
extern const CssProperty cssProperties[];
extern const std::size_t cssPropertyCount;
extern const char *const cssValues[];
extern const Entity entities[];
extern const std::size_t entityCount;

} // namespace MarkupData
