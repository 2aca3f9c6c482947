// The setup's message source: the texts of component 1000 from
// "ConfigErrorMessages.xml", for the locale en-US, with a cache.
#pragma once

#include "Kit/DSI/DSIMessageSource.h"

#include <memory>
#include <vector>

namespace Simba {
namespace RurevEduve {

class ConfigErrorMessageSource : public Simba::DSI::DSIMessageSource {
public:
    ConfigErrorMessageSource();
    ~ConfigErrorMessageSource() override;

    // The message of a key with the parameters put in; false when no file holds it.
    bool LookupMessage(const Simba::Support::simba_wstring& key, Simba::Support::simba_int32 component,
                       const std::vector<Simba::Support::simba_wstring>& params,
                       Simba::Support::simba_wstring& out_text);

    // As LookupMessage; a key without a message gives "key (parameters)".
    Simba::Support::simba_wstring LoadMessage(const Simba::Support::simba_wstring& key,
                                              Simba::Support::simba_int32 component,
                                              const std::vector<Simba::Support::simba_wstring>& params) override;

private:
    std::unique_ptr<Simba::DSI::DSIXmlMessageReader> m_reader;
    std::unique_ptr<Simba::DSI::DSIMessageCache> m_cache;
};

}  // namespace RurevEduve
}  // namespace Simba
