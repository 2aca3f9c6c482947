// DSNSettings: the setup's copy of one data source, read from and written to the
// ODBC installer's INI stores.
#pragma once

#include "Kit/Support/SettingValue.h"
#include "Kit/Support/simba_wstring.h"
#include "Setup/ConfigDialogException.h"

#include <map>

namespace Simba {
namespace RurevEduve {

// Orders keys by their UTF-16 code units with ASCII letters folded to lower case:
// keys differ only when more than letter case differs, as in the installer's files.
struct KeyLess {
    bool operator()(const Simba::Support::simba_wstring& a, const Simba::Support::simba_wstring& b) const;
};

using DSNSettingsMap = std::map<Simba::Support::simba_wstring, Simba::Support::simba_wstring, KeyLess>;

// UTF-8 of an attribute or an INI file as UTF-16; a malformed byte becomes
// U+001A (SUBSTITUTE), a control character that a save refuses.
std::u16string DSNTextFromUtf8(const std::string& text);

class DSNSettings {
public:
    DSNSettings();
    ~DSNSettings();

    // The value of a key, letter case ignored; empty when absent.
    Simba::Support::simba_wstring Get(const Simba::Support::simba_wstring& key) const;

    Simba::Support::simba_wstring GetDatabase() const;
    Simba::Support::simba_wstring GetDSN() const;
    Simba::Support::simba_wstring GetHost() const;
    Simba::Support::simba_wstring GetInstance() const;
    Simba::Support::simba_wstring GetPWD() const;
    Simba::Support::simba_wstring GetPort() const;
    Simba::Support::simba_wstring GetServer() const;
    Simba::Support::simba_wstring GetUID() const;

    void SetDatabase(const Simba::Support::simba_wstring& value);
    void SetHost(const Simba::Support::simba_wstring& value);
    void SetInstance(const Simba::Support::simba_wstring& value);
    void SetPWD(const Simba::Support::simba_wstring& value);
    void SetPort(const Simba::Support::simba_wstring& value);
    void SetServer(const Simba::Support::simba_wstring& value);
    void SetUID(const Simba::Support::simba_wstring& value);

    // Validates the name with the installer; throws ConfigDialogException "DSNError".
    void SetDSN(const Simba::Support::simba_wstring& name);

    // Takes over the installer's attributes ("DSN" and "Driver" also set the names;
    // "Setup" is left out).
    void ApplyAttributes(const DSNSettingsMap& attributes);
    // Adds the stored keys of the data source named by the DSN name ("odbc.ini"),
    // replacing values held; throws ConfigDialogException "ReadError" with the
    // file and the reason when the file a save writes cannot be read.
    void LoadDSN();
    // Adds the keys of the driver's installer section ("odbcinst.ini").
    void LoadDriverDefaults();
    // One section of an INI store; a missing section reads as empty.
    static DSNSettingsMap ReadIniSection(const Simba::Support::simba_wstring& section,
                                         const Simba::Support::simba_wstring& file);

    // Writes the data source to ODBC.INI; throws ConfigDialogException
    // "WriteError" with the key that could not be written, "FileError" with the
    // file and the reason when the file could not be. Every key and value is
    // checked before anything is written. A configured data source keeps the keys
    // this store does not hold; an added one replaces one stored under the name
    // whole, once confirmed (else "DSNExists" with the name). The password is not
    // written: it is given at connect time. Saves and removals of one INI file are
    // serialised, also across processes, on a lock file only those who may write
    // the file can take; a file the user may not write is refused. The whole new
    // file is read back and found right before it replaces the old one in one
    // rename (or, where the owner, group or ACL could not be kept, the folder is
    // not writable, the file has several links or cannot be renamed over, is
    // written over it in place), so a failed save (a full disk) leaves the old
    // bytes. A symbolic link that another user may have planted is not followed. Another program that
    // writes the file meanwhile (unixODBC takes no lock) makes it start over, a
    // few times ("the file changed while it was saved").
    void Save();
    // An add: Save replaces, but only what ConfirmReplace allowed.
    void SetAdding(bool adding) { m_adding = adding; }
    bool IsAdding() const { return m_adding; }
    // A Save of an add may replace the data source stored under the name it has
    // now (not under a name given later).
    void ConfirmReplace() { m_replaceConfirmed = m_dsnName; }
    // True when the data source is stored (in the files the installer reads).
    static bool Exists(const Simba::Support::simba_wstring& name);
    // Removes the data source's sections under the same serialisation and checks
    // as Save; false when none is stored under the name; "FileError" when the
    // file cannot be written.
    static bool Remove(const Simba::Support::simba_wstring& name);

    // Replaces the connection settings map's content with the store's pairs.
    void ToConnectionSettings(Simba::Support::DSIConnSettingRequestMap& out) const;

    const DSNSettingsMap& GetSettings() const { return m_settings; }
    const Simba::Support::simba_wstring& GetDriverName() const { return m_driverName; }
    const Simba::Support::simba_wstring& GetDSNName() const { return m_dsnName; }
    const Simba::Support::simba_wstring& GetOldDSNName() const { return m_oldDsnName; }

private:
    void Set(const Simba::Support::simba_wstring& key, const Simba::Support::simba_wstring& value);

    DSNSettingsMap m_settings;
    Simba::Support::simba_wstring m_driverName;
    Simba::Support::simba_wstring m_dsnName;
    Simba::Support::simba_wstring m_oldDsnName;
    bool m_adding = false;
    Simba::Support::simba_wstring m_replaceConfirmed;
};

}  // namespace RurevEduve
}  // namespace Simba
