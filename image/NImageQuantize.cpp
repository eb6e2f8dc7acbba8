/*
 * Reduces the colours of RGB pixels to a palette by growing an octree in which each leaf sums the
 * pixels that fall into its part of the colour cube. AddPixels feeds pixels one by one to
 * InsertColor and folds nodes together through MergeDeepestNode while there are more leaves than
 * the limit. Both rely on the per-level reducible lists and on leafCount staying in step with the
 * tree. The tree is kept between calls, so several images can be added before GetPalette averages
 * the leaves.
 */
#include "image/NImageQuantize.h"

#include "image/RgbRowReader.h"

#include <algorithm>
#include <memory>
#include <new>

namespace
{
// Calls visit(leaf) for every leaf, depth first, children in index order.
template <class Visit> void ForEachLeaf(const OctreeNode* node, Visit& visit)
{
    if (!node)
        return;
    if (node->isLeaf)
    {
        visit(node);
        return;
    }
    for (const OctreeNode* child : node->children)
        ForEachLeaf(child, visit);
}

uint64_t Mean(uint64_t sum, int32_t count)
{
    return count > 0 ? sum / static_cast<uint64_t>(count) : 0;
}
} // namespace

// Clamping colorBits to 8 keeps the bit shift in InsertColor from going negative. The leaf limit
// never drops below 16, so GetPalette handles smaller palettes itself.
NImageQuantize::NImageQuantize(UINT maxColors, int colorBits)
    : root(nullptr), leafCount(0), reducible{}, leafLimit(std::max<UINT>(maxColors, 16)),
      maxColors(maxColors), colorBits(std::clamp(colorBits, 0, 8))
{
}

NImageQuantize::~NImageQuantize()
{
    FreeTree(root);
}

// Returns 0 for unusable input or failed allocation and 1 otherwise, including for an empty image.
// Pixels inserted before a failure stay in the tree.
int NImageQuantize::AddPixels(const BYTE* rows, int width, int height, int bits, const BYTE* palette)
{
    if (!rows || !RgbRowReader::Supports(bits) || ((bits == 4 || bits == 8) && !palette))
        return 0;
    if (width <= 0 || height <= 0)
        return 1;
    const RgbRowReader reader(rows, width, bits, palette);
    std::unique_ptr<BYTE[]> rgb(new (std::nothrow) BYTE[3 * static_cast<size_t>(width)]);
    if (!rgb)
        return 0;
    // Palette rows go in from the top row down and from the right; the order decides which nodes are
    // merged first, so it is kept.
    const bool indexed = bits <= 8;
    for (int i = 0; i < height; ++i)
    {
        reader.Read(indexed ? height - 1 - i : i, rgb.get());
        for (int j = 0; j < width; ++j)
        {
            const BYTE* p = rgb.get() + 3 * (indexed ? width - 1 - j : j);
            if (!InsertColor(p[0], p[1], p[2]))
                return 0;
            // One merge may not be enough: folding a node with a single child leaves the leaf
            // count unchanged.
            while (leafCount > leafLimit)
                if (!MergeDeepestNode())
                    break;
        }
    }
    return 1;
}

bool NImageQuantize::InsertColor(BYTE red, BYTE green, BYTE blue)
{
    OctreeNode** slot = &root;
    for (int level = 0;; ++level)
    {
        OctreeNode* node = *slot;
        if (!node)
        {
            node = new (std::nothrow) OctreeNode{};
            if (!node)
                return false;
            *slot = node;
            if (level == colorBits)
            {
                node->isLeaf = 1;
                ++leafCount;
            }
            else
            {
                // Inner nodes are pushed at the head, so the newest node of a level is merged
                // first.
                node->next = reducible[level];
                reducible[level] = node;
            }
        }
        // After a merge a leaf can sit above colorBits, and later colours on that path stop there.
        if (node->isLeaf)
        {
            ++node->pixelCount;
            node->redSum += red;
            node->greenSum += green;
            node->blueSum += blue;
            return true;
        }
        const int shift = 7 - level;
        // One bit per channel, red highest: for (200, 100, 50), level 0 gives child 4 and level 1
        // gives child 6.
        const int child = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        slot = &node->children[child];
    }
}

