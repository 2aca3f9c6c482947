#include "Kit/DSI/DSIMessageSource.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "Kit/Support/SimbaSettingReader.h"
#include "Kit/Support/UnicodeConvert.h"

namespace Simba {
namespace DSI {

using Simba::Support::CriticalSectionLock;

extern const char* const kKitBuiltInMessages;  // KitMessagesData.cpp (generated)

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string LibraryFolder()
{
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) == 0 || !info.dli_fname) return std::string();
    std::string p = info.dli_fname;
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

// A small reader for the message-file format: elements, attributes, text,
// comments, processing instructions, CDATA and the five entities plus
// numeric character references. Anything else fails the parse.
class MiniXml {
    // Markup read whole up to its closing text: comments, CDATA (whose body
    // is text), processing instructions and declarations, in the order tried.
    struct Enclosed {
        const char* open;
        const char* close;
        bool isText;
    };

    static const Enclosed* EnclosedAt(const std::string& in, size_t i)
    {
        static const Enclosed kEnclosed[] = {
            {"<!--", "-->", false}, {"<![CDATA[", "]]>", true}, {"<?", "?>", false}, {"<!", ">", false}};
        for (const Enclosed& c : kEnclosed) {
            if (in.compare(i, std::strlen(c.open), c.open) == 0) return &c;
        }
        return nullptr;
    }

public:
    struct Handler {
        virtual ~Handler() {}
        virtual void Start(const std::string& name, const std::map<std::string, std::string>& attrs) = 0;
        virtual void Text(const std::string& text) = 0;
        virtual void End(const std::string& name) = 0;
    };

    static bool Parse(const std::string& in, Handler& h)
    {
        size_t i = 0;
        size_t n = in.size();
        if (n >= 3 && static_cast<unsigned char>(in[0]) == 0xEF && static_cast<unsigned char>(in[1]) == 0xBB &&
            static_cast<unsigned char>(in[2]) == 0xBF)
            i = 3;
        int depth = 0;
        while (i < n) {
            if (in[i] != '<') {
                size_t lt = in.find('<', i);
                if (lt == std::string::npos) lt = n;
                std::string text;
                if (!Decode(in.substr(i, lt - i), text)) return false;
                if (depth > 0) h.Text(text);
                i = lt;
                continue;
            }
            if (const Enclosed* c = EnclosedAt(in, i)) {
                const size_t body = i + std::strlen(c->open);
                size_t e = in.find(c->close, body);
                if (e == std::string::npos) return false;
                if (c->isText && depth > 0) h.Text(in.substr(body, e - body));
                i = e + std::strlen(c->close);
            } else if (in.compare(i, 2, "</") == 0) {
                size_t e = in.find('>', i + 2);
                if (e == std::string::npos || depth == 0) return false;
                std::string name = Trim(in.substr(i + 2, e - i - 2));
                h.End(name);
                --depth;
                i = e + 1;
            } else {
                size_t j = i + 1;
                std::string name;
                while (j < n && !IsSpace(in[j]) && in[j] != '>' && in[j] != '/') name.push_back(in[j++]);
                if (name.empty()) return false;
                std::map<std::string, std::string> attrs;
                bool selfClose = false;
                while (true) {
                    while (j < n && IsSpace(in[j])) ++j;
                    if (j >= n) return false;
                    if (in[j] == '>') {
                        ++j;
                        break;
                    }
                    if (in[j] == '/') {
                        if (j + 1 >= n || in[j + 1] != '>') return false;
                        selfClose = true;
                        j += 2;
                        break;
                    }
                    std::string an;
                    while (j < n && !IsSpace(in[j]) && in[j] != '=' && in[j] != '>' && in[j] != '/')
                        an.push_back(in[j++]);
                    while (j < n && IsSpace(in[j])) ++j;
                    if (an.empty() || j >= n || in[j] != '=') return false;
                    ++j;
                    while (j < n && IsSpace(in[j])) ++j;
                    if (j >= n || (in[j] != '"' && in[j] != '\'')) return false;
                    char q = in[j++];
                    size_t e = in.find(q, j);
                    if (e == std::string::npos) return false;
                    std::string av;
                    if (!Decode(in.substr(j, e - j), av)) return false;
                    attrs[an] = av;
                    j = e + 1;
                }
                h.Start(name, attrs);
                if (selfClose)
                    h.End(name);
                else
                    ++depth;
                i = j;
            }
        }
        return depth == 0;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static std::string Trim(const std::string& s)
    {
        size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return std::string();
        size_t e = s.find_last_not_of(" \t\r\n");
        return s.substr(b, e - b + 1);
    }

    static bool Decode(const std::string& in, std::string& out)
    {
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] != '&') {
                out.push_back(in[i]);
                continue;
            }
            size_t semi = in.find(';', i);
            if (semi == std::string::npos || semi - i > 10) return false;
            std::string ent = in.substr(i + 1, semi - i - 1);
            if (ent == "lt")
                out.push_back('<');
            else if (ent == "gt")
                out.push_back('>');
            else if (ent == "amp")
                out.push_back('&');
            else if (ent == "quot")
                out.push_back('"');
            else if (ent == "apos")
                out.push_back('\'');
            else if (ent.size() > 1 && ent[0] == '#') {
                char* end = nullptr;
                unsigned long cp = (ent[1] == 'x' || ent[1] == 'X') ? std::strtoul(ent.c_str() + 2, &end, 16)
                                                                    : std::strtoul(ent.c_str() + 1, &end, 10);
                if (!end || *end != '\0' || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
                Simba::Support::AppendUtf8(out, static_cast<char32_t>(cp));
            } else {
                return false;
            }
            i = semi;
        }
        return true;
    }
};

