// The setup's message source over "ConfigErrorMessages.xml" (component
// 1000, en-US), its texts cached.
#include "Setup/ConfigErrorMessageSource.h"

using Simba::Support::simba_int32;
using Simba::Support::simba_wstring;

namespace Simba {
namespace RurevEduve {

// The XML reader and the cache are owned through unique_ptr and freed with the source; the cache
// starts empty.
ConfigErrorMessageSource::ConfigErrorMessageSource()
    : m_reader(new Simba::DSI::DSIXmlMessageReader(simba_wstring(u"ConfigErrorMessages.xml"), simba_wstring(u"en-US"))),
      m_cache(new Simba::DSI::DSIMessageCache())
{}

ConfigErrorMessageSource::~ConfigErrorMessageSource() = default;

// The cache is tried before the file, and a text read from the file is stored under its component
// and key. Parameters are put in on every call and are not cached, so one cached text serves
// different parameters.
bool ConfigErrorMessageSource::LookupMessage(const simba_wstring& key, simba_int32 component,
                                             const std::vector<simba_wstring>& params, simba_wstring& out_text)
{
    simba_wstring text;
    if (!m_cache->Get(component, key, text)) {
        if (!m_reader->ReadMessage(component, key, text)) return false;
        m_cache->Put(component, key, text);
    }
    out_text = params.empty() ? text : SubstituteParameters(text, params);
    return true;
}

// When no file holds the key, FallbackMessage builds the text from the key and its parameters
// instead.
simba_wstring ConfigErrorMessageSource::LoadMessage(const simba_wstring& key, simba_int32 component,
                                                    const std::vector<simba_wstring>& params)
{
    simba_wstring text;
    if (LookupMessage(key, component, params, text)) return text;
    return FallbackMessage(key, params);
}

}  // namespace RurevEduve
}  // namespace Simba
