// DSIMessageSource: finds and reads the XML message files (keeping what reads
// of a bad one, its fault logged once), and fills in a key's parameters.
#include "Kit/DSI/DSIMessageSource.h"

#include <dlfcn.h>
#include <expat.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Kit/Support/FileLogger.h"
#include "Kit/Support/SimbaSettingReader.h"

namespace Simba {
namespace DSI {

using Simba::Support::CriticalSectionLock;

// The kit's message files, each a text, then null (KitMessagesData.cpp, generated).
extern const char* const kKitBuiltInMessages[];

namespace {

// Gives false for an empty path without calling stat, and for folders and missing entries, so
// FindMessageFile passes over a folder that has the file's name.
bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a '/' only when dir lacks one: Join("/opt/k", "M.xml") and Join("/opt/k/", "M.xml") both
// give "/opt/k/M.xml"; an empty dir gives the name unchanged.
std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// dladdr on this function's own address gives the path of the loaded object that holds it; the
// folder is everything before the last '/'. The result is empty when dladdr fails or the path has
// no slash.
std::string LibraryFolder()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return std::string();
    std::string p = info.dli_fname;
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// Collects the texts of a message file from the XML reader's events.
class MessageFileHandler {
public:
    // Keeps a reference to the caller's map, so the handler must not outlive it.
    explicit MessageFileHandler(std::map<std::pair<simba_int32, simba_wstring>, simba_wstring>& out) : m_out(out) {}

    // Where a text stopped being well-formed: the first fault's place and reason.
    struct Fault {
        unsigned long line = 0;
        unsigned long column = 0;
        std::string reason;
    };

    // Reads one file's text into the handler; false when it is not
    // well-formed XML, with the first fault. The messages before the fault
    // are kept, and so are those after it that read again inside the
    // component the fault lies in.
    bool Parse(const std::string& in_text, Fault& out_fault)
    {
        // A copy, because after a fault the loop rebuilds the text from the rest of the file.
        std::string text = in_text;
        bool wellFormed = true;
        for (;;) {
            size_t stop = 0;
            // Only the first pass reports its fault; later passes get null, so out_fault keeps the
            // first fault's place and reason.
            if (ParseOnce(text, stop, wellFormed ? &out_fault : nullptr)) return wellFormed;
            wellFormed = false;
            // Go on at the next message, inside the component of the fault.
            m_inMessage = false;
            // The search starts after the stop byte, so the resumed text cannot begin at the
            // message already consumed. m_component still holds the component open at the fault. A
            // fault outside any component ends the reading, and so does a fault with no later
            // message.
            const size_t next = text.find("<Message ", stop + 1);
            if (m_component < 0 || next == std::string::npos) return false;
            // The rest of the file is wrapped in an opening Messages and Component, which its own
            // closing tags later match. For example, a fault in component 101 with the next
            // message at byte 500 gives "<Messages><Component Id=\"101\">" followed by the text
            // from byte 500 on.
            text = "<Messages><Component Id=\"" + std::to_string(m_component) + "\">" + text.substr(next);
        }
    }

private:
    // One pass of the XML reader over in_text; false at its first fault, with
    // the byte it stopped at (and the fault's place and reason when asked).
    bool ParseOnce(const std::string& in_text, size_t& out_stop, Fault* out_fault)
    {
        // The unique_ptr frees the parser through XML_ParserFree on every return.
        std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
        if (!parser) return false;
        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), &MessageFileHandler::OnStart, &MessageFileHandler::OnEnd);
        XML_SetCharacterDataHandler(parser.get(), &MessageFileHandler::OnText);
        const char* data = in_text.data();
        size_t left = in_text.size();
        do {
            // XML_Parse takes an int length, so the text is fed in pieces of at most 1 MiB
            // (1048576 bytes). The piece that holds all that is left is marked final. A 2.5 MiB
            // text goes as 1 MiB, 1 MiB and a final 0.5 MiB; an empty text goes once as a final
            // piece of length zero.
            const int piece = static_cast<int>(std::min<size_t>(left, 1 << 20));
            if (XML_Parse(parser.get(), data, piece, piece == static_cast<int>(left)) != XML_STATUS_OK) {
                const XML_Index at = XML_GetCurrentByteIndex(parser.get());
                // A negative index counts as the end of the text, so Parse finds no next message
                // and stops.
                out_stop = at < 0 ? in_text.size() : static_cast<size_t>(at);
                if (out_fault) {
                    out_fault->line = XML_GetCurrentLineNumber(parser.get());
                    // Expat counts columns from zero; adding one matches the one-based line
                    // number.
                    out_fault->column = XML_GetCurrentColumnNumber(parser.get()) + 1;
                    const XML_LChar* reason = XML_ErrorString(XML_GetErrorCode(parser.get()));
                    out_fault->reason = reason ? reason : "not well-formed";
                }
                return false;
            }
            data += piece;
            left -= static_cast<size_t>(piece);
        } while (left > 0);
        return true;
    }

