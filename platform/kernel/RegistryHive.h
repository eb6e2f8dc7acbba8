#pragma once
// The registry's data model and its file format; the registry functions (platform/Registry.h)
// keep one hive per root in memory and store it in this format.
//
// The hive file is UTF-8 text, one item per line:
//   TVQ registry hive 1                      the first line, always
//   [Software\Orvanta\Orvanta Vistrel Quelt 27]   a key, by its path from the root ("[]" is the root)
//   "Name"=dword:0000002a                    a value of the key above
//   @=sz:"text"                              the key's default (unnamed) value
//   end                                      the last line; a file without it is damaged
// Value forms: dword:<8 hex>, qword:<16 hex>, sz:"..", expand_sz:"..", multi_sz:"..","..",
// hex:<bytes> for REG_BINARY and hex(<type>):<bytes> for any other type or for data that the
// typed forms cannot carry exactly (a text without its terminator, say); bytes are two hex digits
// each, separated by commas. Quoted texts escape \\, \", \n, \r, \t and \uXXXX (other control
// characters and unpaired surrogates). Key names write %XXXX for control characters, '%', '[', ']'
// and unpaired surrogates.
#include "platform/kernel/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u

namespace tvq::registry
{
// Limits of the Windows registry that the hive keeps, so that a damaged or hostile file cannot
// make the program build a structure the functions would refuse.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxValueSize = 16u << 20;
constexpr size_t kMaxHiveFileSize = 256u << 20;

// Names compare as the registry compares them: ignoring the case of the ASCII and Latin-1 letters.
std::u16string FoldName(std::u16string_view name);

struct Value
{
    std::u16string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key
{
    std::u16string name;
    // Sorted by folded name, so in enumeration order; a vector, so that the enumeration reaches
    // its i-th sub-key in one step.
    std::vector<std::pair<std::u16string, std::unique_ptr<Key>>> subkeys;
    std::vector<Value> values; // in the order they were first set
    ULONGLONG lastWrite = 0;

    Key* Find(std::u16string_view child) const;
    // The sub-key of the folded name, or where it would be inserted.
    std::vector<std::pair<std::u16string, std::unique_ptr<Key>>>::iterator
    SubKeyAt(const std::u16string& folded);
    std::vector<std::pair<std::u16string, std::unique_ptr<Key>>>::const_iterator
    SubKeyAt(const std::u16string& folded) const;
    Key* Child(const std::u16string& child, bool create, bool* created = nullptr);
    Value* FindValue(std::u16string_view valueName);
    const Value* FindValue(std::u16string_view valueName) const;
};

using KeyPath = std::vector<std::u16string>;

Key* Resolve(Key& root, const KeyPath& path);

// A change made through the registry functions; replayed onto the file's newest contents when
// the hive is written, so that two processes changing different values both keep them.
struct Change
{
    enum Kind
    {
        kCreateKey,
        kSetValue,
        kDeleteValue,
        kDeleteKey,  // only when it has no sub-keys left
        kDeleteTree, // the key and everything under it
        kClearKey,   // every value and sub-key of the key, the key stays
    };
    Kind kind;
    KeyPath path;
    Value value; // the value set, or the name of the value deleted
};

// Applies a change; false when it does not apply (a missing key or value, a key that still has
// sub-keys), which the replay ignores.
bool Apply(Key& root, const Change& change, ULONGLONG now);

// Parses a hive file; false (with a short reason) for any damage, leaving root unspecified.
bool ParseHive(std::string_view text, Key& root, std::string* reason);
std::string SerializeHive(const Key& root);
} // namespace tvq::registry
