#pragma once
// NRegistry: named settings under a sub-key of a registry root, or, in INI mode, in one section
// of an INI file. Folder and file paths may be stored scrambled through a fixed byte permutation.
#include "base/NRegistryValue.h"
#include "base/NString.h"

#include "platform/kernel/Registry.h"

class NRegistry
{
public:
    // INI mode off, scrambling on, no INI file or section.
    explicit NRegistry(HKEY rootKey);
    // Takes the other's root key only.
    NRegistry(const NRegistry& other);
    NRegistry& operator=(const NRegistry&) = delete;
    virtual ~NRegistry();

    HKEY GetRootKey() const { return m_rootKey; }
    // Answers the old root.
    HKEY SetRootKey(HKEY rootKey);

    // Every operation takes the sub-key (ignored in INI mode) and the value name.

    // At most size - 1 units and a NUL; nothing is written for a null buffer or a size below 1.
    void ReadStringToBuffer(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText, WCHAR* buffer,
                            int size);
    void ReadString(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText, NString& text);
    // In INI mode a null text removes the key; in the registry it writes the empty text.
    bool WriteString(const WCHAR* subKey, const WCHAR* name, const WCHAR* text);
    int ReadInt(const WCHAR* subKey, const WCHAR* name, int defaultValue);
    bool WriteInt(const WCHAR* subKey, const WCHAR* name, int value);
    void ReadStringScrambled(const WCHAR* subKey, const WCHAR* name, const WCHAR* defaultText, NString& text);
    bool WriteStringScrambled(const WCHAR* subKey, const WCHAR* name, const WCHAR* text);

    // Registry only, whatever the INI flag says.
    int QueryValue(const WCHAR* subKey, const WCHAR* name, NRegistryValue& value);
    int SetValue(const WCHAR* subKey, const WCHAR* name, const NRegistryValue& value);
    bool ReadDword(const WCHAR* subKey, const WCHAR* name, int& value);
    bool ReadBinary(const WCHAR* subKey, const WCHAR* name, void* buffer, DWORD size);
    int WriteDword(const WCHAR* subKey, const WCHAR* name, int value);
    int WriteBinary(const WCHAR* subKey, const WCHAR* name, const void* data, DWORD size);
    int WriteRegString(const WCHAR* subKey, const WCHAR* name, const WCHAR* text);
    // With a name deletes that value, without it the sub-key with everything below it.
    int DeleteKey(const WCHAR* subKey, const WCHAR* name);
    bool CountSubKeysAndValues(const WCHAR* subKey, DWORD& subKeys, DWORD& values);
    int ConnectRemote(const WCHAR* machineName, HKEY predefinedKey);

    // The byte permutation of the scrambled texts. It is stored data: settings written with it
    // must read back with every later version, so it never changes.
    static BYTE ScrambleByte(BYTE value);
    static void ScrambleText(NString& text);

    // Set directly by the callers after construction.
    NString iniFilePath;
    NString iniSection;
    BYTE iniMode = 0;
    BYTE scramble = 1;

private:
    HKEY m_rootKey;
};

int RegQueryValueRecord(HKEY rootKey, const WCHAR* subKey, const WCHAR* name, NRegistryValue& value);
int RegSetValueRecord(HKEY rootKey, const WCHAR* subKey, const WCHAR* name, const NRegistryValue& value);
bool RegCountSubKeysAndValues(HKEY rootKey, const WCHAR* subKey, DWORD& subKeys, DWORD& values);
// Deletes the value of that name under the sub-key, or without a name the sub-key with all it holds.
int RegDeleteKeyRecursive(const WCHAR* subKey, const WCHAR* name, HKEY rootKey);

// Sends the registry's own reports (a damaged settings file set aside) to the library log.
void ReportRegistryToLibraryLog();
