#pragma once
// Inside of the common dialogs: a tree view showing the namespace's folders from the desktop
// down, filled as its nodes open.
#include "platform/comctl/CommCtrl.h"
#include "platform/comdlg/DialogKit.h"

#include <memory>

namespace tvq::comdlg
{
class FolderTree
{
public:
    struct Node
    {
        std::u16string name;
        std::u16string path; // file-system path or "::{CLSID}" name
        bool fileSystem = false;
        bool filled = false;
        HTREEITEM item = nullptr;
        Node* parent = nullptr;
    };

    // The desktop's folders at the top, or the one root given.
    void Attach(HWND tree, bool hidden, const FolderEntry* root = nullptr);
    Node* NodeOf(HTREEITEM item) const;
    // Adds the children of a node before it opens (TVN_ITEMEXPANDINGW).
    void Fill(Node* node);
    // Opens the nodes down to the folder and selects it; false when it is not in the tree.
    bool Select(const std::u16string& path);
    Node* Selected() const;
    static Node* OfItem(LPARAM param) { return reinterpret_cast<Node*>(param); }
    // Handles the tree's notifications the tree needs itself; true for a selection change.
    bool OnNotify(const NMHDR* header);

private:
    Node* Add(Node* parent, const FolderEntry& entry);
    HWND tree_ = nullptr;
    bool hidden_ = false;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> roots_;
};
} // namespace tvq::comdlg
