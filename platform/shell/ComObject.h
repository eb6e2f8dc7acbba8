#pragma once
// The reference counting and QueryInterface of the shell's own small objects: each names the
// interfaces it derives from, first the one its IUnknown comes from; the interfaces those derive
// from are answered by Inherited.
#include "platform/ole/Com.h"

#include <tuple>

namespace tvq::shell
{
template <class... Interfaces> class ComObject : public Interfaces...
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
        if (riid == IID_IUnknown)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else
            (void)((Answer<Interfaces>(riid, object)) || ... || (*object = Inherited(riid)));
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.Add(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.Drop();
        if (left == 0)
            delete this;
        return left;
    }

    // The new object's interface riid, the creator's reference handed over.
    HRESULT Hand(REFIID riid, void** object)
    {
        const HRESULT hr = QueryInterface(riid, object);
        Release();
        return hr;
    }

protected:
    virtual ~ComObject() = default;
    virtual void* Inherited(REFIID) { return nullptr; }

private:
    template <class I> bool Answer(REFIID riid, void** object)
    {
        if (riid != tvq_iid_of<I>())
            return false;
        *object = static_cast<I*>(this);
        return true;
    }
    tvq::ole::RefCount refs_;
};
} // namespace tvq::shell
