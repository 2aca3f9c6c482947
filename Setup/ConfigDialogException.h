// The exception the setup's settings store throws: a kit ErrorException of the
// setup's message component (1000), HY000 unless another state is given.
#pragma once

#include "Kit/Support/ErrorException.h"

#include <vector>

namespace Simba {
namespace RurevEduve {

class ConfigDialogException : public Simba::Support::ErrorException {
public:
    explicit ConfigDialogException(const Simba::Support::simba_wstring& key)
        : ErrorException(Simba::Support::DIAG_GENERAL_ERROR, Simba::Support::SETUP_ERROR, key,
                         std::vector<Simba::Support::simba_wstring>())
    {}
    ConfigDialogException(const Simba::Support::simba_wstring& key,
                          const std::vector<Simba::Support::simba_wstring>& params)
        : ErrorException(Simba::Support::DIAG_GENERAL_ERROR, Simba::Support::SETUP_ERROR, key, params)
    {}
    ConfigDialogException(const Simba::Support::simba_wstring& key, Simba::Support::DiagState state)
        : ErrorException(state, Simba::Support::SETUP_ERROR, key, std::vector<Simba::Support::simba_wstring>())
    {}
    ConfigDialogException(const Simba::Support::simba_wstring& key, Simba::Support::DiagState state,
                          const std::vector<Simba::Support::simba_wstring>& params)
        : ErrorException(state, Simba::Support::SETUP_ERROR, key, params)
    {}
};

}  // namespace RurevEduve
}  // namespace Simba
