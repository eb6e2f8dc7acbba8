#pragma once
// What the foundation asks of the application object: its language and its program folder. The
// window framework's application object implements this interface and registers itself for as
// long as it lives; the foundation reaches it on every call through NGetApp, never keeping a
// pointer of its own.
#include "base/NString.h"

class NLanguage;

class NAppServices
{
public:
    // The language embedded in the application object; it lives as long as that object.
    virtual NLanguage& GetLanguage() = 0;
    // The folder of the running program file, without the file name and without a trailing
    // separator; empty when the program's path cannot be had.
    virtual NString GetProgramFolder() const;

protected:
    ~NAppServices() = default;
};

// The application object; null before it exists and after it has ended.
NAppServices* NGetApp();
// The application object registers itself at construction and passes null at destruction.
// Returns the object registered before.
NAppServices* SetNGetApp(NAppServices* app);

// The folder of the program's file, the rule behind NAppServices::GetProgramFolder; empty when the
// program's path cannot be had.
NString ProgramFolderFromModulePath();
