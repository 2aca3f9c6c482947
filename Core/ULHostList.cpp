// Host-list rewriting, the port appended to a lone host, the server-name prefix
// stripped from a version, and the driver's version text.
#include "Core/ULHostList.h"

#include "Core/ULVersion.h"

#include <boost/regex.hpp>
#include <sstream>

namespace Simba {
namespace RurevEduve {

// The order matters. For example, "{a?b,c.colon__.9}" loses its braces to give "a?b,c.colon__.9",
// its separators to give "a;b;c.colon__.9", then its colon marker to give "a;b;c:9". The regexes
// are compiled once, and format_literal keeps '$' and '\' in the replacement text from being read
// as format codes.
std::string RewriteHostList(const std::string& hosts)
{
    static const boost::regex braces("[\\{\\}]");
    static const boost::regex separators("[?,]");
    static const boost::regex colon("[.]colon__[.]");
    static const boost::regex semicolon("[.]semicolon__[.]");
    const auto flags = boost::regex_constants::format_literal;
    std::string s = boost::regex_replace(hosts, braces, "", flags);
    s = boost::regex_replace(s, separators, ";", flags);
    s = boost::regex_replace(s, colon, ":", flags);
    s = boost::regex_replace(s, semicolon, ";", flags);
    return s;
}

std::string AppendPortIfMissing(const std::string& hosts, bool hasPort, const std::string& port)
{
    // "h1" with port "5000" becomes "h1:5000". A colon anywhere in the text, even on only one host
    // of a list, or hasPort false, leaves it unchanged.
    if (hasPort && hosts.find(':') == std::string::npos) return hosts + ":" + port;
    return hosts;
}

std::string StripServerPrefix(const std::string& version)
{
    static const std::string prefix = "ZelvarServer ";
    // compare at position 0 is nonzero when the text is shorter than the prefix or differs from
    // it, and the text is then returned whole.
    if (version.compare(0, prefix.size(), prefix) == 0) return version.substr(prefix.size());
    return version;
}

std::string SemicolonsToCommas(const std::string& hosts)
{
    std::string s = hosts;
    for (char& c : s)
        if (c == ';') c = ',';
    return s;
}

std::string FormatDottedVersion(int a, int b, int c, int d)
{
    std::ostringstream os;
    os << a << "." << b << "." << c << "." << d;
    return os.str();
}

std::string DriverVersion()
{
    return FormatDottedVersion(UL_VERSION_MAJOR, UL_VERSION_MINOR, UL_VERSION_PATCH, UL_VERSION_TWEAK);
}

std::string MakeClientVersion() { return "ODBC version: " + DriverVersion(); }

}  // namespace RurevEduve
}  // namespace Simba
