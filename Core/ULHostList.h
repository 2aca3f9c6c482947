#pragma once
// Host-list and version texts of a connection.
#include <string>

namespace Simba {
namespace RurevEduve {

// Applies the four fixed rewrites ({} removed, ?, -> ;, .colon__. -> :,
// .semicolon__. -> ;) that turn a settings host text into the pool's list.
std::string RewriteHostList(const std::string& hosts);

// The "SERVER"/"Host" text with ":" and the port appended when it names none.
std::string AppendPortIfMissing(const std::string& hosts, bool hasPort, const std::string& port);

// Drops a leading "ZelvarServer " from a server version text.
std::string StripServerPrefix(const std::string& version);

// Replaces every ";" by "," (what the login dialog hands back to Connect).
std::string SemicolonsToCommas(const std::string& hosts);

// "3.9.2.0" from the four numbers; the driver's own version (Core/ULVersion.h)
// as "3.9.2.0" and as "ODBC version: 3.9.2.0".
std::string FormatDottedVersion(int a, int b, int c, int d);
std::string DriverVersion();
std::string MakeClientVersion();

}  // namespace RurevEduve
}  // namespace Simba
