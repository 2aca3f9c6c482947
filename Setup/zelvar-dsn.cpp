// zelvar-dsn: adds, configures or removes a data source of the Zelvar ODBC driver
// through the ODBC installer (SQLConfigDataSource), which runs the driver's setup
// with its configuration dialog on the terminal.
#include <odbcinst.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

// Printed to stdout for -h or --help (exit 0), and to stderr with exit code 2 for any command-line
// error.
const char kUsage[] = "usage: zelvar-dsn add|configure|remove [--system] NAME [KEY=VALUE...]\n"
                      "  Adds, configures or removes the data source NAME of the Zelvar ODBC driver\n"
                      "  registered with unixODBC (a user data source, or a system one with --system).\n"
                      "  KEY=VALUE pairs (Host, Port, Instance, UID, ...) fill the dialog's fields and\n"
                      "  replace the driver's defaults or the stored values; KEY= clears the key.\n"
                      "  PWD is typed in the form, never given here.\n";

// The section name looked for first in odbcinst.ini.
const char kDriverName[] = "ZelvarODBC";
// Matched against a driver's Setup value, either alone or as the last component of a path.
const char kLibraryName[] = "libzelvarodbc.so";

// An empty string stands for both a missing key and an empty value, because the default passed to
// the installer is "".
std::string Profile(const std::string& section, const char* key)
{
    std::vector<char> buffer(4096, '\0');
    int n = SQLGetPrivateProfileString(section.c_str(), key, "", buffer.data(), static_cast<int>(buffer.size()),
                                       "odbcinst.ini");
    return n > 0 ? std::string(buffer.data()) : std::string();
}

// False whenever end is longer than text.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The driver's name in odbcinst.ini: "ZelvarODBC", else the first driver whose
// setup library is this driver's.
std::string InstalledDriver()
{
    // A "ZelvarODBC" section with a non-empty Setup key wins without listing the drivers.
    if (!Profile(kDriverName, "Setup").empty()) return kDriverName;
    std::vector<char> list(16384, '\0');
    WORD length = 0;
    // The list holds NUL-ended names followed by one more NUL; a failed call means no driver is
    // found.
    if (!SQLGetInstalledDrivers(list.data(), static_cast<WORD>(list.size()), &length)) return "";
    for (const char* p = list.data(); *p != '\0'; p += std::strlen(p) + 1) {
        std::string setup = Profile(p, "Setup");
        // "/usr/lib/libzelvarodbc.so" and "libzelvarodbc.so" match, but
        // "/usr/lib/xlibzelvarodbc.so" does not, because of the slash that is required.
        if (EndsWith(setup, std::string("/") + kLibraryName) || setup == kLibraryName) return p;
    }
    return "";
}

void PrintInstallerErrors()
{
    bool printed = false;
    // The installer keeps up to eight errors, numbered from 1; the loop stops at the first number
    // that returns no record.
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char text[1024] = {};
        WORD length = 0;
        if (SQLInstallerError(i, &code, text, sizeof text, &length) != SQL_SUCCESS) break;
        std::fprintf(stderr, "zelvar-dsn: %s (installer error %lu)\n", text[0] != '\0' ? text : "the request failed",
                     static_cast<unsigned long>(code));
        printed = true;
    }
    if (!printed) std::fprintf(stderr, "zelvar-dsn: the request failed\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the first argument.
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // At least an action and a name are needed.
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string action = args[0];
    size_t next = 1;
    bool system = false;
    // --system is accepted only directly after the action.
    if (args[next] == "--system") {
        system = true;
        ++next;
    }
    // "add --system" with no name, an empty name, or a name that looks like an option all end with
    // the usage text.
    if (next >= args.size() || args[next].empty() || args[next][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string name = args[next++];

    WORD request;
    const char* done;
    if (action == "add") {
        request = system ? ODBC_ADD_SYS_DSN : ODBC_ADD_DSN;
        done = "added";
    } else if (action == "configure") {
        request = system ? ODBC_CONFIG_SYS_DSN : ODBC_CONFIG_DSN;
        done = "configured";
    } else if (action == "remove") {
        request = system ? ODBC_REMOVE_SYS_DSN : ODBC_REMOVE_DSN;
        done = "removed";
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The installer's attribute list: each pair ended by a NUL, the list by another.
    std::string attributes = "DSN=" + name + '\0';
    for (; next < args.size(); ++next) {
        const std::string& pair = args[next];
        size_t eq = pair.find('=');
        // "=x" and "Host" are rejected, but "Host=" is accepted and clears the key.
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "zelvar-dsn: not KEY=VALUE: %s\n", pair.c_str());
            return 2;
        }
        // Anyone may read a command line (ps): the password is typed in the form.
        std::string key = pair.substr(0, eq);
        // The key is trimmed only for the PWD check, so " pwd =x" is refused as well; the pair
        // itself is passed on untrimmed.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        if (strcasecmp(key.c_str(), "PWD") == 0) {
            std::fputs("zelvar-dsn: PWD is not taken on the command line, where other users can see it; "
                       "type it in the form (or give it when connecting)\n",
                       stderr);
            return 2;
        }
        attributes += pair + '\0';
    }
    // This second NUL ends the list, so the last pair ends in two NULs.
    attributes += '\0';

    // The driver is looked up only after all arguments are checked, so argument errors exit with 2
    // before any registry lookup.
    const std::string driver = InstalledDriver();
    if (driver.empty()) {
        std::fprintf(stderr, "zelvar-dsn: the Zelvar ODBC driver is not registered with unixODBC "
                             "(see register-driver.sh)\n");
        return 1;
    }
    // The request goes to the driver's registered setup library, which does the actual add, change
    // or removal.
    if (!SQLConfigDataSource(nullptr, request, driver.c_str(), attributes.c_str())) {
        PrintInstallerErrors();
        return 1;
    }
    std::printf("Data source %s %s.\n", name.c_str(), done);
    return 0;
}