    // Expat calls these static functions with the user data that ParseOnce set to this handler,
    // and they pass each event on to the member.
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attrs)
    {
        static_cast<MessageFileHandler*>(self)->Start(name, attrs);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char* name) { static_cast<MessageFileHandler*>(self)->End(name); }
    static void XMLCALL OnText(void* self, const XML_Char* text, int len)
    {
        MessageFileHandler& h = *static_cast<MessageFileHandler*>(self);
        // Expat may split character data across several calls, so each piece is appended. Text
        // outside a keyed Message is dropped.
        if (h.m_inMessage) h.m_text.append(text, static_cast<size_t>(len));
    }

    // The value of an attribute of an element, null when it has none.
    static const char* Attribute(const XML_Char** attrs, const char* name)
    {
        // Expat passes attributes as a null-terminated array of name/value pairs, so the loop
        // steps by two.
        for (; attrs[0]; attrs += 2)
            if (std::strcmp(attrs[0], name) == 0) return attrs[1];
        return nullptr;
    }

    void Start(const char* name, const XML_Char** attrs)
    {
        if (std::strcmp(name, "Component") == 0) {
            const char* id = Attribute(attrs, "Id");
            // A Component without an Id gives -1, the id that matches any component; atoi turns a
            // non-numeric Id into 0.
            m_component = id ? std::atoi(id) : -1;
        } else if (std::strcmp(name, "Message") == 0) {
            const char* key = Attribute(attrs, "Key");
            // A Message without a Key is skipped: End stores nothing for it.
            m_inMessage = key != nullptr;
            m_key = key ? key : "";
            m_text.clear();
        }
    }
    void End(const char* name)
    {
        if (std::strcmp(name, "Component") == 0) {
            // After a Component closes, messages directly under Messages are stored under -1, the
            // id that serves every component.
            m_component = -1;
        } else if (std::strcmp(name, "Message") == 0 && m_inMessage) {
            auto key = std::make_pair(m_component, simba_wstring(m_key));
            // The first text for a key wins. A later duplicate, in the same text or in a later
            // FromText text (one handler reads them all), is ignored.
            if (!m_out.count(key)) m_out[key] = simba_wstring(Normalize(m_text));
            m_inMessage = false;
        }
    }

    // Collapses the layout whitespace of the file (line breaks and indentation).
    static std::string Normalize(const std::string& s)
    {
        // Each run of whitespace becomes one space, and leading and trailing runs vanish: "\n
        // Could not send.\n    %1\n" gives "Could not send. %1".
        std::string out;
        bool space = false;
        for (char c : s) {
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                space = true;
                continue;
            }
            if (space && !out.empty()) out.push_back(' ');
            space = false;
            out.push_back(c);
        }
        return out;
    }

    std::map<std::pair<simba_int32, simba_wstring>, simba_wstring>& m_out;
    simba_int32 m_component = -1;
    bool m_inMessage = false;
    std::string m_key;
    std::string m_text;
};

}  // namespace

