// The jump list over the shell's destination list.
#include "app/JumpList.h"

#include "base/ProgramFolder.h"
#include "platform/ole/Com.h"
#include "platform/shell/PropertyStore.h"
#include "platform/shell/ShellStandIns.h"
#include "ui/NWinApp.h"

#include <cstring>
#include <string_view>

namespace
{
constexpr WCHAR kSeparatorTitle[] = u"Seperator";

// A COM pointer released when it goes.
template <typename T>
class ComHold
{
public:
    ComHold() = default;
    ~ComHold()
    {
        if (p)
            p->Release();
    }
    ComHold(const ComHold&) = delete;
    ComHold& operator=(const ComHold&) = delete;
    T** Out() { return &p; }
    void** Void() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
    T* get() const { return p; }

private:
    T* p = nullptr;
};

// An empty text is a null pointer in NString; the links want an empty text.
const WCHAR* Text(const NString& text) { return text ? static_cast<const WCHAR*>(text) : u""; }

bool SetProperty(IShellLinkW* link, REFPROPERTYKEY key, const PROPVARIANT& value)
{
    ComHold<IPropertyStore> store;
    return SUCCEEDED(link->QueryInterface(IID_IPropertyStore, store.Void())) &&
           SUCCEEDED(store->SetValue(key, value)) && SUCCEEDED(store->Commit());
}

bool AddSeparatorLink(IObjectCollection* collection)
{
    ComHold<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Void())))
        return false;
    PROPVARIANT yes;
    InitPropVariantFromBoolean(TRUE, &yes);
    const bool set = SetProperty(link.get(), PKEY_AppUserModel_IsDestListSeparator, yes);
    PropVariantClear(&yes);
    return set && SUCCEEDED(collection->AddObject(link.get()));
}
} // namespace

bool AddJumpListTask(JumpListTasks& tasks, const WCHAR* title, const WCHAR* description, const WCHAR* arguments,
                     int iconIndex)
{
    JumpListTask task;
    task.title = title ? title : u"";
    task.description = description ? description : u"";
    task.arguments = arguments ? arguments : u"";
    task.iconIndex = iconIndex;
    tasks.push_back(std::move(task));
    return true;
}

bool AddTaskLink(IObjectCollection* collection, const JumpListTask& task, const WCHAR* programPath)
{
    ComHold<IShellLinkW> link;
    if (!collection ||
        FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Void())) ||
        FAILED(link->SetPath(programPath)) || FAILED(link->SetArguments(Text(task.arguments))) ||
        FAILED(link->SetIconLocation(programPath, task.iconIndex)) || FAILED(link->SetDescription(Text(task.description))))
        return false;
    const WCHAR* title = task.title;
    if (!title)
        return false;
    const size_t bytes = (std::char_traits<WCHAR>::length(title) + 1) * sizeof(WCHAR);
    auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    if (!copy)
        return false;
    std::memcpy(copy, title, bytes);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = copy;
    const bool set = SetProperty(link.get(), PKEY_Title, value);
    PropVariantClear(&value);
    return set && SUCCEEDED(collection->AddObject(link.get()));
}

bool BuildJumpList(const JumpListTasks& tasks, const WCHAR* applicationId)
{
    if (tasks.empty())
        return false;
    if (FAILED(SetCurrentProcessExplicitAppUserModelID(applicationId)))
        return false;
    ComHold<ICustomDestinationList> list;
    ComHold<IObjectArray> removed;
    UINT slots = 0;
    if (FAILED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_ICustomDestinationList,
                                list.Void())) ||
        FAILED(list->SetAppID(applicationId)) || FAILED(list->BeginList(&slots, IID_IObjectArray, removed.Void())))
        return false;
    ComHold<IObjectCollection> collection;
    if (FAILED(CoCreateInstance(CLSID_EnumerableObjectCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectCollection,
                                collection.Void())))
        return false;
    NString program;
    GetProgramPath(program);
    // A task whose link fails is left out; the others still go.
    for (const JumpListTask& task : tasks)
        if (std::u16string_view(Text(task.title)) == kSeparatorTitle)
            AddSeparatorLink(collection.get());
        else
            AddTaskLink(collection.get(), task, program);
    ComHold<IObjectArray> array;
    if (FAILED(collection->QueryInterface(IID_IObjectArray, array.Void())) || FAILED(list->AddUserTasks(array.get())))
        return false;
    return SUCCEEDED(list->CommitList());
}

JumpListTasks ProgramJumpListTasks()
{
    NWinApp* app = NGetWinApp();
    auto title = [app](const WCHAR* key) { return app ? app->GetLanguage().GetText(u"JumpList", key, true) : NString(key); };
    JumpListTasks tasks;
    AddJumpListTask(tasks, title(u"Scan"), u"", u"-a", 3);
    AddJumpListTask(tasks, title(u"Import"), u"", u"-b", 3);
    AddJumpListTask(tasks, title(u"CreateBlank"), u"", u"-n", 3);
    AddJumpListTask(tasks, kSeparatorTitle, u"", u"", 0);
    return tasks;
}
