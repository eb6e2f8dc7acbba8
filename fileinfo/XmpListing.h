#pragma once
// The XMP listing of the detail panel and of the file-information list: a fixed table of 210
// properties in ten namespaces, of which a packet's simple, non-empty values are listed under
// their group titles.
#include "base/NString.h"

#include <span>
#include <string>
#include <vector>

class NLanguage;
typedef struct _Xmp* XmpPtr;

struct XmpPropertyGroup
{
    const char16_t* titleKey;   // key of the language section "XMP", or null
    const char16_t* fixedTitle; // a title that is not translated, when there is no key
    const char* space;          // the namespace URI
    std::span<const char* const> names;
};

// The ten groups in the order they are listed.
std::span<const XmpPropertyGroup> XmpPropertyGroups();

// The property's value: true with the text when the packet holds it as a simple, non-empty value
// (arrays, structures and language alternatives have none); valid UTF-8 of more than two bytes
// is read as UTF-8, any other text through the ANSI code page (at most 1023 characters). False
// for a missing packet.
bool GetXmpPropertyText(XmpPtr meta, const char* space, const char* name, NString& text);

// The row label of a property: its text in the language section "XMP", or the name itself when
// that is empty, with ":" appended.
NString XmpPropertyLabel(const NLanguage* language, const char* name);
// The title of a group: the text of its key (default allowed) or its fixed text.
NString XmpGroupTitle(const NLanguage* language, const XmpPropertyGroup& group);

struct XmpListingRow
{
    enum Kind
    {
        kSpacer,  // the empty row between two groups
        kTitle,   // a group's title, no value
        kProperty // label and value
    };
    Kind kind;
    NString label;
    NString value;
};

// The rows of the packet in table order: each group's title (after a spacer from the second group
// on), then its properties that have values. Empty when the packet is 10 bytes or shorter, the
// toolkit cannot be started or the packet is no XMP.
std::vector<XmpListingRow> ListXmpProperties(const std::string& packet, const NLanguage* language);
