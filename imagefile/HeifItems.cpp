/*
 * Works out from the boxes of a HEIF file how its primary item is put together, without decoding
 * pixels, and judges whether that layout stays within the decode limits. The reader finds "meta",
 * notes the child boxes it needs as ranges of the caller's bytes, then follows the primary id to
 * its type and, for a grid or overlay, on to its descriptor; a grid also gets its tile list and
 * tile sizes. The parsing goes through one bounded cursor. The limit check uses only the filled
 * layout, so it belongs after a successful read.
 */
#include "imagefile/HeifItems.h"

#include "platform/gdi/PictureLimits.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
// Bytes read big-endian from a bounded range; a read past the end fails and sets ok to false.
class Cursor
{
public:
    Cursor(const uint8_t* begin, const uint8_t* end) : at_(begin), end_(end) {}

    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    const uint8_t* At() const { return at_; }
    bool Ok() const { return ok_; }

    // Reading 0 bytes succeeds and gives 0, which ReadLocation relies on for fields of width 0.
    // The bytes 01 02 give 258.
    uint64_t Read(size_t bytes)
    {
        if (bytes > Left())
        {
            // ok_ is never set back and the position moves to the end, so later reads fail too.
            // Callers can therefore make a run of reads and check Ok once.
            ok_ = false;
            at_ = end_;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | *at_++;
        return value;
    }
    uint32_t U8() { return static_cast<uint32_t>(Read(1)); }
    uint32_t U16() { return static_cast<uint32_t>(Read(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Read(4)); }
    void Skip(size_t bytes)
    {
        if (bytes > Left())
        {
            ok_ = false;
            at_ = end_;
            return;
        }
        at_ += bytes;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
    bool ok_ = true;
};

struct Box
{
    char type[4] = {};
    const uint8_t* body = nullptr; // after the header
    size_t length = 0;             // of the body
};

// The next box of the range; false at its end or for a box that does not fit.
bool NextBox(Cursor& in, Box& box)
{
    if (in.Left() < 8)
        return false;
    uint64_t size = in.U32();
    std::memcpy(box.type, in.At(), 4);
    in.Skip(4);
    size_t header = 8;
    // Size 1 means that a 64-bit size follows the type, which makes the header 16 bytes; size 0
    // means that the box runs to the end of the range.
    if (size == 1)
    {
        size = in.Read(8);
        header = 16;
    }
    else if (size == 0)
        size = in.Left() + header;
    // The size counts the header, so 24 with an 8-byte header leaves a body of 16. The test
    // against header has to come before the subtraction, which would wrap around for a smaller
    // size.
    if (!in.Ok() || size < header || size - header > in.Left())
        return false;
    box.body = in.At();
    box.length = static_cast<size_t>(size - header);
    // Moves on to the next sibling. Children are read by opening another cursor on the body.
    in.Skip(box.length);
    return true;
}

bool Is(const Box& box, const char* type)
{
    return std::memcmp(box.type, type, 4) == 0;
}

struct ItemLocation
{
    uint32_t id = 0;
    uint32_t method = 0;
    uint64_t offset = 0; // the first extent's, base offset included
    uint64_t length = 0;
};

// The boxes of "meta" that the layout needs, as ranges of the file.
struct MetaBoxes
{
    Box pitm, iinf, iloc, iref, ipco, ipma, idat;
    bool hasPitm = false, hasIinf = false, hasIloc = false, hasIref = false, hasIpco = false, hasIpma = false,
         hasIdat = false;
};

// Only the first "meta" box is used. Success needs "pitm" and "iinf" alone; the other boxes are
// checked where they are used, since a plain item does without them.
bool FindMeta(const uint8_t* data, size_t size, MetaBoxes& meta)
{
    Cursor file(data, data + size);
    Box box;
    while (NextBox(file, box))
    {
        if (!Is(box, "meta"))
            continue;
        Cursor body(box.body, box.body + box.length);
        body.Skip(4); // version and flags
        Box child;
        while (NextBox(body, child))
        {
            auto take = [&](const char* type, Box& into, bool& has)
            {
                // The first box of a type wins and later duplicates are ignored.
                if (Is(child, type) && !has)
                {
                    into = child;
                    has = true;
                }
            };
            take("pitm", meta.pitm, meta.hasPitm);
            take("iinf", meta.iinf, meta.hasIinf);
            take("iloc", meta.iloc, meta.hasIloc);
            take("iref", meta.iref, meta.hasIref);
            take("idat", meta.idat, meta.hasIdat);
            // The property boxes sit one level deeper. This container has no version and flags, so
            // its children start right at the body.
            if (Is(child, "iprp"))
            {
                Cursor properties(child.body, child.body + child.length);
                Box inner;
                while (NextBox(properties, inner))
                {
                    if (Is(inner, "ipco") && !meta.hasIpco)
                    {
                        meta.ipco = inner;
                        meta.hasIpco = true;
                    }
                    else if (Is(inner, "ipma") && !meta.hasIpma)
                    {
                        meta.ipma = inner;
                        meta.hasIpma = true;
                    }
                }
            }
        }
        return meta.hasPitm && meta.hasIinf;
    }
    return false;
}

// Each call starts a new cursor at the beginning of the body, so reading a box does not disturb
// other readers of it.
Cursor Body(const Box& box)
{
    return Cursor(box.body, box.body + box.length);
}

bool ReadPrimaryId(const Box& pitm, uint32_t& id)
{
    Cursor in = Body(pitm);
    const uint32_t version = in.U8();
    in.Skip(3);
    // Version 0 stores a 16-bit id, later versions a 32-bit one.
    id = version == 0 ? in.U16() : in.U32();
    return in.Ok();
}

// Walks the "infe" entries until one has the id, then copies its four-character type and adds a
// terminating zero.
bool ReadItemType(const Box& iinf, uint32_t id, char type[5])
{
    Cursor in = Body(iinf);
    const uint32_t version = in.U8();
    in.Skip(3);
    in.Skip(version == 0 ? 2 : 4); // the entry count: the boxes themselves are walked
    Box entry;
    while (in.Ok() && NextBox(in, entry))
    {
        if (!Is(entry, "infe"))
            continue;
        Cursor e = Body(entry);
        const uint32_t entryVersion = e.U8();
        e.Skip(3);
        // Entries before version 2 have no four-character type to return.
        if (entryVersion < 2)
            continue;
        const uint32_t itemId = entryVersion == 2 ? e.U16() : e.U32();
        e.Skip(2); // protection index
        // An entry cut short is passed over without ending the walk, because NextBox has already
        // stepped past it.
        if (!e.Ok() || e.Left() < 4 || itemId != id)
            continue;
        std::memcpy(type, e.At(), 4);
        type[4] = 0;
        return true;
    }
    return false;
}

// Entries vary in length, so all those before the wanted one have to be read through to find where
// it starts.
bool ReadLocation(const Box& iloc, uint32_t id, ItemLocation& location)
{
    Cursor in = Body(iloc);
    const uint32_t version = in.U8();
    in.Skip(3);
    const uint32_t sizes = in.U16();
    // Each width is a 4-bit field: 0x4440 means 4 bytes each for offset, length and base, and none
    // for the index.
    const size_t offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
    const size_t indexSize = version == 1 || version == 2 ? sizes & 15 : 0;
    const uint32_t count = version < 2 ? in.U16() : in.U32();
    for (uint32_t i = 0; i < count && in.Ok(); ++i)
    {
        const uint32_t itemId = version < 2 ? in.U16() : in.U32();
        const uint32_t method = version == 1 || version == 2 ? in.U16() & 15 : 0;
        in.Skip(2); // data reference index
        const uint64_t base = in.Read(baseSize);
        const uint32_t extents = in.U16();
        for (uint32_t k = 0; k < extents && in.Ok(); ++k)
        {
            // Read only to step over it; with a width of 0 the cursor stays where it is.
            in.Read(indexSize);
            const uint64_t offset = in.Read(offsetSize);
            const uint64_t length = in.Read(lengthSize);
            // Only the first extent is taken, so length covers that extent alone. An item without
            // extents is never matched and ends in false.
            if (k == 0 && itemId == id && in.Ok())
            {
                location = {itemId, method, base + offset, length};
                return true;
            }
        }
    }
    return false;
}

// The items the "dimg" reference of the item names, in order.
std::vector<uint32_t> ReadDerivedFrom(const Box& iref, uint32_t id)
{
    std::vector<uint32_t> items;
    Cursor in = Body(iref);
    const uint32_t version = in.U8();
    in.Skip(3);
    Box reference;
    while (in.Ok() && NextBox(in, reference))
    {
        Cursor r = Body(reference);
        const uint32_t from = version == 0 ? r.U16() : r.U32();
        const uint32_t count = r.U16();
        if (!r.Ok() || from != id || !Is(reference, "dimg"))
            continue;
        // At most one a byte of the box can give: the count alone does not allocate.
        for (uint32_t k = 0; k < count && r.Ok(); ++k)
        {
            const uint32_t to = version == 0 ? r.U16() : r.U32();
            if (r.Ok())
                items.push_back(to);
        }
        // The first matching reference decides. If it is cut short, the items read up to there are
        // returned.
        return items;
    }
    return items;
}

struct ItemSize
{
    uint32_t width = 0;
    uint32_t height = 0;
};

// The "ispe" size of every item that has one, in one pass over the properties and their
// associations (a grid may name tens of thousands of tiles).
std::unordered_map<uint32_t, ItemSize> ReadItemSizes(const MetaBoxes& meta)
{
    std::unordered_map<uint32_t, ItemSize> sizes;
    if (!meta.hasIpco || !meta.hasIpma)
        return sizes;
    // Property indexes count the boxes of "ipco" from 1; index 0 is none.
    std::vector<ItemSize> properties(1);
    // Runs parallel to properties and tells a real size from the placeholder of another kind of
    // property.
    std::vector<bool> isSize(1, false);
    Cursor boxes = Body(meta.ipco);
    Box property;
    while (NextBox(boxes, property))
    {
        ItemSize size;
        bool found = false;
        if (Is(property, "ispe"))
        {
            Cursor p = Body(property);
            p.Skip(4);
            size.width = p.U32();
            size.height = p.U32();
            found = p.Ok();
        }
        // Pushed for each box, whatever its type, to keep the numbering right: if "ispe" is the
        // second box of "ipco", its size must be at index 2.
        properties.push_back(size);
        isSize.push_back(found);
    }
    Cursor in = Body(meta.ipma);
    const uint32_t version = in.U8();
    const uint32_t flags = static_cast<uint32_t>(in.Read(3));
    const uint32_t count = in.U32();
    for (uint32_t i = 0; i < count && in.Ok(); ++i)
    {
        const uint32_t itemId = version < 1 ? in.U16() : in.U32();
        const uint32_t associations = in.U8();
        for (uint32_t a = 0; a < associations && in.Ok(); ++a)
        {
            // The top bit is a flag and not part of the index, so the one-byte value 0x83 means
            // property 3. Bit 0 of the flags selects two-byte values.
            const uint32_t index = (flags & 1) ? in.U16() & 0x7FFF : in.U8() & 0x7F;
            // Index 0 is turned away by isSize[0]. emplace keeps the first size found for an item,
            // so a second "ispe" changes nothing.
            if (in.Ok() && index < properties.size() && isSize[index])
                sizes.emplace(itemId, properties[index]);
        }
    }
    return sizes;
}

// The first bytes of the item's data: from the file (method 0) or from "idat" (method 1).
bool ItemData(const uint8_t* data, size_t size, const MetaBoxes& meta, const ItemLocation& location,
              Cursor& out)
{
    const uint8_t* base = data;
    size_t limit = size;
    if (location.method == 1)
    {
        if (!meta.hasIdat)
            return false;
        base = meta.idat.body;
        limit = meta.idat.length;
    }
    else if (location.method != 0)
        return false;
    // Has to come before the subtraction below, which would wrap around for an offset past the
    // limit.
    if (location.offset > limit)
        return false;
    // Data that runs past its box is damaged, never read on into what follows.
    const size_t available = limit - static_cast<size_t>(location.offset);
    if (location.length > available)
        return false;
    // A length of 0 stands for everything from the offset to the end of the file or of "idat".
    const size_t length = location.length == 0 ? available : static_cast<size_t>(location.length);
    out = Cursor(base + location.offset, base + location.offset + length);
    return true;
}
} // namespace

bool ReadHeifPrimaryLayout(const uint8_t* data, size_t size, HeifPrimaryLayout& layout)
{
    // Clears what an earlier call left. On a later failure the layout may be partly filled, for
    // example with the type, so it counts only when the result is true.
    layout = HeifPrimaryLayout();
    if (!data)
        return false;
    MetaBoxes meta;
    uint32_t primary = 0;
    if (!FindMeta(data, size, meta) || !ReadPrimaryId(meta.pitm, primary) ||
        !ReadItemType(meta.iinf, primary, layout.type))
        return false;
    const bool grid = std::strcmp(layout.type, "grid") == 0;
    const bool overlay = std::strcmp(layout.type, "iovl") == 0;
    // Any other item needs no more than its type; its size fields keep their initial values.
    if (!grid && !overlay)
        return true;
    ItemLocation location;
    // An empty placeholder, as Cursor has no default constructor; ItemData replaces it.
    Cursor in(data, data);
    if (!meta.hasIloc || !ReadLocation(meta.iloc, primary, location) || !ItemData(data, size, meta, location, in))
        return false;
    in.Skip(1); // version
    // The low flag bit selects 32-bit output sides instead of 16-bit ones.
    const bool wide = (in.U8() & 1) != 0;
    if (grid)
    {
        // Stored as one less than the count: a byte of 0 means one row, 255 means 256.
        layout.rows = in.U8() + 1;
        layout.columns = in.U8() + 1;
    }
    else
        in.Skip(8); // the canvas fill colour
    layout.outputWidth = static_cast<uint32_t>(in.Read(wide ? 4 : 2));
    layout.outputHeight = static_cast<uint32_t>(in.Read(wide ? 4 : 2));
    // One check covers all the reads above, since a failed read stays failed.
    if (!in.Ok())
        return false;
    if (!grid)
        return true;
    const std::vector<uint32_t> tiles = meta.hasIref ? ReadDerivedFrom(meta.iref, primary) : std::vector<uint32_t>();
    // A count that differs from rows times columns is not refused here but in
    // HeifLayoutFitsLimits.
    layout.tileCount = static_cast<uint32_t>(tiles.size());
    const std::unordered_map<uint32_t, ItemSize> sizes = ReadItemSizes(meta);
    // The first tile sets the size that the others are compared with. A tile without a known size,
    // or with a different one, clears tilesAlike and ends the loop.
    for (size_t i = 0; i < tiles.size() && layout.tilesAlike; ++i)
    {
        const auto found = sizes.find(tiles[i]);
        if (found == sizes.end())
            layout.tilesAlike = false;
        else if (i == 0)
        {
            layout.tileWidth = found->second.width;
            layout.tileHeight = found->second.height;
        }
        else
            layout.tilesAlike = found->second.width == layout.tileWidth && found->second.height == layout.tileHeight;
    }
    return true;
}

bool IsDerivedHeifItem(const char* type)
{
    return std::strcmp(type, "grid") == 0 || std::strcmp(type, "iovl") == 0;
}

// An item that is neither grid nor overlay passes unchecked, as the reader fills in no size for
// it.
bool HeifLayoutFitsLimits(const HeifPrimaryLayout& layout)
{
    const bool grid = std::strcmp(layout.type, "grid") == 0;
    if (!grid && std::strcmp(layout.type, "iovl") != 0)
        return true;
    if (!FitsDecodeLimits(layout.outputWidth, layout.outputHeight, 32))
        return false;
    // An overlay is judged by its output canvas alone, because no tiles are recorded for it.
    if (!grid)
        return true;
    // Widened to 64 bits before multiplying: 256 columns of 32-bit widths would overflow 32 bits.
    const uint64_t rows = layout.rows, columns = layout.columns;
    const uint64_t width = layout.tileWidth, height = layout.tileHeight;
    // A grid of 2 rows and 3 columns needs exactly 6 tiles. The later checks multiply one tile's
    // size, so they hold only when all tiles are alike.
    if (layout.tileCount != rows * columns || !layout.tilesAlike || !FitsDecodeLimits(width, height, 32))
        return false;
    // The tiles reach the output's right and lower edges, and none begins beyond them.
    if (columns * width < layout.outputWidth || rows * height < layout.outputHeight ||
        (columns - 1) * width >= layout.outputWidth || (rows - 1) * height >= layout.outputHeight)
        return false;
    // The whole tile area counts, not just the output: two columns of 512 for an output 1000 wide
    // count as 1024. A third column would already have failed above, as it begins at 1024.
    return FitsPixelLimit(columns * width, rows * height);
}