// ---- DSIXmlMessageReader ----

DSIXmlMessageReader::DSIXmlMessageReader() : m_loaded(false), m_tried(true) {}

// An empty locale means "en-US". m_tried starts false, so the file is looked for on the first
// lookup, not here.
DSIXmlMessageReader::DSIXmlMessageReader(const simba_wstring& in_fileName, const simba_wstring& in_locale)
    : m_fileName(in_fileName), m_locale(in_locale.IsEmpty() ? simba_wstring("en-US") : in_locale), m_loaded(false),
      m_tried(false)
{}

DSIXmlMessageReader::~DSIXmlMessageReader() {}

// The caller owns the returned reader. The lock is taken because ParseLocked expects it to be
// held. With m_path empty, a parse warning names "(built-in)".
DSIXmlMessageReader* DSIXmlMessageReader::FromText(const std::vector<std::string>& in_xmlTexts)
{
    DSIXmlMessageReader* r = new DSIXmlMessageReader();
    r->m_fileName = simba_wstring("(built-in)");
    CriticalSectionLock lock(r->m_lock);
    r->m_loaded = r->ParseLocked(in_xmlTexts);
    return r;
}

// A name gets ".xml" only when no dot follows its last slash: "conf.d/Msgs" becomes
// "conf.d/Msgs.xml". An absolute name is checked as it is; a relative one is tried under each
// folder in order, and the first regular file wins.
std::string DSIXmlMessageReader::FindMessageFile(const std::string& in_fileName, const std::string& in_locale)
{
    if (in_fileName.empty()) return std::string();
    std::string name = in_fileName;
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".xml";
    // name[0] exists because an empty name returned above.
    if (name[0] == '/') return IsRegularFile(name) ? name : std::string();
    std::vector<std::string> dirs;
    std::string configured = Simba::Support::SimbaSettingReader::GetErrorMessagesPath();
    if (!configured.empty()) {
        dirs.push_back(Join(configured, in_locale));
        dirs.push_back(configured);
    }
    std::string lib = LibraryFolder();
    if (!lib.empty()) {
        dirs.push_back(lib);
        dirs.push_back(Join(Join(lib, "ErrorMessages"), in_locale));
        dirs.push_back(Join(lib, "ErrorMessages"));
    }
    dirs.push_back(".");
    for (const auto& d : dirs) {
        std::string p = Join(d, name);
        if (IsRegularFile(p)) return p;
    }
    return std::string();
}

// m_tried is set before any work, so a missing or unreadable file is tried once; later lookups
// fail at once. Any exception leaves the reader unloaded.
void DSIXmlMessageReader::LoadLocked()
{
    if (m_tried) return;
    m_tried = true;
    try {
        m_path = FindMessageFile(m_fileName.GetAsUTF8(), m_locale.GetAsUTF8());
        if (m_path.empty()) return;
        // Binary mode hands expat the file's bytes unchanged.
        std::ifstream in(m_path, std::ios::binary);
        if (!in) return;
        std::ostringstream ss;
        ss << in.rdbuf();
        m_loaded = ParseLocked({ss.str()});
    } catch (...) {
        m_loaded = false;
    }
}

// At a malformed text it logs one warning and carries on with what was read. It returns false,
// leaving m_messages as it was, when no message has been read from the texts so far.
bool DSIXmlMessageReader::ParseLocked(const std::vector<std::string>& in_texts)
{
    std::map<std::pair<simba_int32, simba_wstring>, simba_wstring> parsed;
    MessageFileHandler handler(parsed);
    for (const std::string& text : in_texts) {
        MessageFileHandler::Fault fault;
        if (handler.Parse(text, fault)) continue;
        // Once per file: the lookups of what could not be read show their keys.
        Simba::Support::FileLogger log("ZelvarODBC_kit_messages.log");
        log.LogWarning("Simba::DSI", "DSIXmlMessageReader", "ParseLocked",
                       "The message file %s is not well-formed at line %lu, column %lu: %s; the messages that "
                       "cannot be read show as their keys (%zu messages read)",
                       m_path.empty() ? m_fileName.GetAsUTF8().c_str() : m_path.c_str(), fault.line, fault.column,
                       fault.reason.c_str(), parsed.size());
        if (parsed.empty()) return false;
    }
    // The whole map is replaced at once, only after every text has been read.
    m_messages.swap(parsed);
    return true;
}