class MessageFileHandler : public MiniXml::Handler {
public:
    explicit MessageFileHandler(std::map<std::pair<simba_int32, simba_wstring>, simba_wstring>& out) : m_out(out) {}

    void Start(const std::string& name, const std::map<std::string, std::string>& attrs) override
    {
        if (name == "Component") {
            auto it = attrs.find("Id");
            m_component = it == attrs.end() ? -1 : std::atoi(it->second.c_str());
        } else if (name == "Message") {
            auto it = attrs.find("Key");
            m_inMessage = it != attrs.end();
            m_key = m_inMessage ? it->second : std::string();
            m_text.clear();
        }
    }
    void Text(const std::string& text) override
    {
        if (m_inMessage) m_text += text;
    }
    void End(const std::string& name) override
    {
        if (name == "Component") {
            m_component = -1;
        } else if (name == "Message" && m_inMessage) {
            auto key = std::make_pair(m_component, simba_wstring(m_key));
            if (!m_out.count(key)) m_out[key] = simba_wstring(Normalize(m_text));
            m_inMessage = false;
        }
    }

private:
    // Collapses the layout whitespace of the file (line breaks and indentation).
    static std::string Normalize(const std::string& s)
    {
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

DSIXmlMessageReader::DSIXmlMessageReader(const simba_wstring& in_fileName, const simba_wstring& in_locale)
    : m_fileName(in_fileName), m_locale(in_locale.IsEmpty() ? simba_wstring("en-US") : in_locale), m_loaded(false),
      m_tried(false)
{}

DSIXmlMessageReader::~DSIXmlMessageReader() {}

DSIXmlMessageReader* DSIXmlMessageReader::FromText(const std::string& in_xmlText)
{
    DSIXmlMessageReader* r = new DSIXmlMessageReader();
    r->m_fileName = simba_wstring("(built-in)");
    CriticalSectionLock lock(r->m_lock);
    r->m_loaded = r->ParseLocked(in_xmlText);
    return r;
}

std::string DSIXmlMessageReader::FindMessageFile(const std::string& in_fileName, const std::string& in_locale)
{
    if (in_fileName.empty()) return std::string();
    std::string name = in_fileName;
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".xml";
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

void DSIXmlMessageReader::LoadLocked()
{
    if (m_tried) return;
    m_tried = true;
    try {
        m_path = FindMessageFile(m_fileName.GetAsUTF8(), m_locale.GetAsUTF8());
        if (m_path.empty()) return;
        std::ifstream in(m_path, std::ios::binary);
        if (!in) return;
        std::ostringstream ss;
        ss << in.rdbuf();
        m_loaded = ParseLocked(ss.str());
    } catch (...) {
        m_loaded = false;
    }
}

bool DSIXmlMessageReader::ParseLocked(const std::string& in_text)
{
    std::map<std::pair<simba_int32, simba_wstring>, simba_wstring> parsed;
    MessageFileHandler handler(parsed);
    if (!MiniXml::Parse(in_text, handler)) return false;
    m_messages.swap(parsed);
    return true;
}

bool DSIXmlMessageReader::IsLoaded()
{
    CriticalSectionLock lock(m_lock);
    LoadLocked();
    return m_loaded;
}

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
    static DSIXmlMessageReader* s_reader = DSIXmlMessageReader::FromText(kKitBuiltInMessages);
    return *s_reader;
}

DSIMessageSource::DSIMessageSource() {}

DSIMessageSource::~DSIMessageSource() {}

void DSIMessageSource::RegisterMessages(const simba_wstring& in_fileName, simba_int32 in_componentId)
{
    CriticalSectionLock lock(m_lock);
    std::shared_ptr<DSIXmlMessageReader>& reader = m_readersByFile[in_fileName];
    if (!reader) reader = std::make_shared<DSIXmlMessageReader>(in_fileName, simba_wstring("en-US"));
    for (const auto& r : m_readers) {
        if (r.first == in_componentId && r.second == reader) return;
    }
    m_readers.push_back(std::make_pair(in_componentId, reader));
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
    return m_vendorName.IsNull() ? simba_wstring("") : m_vendorName;
}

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

simba_wstring DSIMessageSource::FallbackMessage(const simba_wstring& in_key,
                                                const std::vector<simba_wstring>& in_params)
{
    return SubstituteParameters(in_key.IsNull() ? simba_wstring("") : in_key, in_params);
}

}  // namespace DSI
}  // namespace Simba
