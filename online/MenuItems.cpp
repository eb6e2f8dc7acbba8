/*
 * Maps menu positions to item ids, ids to texts, and ids to actions. The group table decides what
 * a position holds, while the two switches on the id supply the text key and the action. Ids 9, 21
 * and 22 are in no group but still have both.
 */
#include "online/MenuItems.h"

#include "online/CubraExports.h"
#include "online/Helpers.h"
#include "online/LocalisedTexts.h"
#include "online/ProductContext.h"

#include <exception>
#include <map>

namespace orvanta::app
{
namespace
{
const std::map<int, std::vector<int>>& MenuGroupTable()
{
    static const std::map<int, std::vector<int>> table = {{1, {11, 1, 17}}};
    return table;
}
} // namespace

const std::vector<int>* MenuGroupItems(int group)
{
    auto found = MenuGroupTable().find(group);
    return found == MenuGroupTable().end() ? nullptr : &found->second;
}

int MenuItemsCount(int group)
{
    const std::vector<int>* items = MenuGroupItems(group);
    return items ? static_cast<int>(items->size()) : 0;
}

// 0 means no item: MenuItemId(1, 2) gives 17, while MenuItemId(1, 3) and any index in group 2 give
// 0.
int MenuItemId(int group, int index)
{
    const std::vector<int>* items = MenuGroupItems(group);
    if (!items || index < 0 || index >= static_cast<int>(items->size()))
        return 0;
    return (*items)[index];
}

std::string MenuItemLocalisationKey(int id)
{
    switch (id)
    {
    case 1: return "CUBRA_MID_SETTINGS_SERVICE_CHANNEL";
    case 9: return "CUBRA_MID_ORVANTA_SUPPORT";
    case 11: return "CUBRA_MID_ORVANTA_ONLINE_UPDATES";
    case 17: return "CUBRA_MID_ORVANTA_SUPPORT";
    case 21: return "CUBRA_MID_INET_MORE_DOWNLOADS";
    case 22: return "CUBRA_MID_INET_MARKETPLACE";
    // Id 5 gives "UNKNOWN_LOCALIZATION_ID_5", which the text lookup returns inside "[Missing:
    // ...]" when no table has it.
    default: return "UNKNOWN_LOCALIZATION_ID_" + std::to_string(id);
    }
}

char16_t* GetMenuItemTextById(int id)
{
    return DuplicateWideString(LocalisedText(ProductContext().language, MenuItemLocalisationKey(id)));
}

int HandleMenuItem(HWND owner, int id)
{
    // Exceptions from the actions are caught here and shown in an error box instead of travelling
    // into the calling program.
    try
    {
        switch (id)
        {
        case 1: OpenServiceSettings(); return 0;
        case 9: cubra_OpenWebTargetInBrowser(u"support"); return 0;
        case 11: return CheckForUpdateFromMenu(owner);
        case 17: return cubra_ProblemReportSend(owner);
        case 21: cubra_OpenWebTargetInBrowser(u"moredownloads"); return 0;
        case 22: cubra_OpenWebTargetInBrowser(u"marketplace"); return 0;
        default: return 0;
        }
    }
    catch (const std::exception& error)
    {
        ShowErrorMessage("Exception", error.what());
    }
    catch (...)
    {
        ShowErrorMessage("Exception", "Unknown error");
    }
    return 1;
}

} // namespace orvanta::app