// Asking triggers the load, just as the first lookup does.
bool DSIXmlMessageReader::IsLoaded()
{
    CriticalSectionLock lock(m_lock);
    LoadLocked();
    return m_loaded;
}

// The component's own entry is tried first, then the entry under -1. Component 101 and key K look
// up (101, K), then (-1, K).
bool DSIXmlMessageReader::ReadMessage(simba_int32 in_componentId, const simba_wstring& in_key, simba_wstring& out_text)
{
    CriticalSectionLock lock(m_lock);
    LoadLocked();
    if (!m_loaded) return false;
    auto it = m_messages.find(std::make_pair(in_componentId, in_key));
    if (it == m_messages.end()) it = m_messages.find(std::make_pair(-1, in_key));
    if (it == m_messages.end()) return false;
    out_text = it->second;
    return true;
}

// ---- DSIMessageCache ----

bool DSIMessageCache::Get(simba_int32 in_componentId, const simba_wstring& in_key, simba_wstring& out_text)
{
    // Only hits are stored (see LookupRawMessage), so a miss here always goes to the readers.
    CriticalSectionLock lock(m_lock);
    auto it = m_cache.find(std::make_pair(in_componentId, in_key));
    if (it == m_cache.end()) return false;
    out_text = it->second;
    return true;
}

void DSIMessageCache::Put(simba_int32 in_componentId, const simba_wstring& in_key, const simba_wstring& in_text)
{
    CriticalSectionLock lock(m_lock);
    m_cache[std::make_pair(in_componentId, in_key)] = in_text;
}

void DSIMessageCache::Clear()
{
    CriticalSectionLock lock(m_lock);
    m_cache.clear();
}

// ---- DSIMessageSource ----

DSIXmlMessageReader& GetKitMessageReader()
{
    // The static is set up once, on first call, and never deleted. It walks kKitBuiltInMessages up
    // to its null entry.
    static DSIXmlMessageReader* s_reader = [] {
        std::vector<std::string> texts;
        for (const char* const* t = kKitBuiltInMessages; *t; ++t) texts.push_back(*t);
        return DSIXmlMessageReader::FromText(texts);
    }();
    return *s_reader;
}

DSIMessageSource::DSIMessageSource() {}

DSIMessageSource::~DSIMessageSource() {}

// Readers are shared by file name, so a file registered for several components is read once.
// Registering the same file again for the same component does nothing. Every file is read for
// "en-US".
void DSIMessageSource::RegisterMessages(const simba_wstring& in_fileName, simba_int32 in_componentId)
{
    CriticalSectionLock lock(m_lock);
    std::shared_ptr<DSIXmlMessageReader>& reader = m_readersByFile[in_fileName];
    if (!reader) reader = std::make_shared<DSIXmlMessageReader>(in_fileName, simba_wstring("en-US"));
    for (const auto& r : m_readers) {
        if (r.first == in_componentId && r.second == reader) return;
    }
    m_readers.push_back(std::make_pair(in_componentId, reader));
    // The cache is cleared because the new reader may now answer a key that was cached from the
    // kit's messages for this component.
    m_cache.Clear();
}

void DSIMessageSource::SetVendorName(const simba_wstring& in_vendorName)
{
    CriticalSectionLock lock(m_lock);
    m_vendorName = in_vendorName;
}