bool NImageQuantize::MergeDeepestNode()
{
    // The deepest level with a listed node is taken, so that node's children are all leaves and
    // their sums hold everything below it.
    int level = colorBits - 1;
    while (level > 0 && !reducible[level])
        --level;
    if (level < 0 || !reducible[level])
        return false;
    OctreeNode* node = reducible[level];
    reducible[level] = node->next;
    UINT children = 0;
    for (OctreeNode*& child : node->children)
    {
        if (!child)
            continue;
        node->redSum += child->redSum;
        node->greenSum += child->greenSum;
        node->blueSum += child->blueSum;
        node->pixelCount += child->pixelCount;
        FreeTree(child);
        // FreeTree descends into leaves too, so a pointer left here would be deleted twice.
        child = nullptr;
        ++children;
    }
    node->isLeaf = 1;
    // With 17 leaves, folding three children into their parent leaves 15.
    leafCount = leafCount + 1 - children;
    return true;
}

// The buffer needs room for maxColors entries. Those beyond the available leaves, and rgbReserved,
// are left untouched.
void NImageQuantize::GetPalette(RGBQUAD* colors) const
{
    if (!colors)
        return;
    if (maxColors >= 16)
    {
        UINT written = 0;
        auto write = [&](const OctreeNode* leaf)
        {
            if (written >= maxColors)
                return;
            RGBQUAD& q = colors[written++];
            q.rgbRed = static_cast<BYTE>(Mean(leaf->redSum, leaf->pixelCount));
            q.rgbGreen = static_cast<BYTE>(Mean(leaf->greenSum, leaf->pixelCount));
            q.rgbBlue = static_cast<BYTE>(Mean(leaf->blueSum, leaf->pixelCount));
        };
        ForEachLeaf(root, write);
        return;
    }
    // Fewer than 16 colours: the tree keeps 16 leaves, which are then averaged down in runs.
    struct Leaf
    {
        uint64_t red, green, blue;
        uint64_t count;
    };
    Leaf leaves[16];
    UINT count = 0;
    auto collect = [&](const OctreeNode* leaf)
    {
        if (count < 16)
            leaves[count++] = {Mean(leaf->redSum, leaf->pixelCount), Mean(leaf->greenSum, leaf->pixelCount),
                               Mean(leaf->blueSum, leaf->pixelCount),
                               static_cast<uint64_t>(std::max(leaf->pixelCount, 0))};
    };
    ForEachLeaf(root, collect);
    if (count <= maxColors)
    {
        for (UINT i = 0; i < count; ++i)
        {
            colors[i].rgbRed = static_cast<BYTE>(leaves[i].red);
            colors[i].rgbGreen = static_cast<BYTE>(leaves[i].green);
            colors[i].rgbBlue = static_cast<BYTE>(leaves[i].blue);
        }
        return;
    }
    for (UINT i = 0; i < maxColors; ++i)
    {
        // Splits the leaves into adjoining, nearly equal runs: 16 leaves for 6 colours give 0-2,
        // 2-5, 5-8 and so on, end excluded. As count exceeds maxColors, no run is empty.
        const UINT first = i * count / maxColors;
        const UINT end = (i + 1) * count / maxColors;
        uint64_t red = 0, green = 0, blue = 0, total = 0;
        for (UINT k = first; k < end; ++k)
        {
            // Weighting by pixels lets common colours dominate: 10 with three pixels and 50 with
            // one give 20.
            red += leaves[k].red * leaves[k].count;
            green += leaves[k].green * leaves[k].count;
            blue += leaves[k].blue * leaves[k].count;
            total += leaves[k].count;
        }
        colors[i].rgbRed = static_cast<BYTE>(total ? red / total : 0);
        colors[i].rgbGreen = static_cast<BYTE>(total ? green / total : 0);
        colors[i].rgbBlue = static_cast<BYTE>(total ? blue / total : 0);
    }
}

void NImageQuantize::FreeTree(OctreeNode* node)
{
    if (!node)
        return;
    for (OctreeNode* child : node->children)
        FreeTree(child);
    delete node;
}
