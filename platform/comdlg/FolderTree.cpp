/*
 * Fills a tree view with folders as they are needed and finds a folder in it by path. Attach puts
 * in the top level, and a node's children are listed by Fill when the view announces that it is
 * opening, or when Select has to look below it. The nodes live in one flat list, linked by parent
 * pointers, and each is tied to its view item by handle. Attach must come first, since the other
 * calls use the window it stores. The selection is read from the view each time and not kept here.
 */
#include "platform/comdlg/FolderTree.h"

#include "platform/comctl/CommCtrl.h"
#include "platform/user/Message.h"

#include <algorithm>

namespace tvq::comdlg
{
namespace
{
// True when path is folder or lies below it. The unit after the prefix must be a slash, so "/usr"
// contains "/usr/lib" but not "/usrlocal". "/" is handled apart because its own slash already ends
// the prefix. Names starting with "::" say nothing about what lies below them.
bool Contains(const std::u16string& folder, const std::u16string& path)
{
    if (folder.empty() || folder.starts_with(u"::"))
        return false;
    if (path == folder)
        return true;
    if (folder == u"/")
        return path.starts_with(u"/");
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == u'/';
}
} // namespace

void FolderTree::Attach(HWND tree, bool hidden, const FolderEntry* root)
{
    tree_ = tree;
    hidden_ = hidden;
    if (root)
    {
        Node* top = Add(nullptr, *root);
        roots_.push_back(top);
        // Filled before the expand request, so the root has its children even if opening it raises
        // no notification. If one does come, the filled flag stops a second listing.
        Fill(top);
        SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(top->item));
        return;
    }
    if (auto top = ListFolder(u"", true, false, hidden))
        for (const FolderEntry& e : *top)
            if (e.folder)
                roots_.push_back(Add(nullptr, e));
}

// The node is a separate heap object, so its address in lParam and in the children's parent
// pointers stays valid as nodes_ grows.
FolderTree::Node* FolderTree::Add(Node* parent, const FolderEntry& entry)
{
    auto node = std::make_unique<Node>();
    node->name = entry.name;
    node->path = entry.path;
    node->fileSystem = entry.fileSystem;
    node->parent = parent;
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent ? parent->item : TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_CHILDREN;
    insert.item.pszText = node->name.data();
    // Gives the item an expand button before anything has been listed. Fill removes it if no
    // folders turn up.
    insert.item.cChildren = 1; // known once it opens
    insert.item.lParam = reinterpret_cast<LPARAM>(node.get());
    node->item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

void FolderTree::Fill(Node* node)
{
    if (!node || node->filled)
        return;
    // Set before the listing, so a folder that is empty or can't be listed is not tried again each
    // time it opens.
    node->filled = true;
    auto children = ListFolder(node->path, true, false, hidden_);
    bool any = false;
    if (children)
        for (const FolderEntry& e : *children)
            if (e.folder)
            {
                Add(node, e);
                any = true;
            }
    if (!any)
    {
        TVITEMW item{};
        item.mask = TVIF_HANDLE | TVIF_CHILDREN;
        item.hItem = node->item;
        item.cChildren = 0;
        SendMessageW(tree_, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

// Walks down one level at a time towards path, filling nodes on the way. For "/usr/share" and a
// top node "/", it goes through "/", then "/usr", then finds the match among the children of
// "/usr".
bool FolderTree::Select(const std::u16string& path)
{
    auto childrenOf = [&](Node* parent)
    {
        std::vector<Node*> out;
        for (auto& n : nodes_)
            if (n->parent == parent)
                out.push_back(n.get());
        return out;
    };
    std::vector<Node*> level = roots_;
    std::vector<Node*> virtualNodes; // still to look into, when no folder on the way matches
    std::vector<Node*> visited;
    // The bound ends the search with false even if the tree keeps producing new levels.
    for (size_t steps = 0; steps < 100000; ++steps)
    {
        Node* best = nullptr;
        for (Node* n : level)
            if (n->path == path)
                best = n;
        // Among folders that contain the path the longest wins: for "/mnt/disk/a", a node
        // "/mnt/disk" is taken before "/".
        if (!best)
            for (Node* n : level)
                if (Contains(n->path, path) && (!best || n->path.size() > best->path.size()))
                    best = n;
        if (!best)
        {
            // Volumes and known folders sit below virtual folders such as This PC.
            for (Node* n : level)
                if (n->path.starts_with(u"::") && std::find(visited.begin(), visited.end(), n) == visited.end())
                    virtualNodes.push_back(n);
            if (virtualNodes.empty())
                return false;
            // Taken from the end, so the most recently found virtual folder is searched first.
            // visited keeps a folder from being queued again.
            Node* v = virtualNodes.back();
            virtualNodes.pop_back();
            visited.push_back(v);
            Fill(v);
            level = childrenOf(v);
            continue;
        }
        bool same = best->path == path ||
                    (!best->path.starts_with(u"::") && best->path.size() + 1 == path.size() && path.back() == u'/');
        if (same)
        {
            for (Node* up = best->parent; up; up = up->parent)
                SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(up->item));
            SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(best->item));
            SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(best->item));
            return true;
        }
        Fill(best);
        level = childrenOf(best);
        // Once a real folder contains the path, the search stays below it and drops the virtual
        // folders still waiting.
        virtualNodes.clear();
    }
    return false;
}

FolderTree::Node* FolderTree::Selected() const
{
    return NodeOf(reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0)));
}

FolderTree::Node* FolderTree::NodeOf(HTREEITEM item) const
{
    if (!item)
        return nullptr;
    for (auto& n : nodes_)
        if (n->item == item)
            return n.get();
    return nullptr;
}

// Children are added while the view is still announcing the expansion, so they are there when the
// node opens. That case returns false because the selection has not changed.
bool FolderTree::OnNotify(const NMHDR* header)
{
    if (!header || header->hwndFrom != tree_)
        return false;
    if (header->code == TVN_ITEMEXPANDINGW)
    {
        auto* info = reinterpret_cast<const NMTREEVIEWW*>(header);
        for (auto& n : nodes_)
            if (n->item == info->itemNew.hItem)
            {
                Fill(n.get());
                break;
            }
        return false;
    }
    return header->code == TVN_SELCHANGEDW;
}
} // namespace tvq::comdlg