simba_wstring DSIMessageSource::GetVendorName() const
{
    CriticalSectionLock lock(m_lock);
    // A null vendor name is returned as an empty string.
    return m_vendorName.IsNull() ? simba_wstring("") : m_vendorName;
}

// The order is the cache, then this component's readers in registration order, then the kit's
// built-in messages; each hit is cached. The reader pointers are copied under m_lock and read
// after it is released, so loading a file does not hold the source's lock, and the shared_ptrs
// keep the readers alive.
bool DSIMessageSource::LookupRawMessage(const simba_wstring& in_key, simba_int32 in_componentId,
                                        simba_wstring& out_text)
{
    if (m_cache.Get(in_componentId, in_key, out_text)) return true;
    std::vector<std::shared_ptr<DSIXmlMessageReader>> readers;
    {
        CriticalSectionLock lock(m_lock);
        for (const auto& r : m_readers) {
            if (r.first == in_componentId) readers.push_back(r.second);
        }
    }
    for (const auto& r : readers) {
        if (r->ReadMessage(in_componentId, in_key, out_text)) {
            m_cache.Put(in_componentId, in_key, out_text);
            return true;
        }
    }
    if (GetKitMessageReader().ReadMessage(in_componentId, in_key, out_text)) {
        m_cache.Put(in_componentId, in_key, out_text);
        return true;
    }
    return false;
}

// Any exception gives the bare key, without its parameters.
simba_wstring DSIMessageSource::LoadMessage(const simba_wstring& in_key, simba_int32 in_componentId,
                                            const std::vector<simba_wstring>& in_params)
{
    try {
        simba_wstring text;
        if (LookupRawMessage(in_key, in_componentId, text)) return SubstituteParameters(text, in_params);
        return FallbackMessage(in_key, in_params);
    } catch (...) {
        return in_key.IsNull() ? simba_wstring("") : in_key;
    }
}

// "Failed. %1" with {"t", "x"} gives "Failed. t (x)". "%%" gives "%". Only one digit is read, so
// "%12" is parameter 1 followed by "2". "%5" with two parameters is dropped. "%0", "%a" and a
// final "%" are copied unchanged.
simba_wstring DSIMessageSource::SubstituteParameters(const simba_wstring& in_text,
                                                     const std::vector<simba_wstring>& in_params)
{
    const std::u16string& t = in_text.GetU16String();
    std::u16string out;
    std::vector<bool> used(in_params.size(), false);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'%' && i + 1 < t.size()) {
            char16_t c = t[i + 1];
            if (c == u'%') {
                out.push_back(u'%');
                ++i;
                continue;
            }
            if (c >= u'1' && c <= u'9') {
                size_t idx = static_cast<size_t>(c - u'1');
                if (idx < in_params.size()) {
                    out += in_params[idx].GetU16String();
                    used[idx] = true;
                }
                ++i;
                continue;
            }
        }
        out.push_back(t[i]);
    }
    // A parameter left out at the start leaves no blank in front.
    size_t lead = out.find_first_not_of(u' ');
    // The trim also removes spaces the text itself starts with: "%1 failed" with no parameters
    // gives "failed".
    out.erase(0, lead == std::u16string::npos ? out.size() : lead);
    std::u16string extra;
    for (size_t i = 0; i < in_params.size(); ++i) {
        if (used[i]) continue;
        if (!extra.empty()) extra += u", ";
        extra += in_params[i].GetU16String();
    }
    if (!extra.empty()) {
        if (!out.empty()) out += u" ";
        out += u"(" + extra + u")";
    }
    return simba_wstring(out);
}

// FallbackMessage("K", {"p1", "p2"}) gives "K (p1, p2)", since a key has no "%n" places; a null
// key gives "(p1, p2)".
simba_wstring DSIMessageSource::FallbackMessage(const simba_wstring& in_key,
                                                const std::vector<simba_wstring>& in_params)
{
    return SubstituteParameters(in_key.IsNull() ? simba_wstring("") : in_key, in_params);
}

}  // namespace DSI
}  // namespace Simba
