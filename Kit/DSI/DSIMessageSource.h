// Message sources: the texts behind ErrorException keys.
//
// Message files are XML in the project's own format (see Kit/README.md):
//   <Messages Locale="en-US">
//     <Component Id="101" Name="ULMessages">
//       <Message Key="ConnectionFailedOnSend">Could not send the statement. %1</Message>
//     </Component>
//   </Messages>
// "%1" ... "%9" are replaced by the parameters, "%%" is a "%". A <Message>
// directly under <Messages> serves every component the file is registered for.
//
// A file name without an extension gets ".xml". The file is looked up in the
// kit's ErrorMessagesPath setting (and its "en-US" subfolder), then beside
// the library that holds the kit (and in its "ErrorMessages" subfolder),
// then in the current folder. The kit's own messages (components 1 to 4) are
// built into the library, so they never depend on a file.
//
// A missing file or key still gives a readable text: the key followed by
// its parameters, "ConnectionFailedOnSend (p1, p2)".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Kit/Support/CriticalSection.h"
#include "Kit/Support/Types.h"
#include "Kit/Support/simba_wstring.h"

namespace Simba {
namespace DSI {

using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;

class IMessageSource {
public:
    virtual ~IMessageSource() {}
    // The text of a key of a component with the parameters put in (without
    // the vendor prefix); never throws.
    virtual simba_wstring LoadMessage(const simba_wstring& in_key, simba_int32 in_componentId,
                                      const std::vector<simba_wstring>& in_params) = 0;
    virtual simba_wstring GetVendorName() const = 0;
};

// Reads one message file (for one locale) and answers lookups from it.
class DSIXmlMessageReader {
public:
    DSIXmlMessageReader(const simba_wstring& in_fileName, const simba_wstring& in_locale = u"en-US");
    // Reads from the XML texts of message files instead of a file (built-in
    // messages); a key is taken from the first text that has it.
    static DSIXmlMessageReader* FromText(const std::vector<std::string>& in_xmlTexts);
    ~DSIXmlMessageReader();

    // The text of the key; false when the file or the key is missing.
    // in_componentId selects the <Component>; messages outside any component match every id.
    bool ReadMessage(simba_int32 in_componentId, const simba_wstring& in_key, simba_wstring& out_text);

    // Whether the file was found and parsed (loading happens on the first lookup).
    bool IsLoaded();
    const std::string& GetFilePath() const { return m_path; }

    // Where a message file of this name would be read from ("" when not found).
    static std::string FindMessageFile(const std::string& in_fileName, const std::string& in_locale);

private:
    DSIXmlMessageReader();
    void LoadLocked();
    bool ParseLocked(const std::vector<std::string>& in_texts);

    simba_wstring m_fileName;
    simba_wstring m_locale;
    std::string m_path;
    bool m_loaded;
    bool m_tried;
    // (component id, key) -> text; component -1 = any.
    std::map<std::pair<simba_int32, simba_wstring>, simba_wstring> m_messages;
    Simba::Support::CriticalSection m_lock;
};

// A cache of looked-up texts (before parameter substitution). Thread-safe.
class DSIMessageCache {
public:
    bool Get(simba_int32 in_componentId, const simba_wstring& in_key, simba_wstring& out_text);
    void Put(simba_int32 in_componentId, const simba_wstring& in_key, const simba_wstring& in_text);
    void Clear();

private:
    std::map<std::pair<simba_int32, simba_wstring>, simba_wstring> m_cache;
    Simba::Support::CriticalSection m_lock;
};

class DSIMessageSource : public IMessageSource {
public:
    DSIMessageSource();
    ~DSIMessageSource() override;

    // Registers a message file for a component (several files per component
    // are searched in registration order). The file is read on first use.
    void RegisterMessages(const simba_wstring& in_fileName, simba_int32 in_componentId);
    void SetVendorName(const simba_wstring& in_vendorName);
    simba_wstring GetVendorName() const override;

    simba_wstring LoadMessage(const simba_wstring& in_key, simba_int32 in_componentId,
                              const std::vector<simba_wstring>& in_params) override;
    // The raw text of a key (no substitution); false when not found.
    virtual bool LookupRawMessage(const simba_wstring& in_key, simba_int32 in_componentId, simba_wstring& out_text);

    // Puts the parameters into a text ("%1".."%9", "%%"). Parameters the text
    // has no place for are appended in parentheses.
    static simba_wstring SubstituteParameters(const simba_wstring& in_text,
                                              const std::vector<simba_wstring>& in_params);
    // The text for a key that was not found: "key (p1, p2)".
    static simba_wstring FallbackMessage(const simba_wstring& in_key, const std::vector<simba_wstring>& in_params);

private:
    mutable Simba::Support::CriticalSection m_lock;
    simba_wstring m_vendorName;
    std::vector<std::pair<simba_int32, std::shared_ptr<DSIXmlMessageReader>>> m_readers;
    std::map<simba_wstring, std::shared_ptr<DSIXmlMessageReader>> m_readersByFile;
    DSIMessageCache m_cache;
};

// The kit's built-in messages (components 1 to 4), shared by every source.
DSIXmlMessageReader& GetKitMessageReader();

}  // namespace DSI
}  // namespace Simba
