#pragma once
// Text helpers of the query executor.
#include <string>

namespace Simba {
namespace RurevEduve {

// True when the first two words (separated by runs of comma, tab, line feed
// or blank) are DROP and VIEW, case-insensitively.
bool IsDropView(const std::string& sql);

// The text with every "%" doubled, for use as a log format.
std::string EscapePercent(const std::string& text);

// The text up to its first NUL character.
std::string UpToNul(const std::string& text);

}  // namespace RurevEduve
}  // namespace Simba
