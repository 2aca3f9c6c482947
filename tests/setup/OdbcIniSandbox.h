// Private ODBC installer files for one test process: odbcinst.ini with the driver's
// section and an odbc.ini for the data sources, under the build directory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace SetupTest {

class OdbcIniSandbox {
public:
    // Call before the process's first installer call: the installer keeps the paths.
    static OdbcIniSandbox& Instance()
    {
        static OdbcIniSandbox sandbox;
        return sandbox;
    }

    const std::string& Dir() const { return m_dir; }
    std::string OdbcIni() const { return m_dir + "/odbc.ini"; }
    std::string OdbcInstIni() const { return m_dir + "/odbcinst.ini"; }

    // Starts both files afresh.
    void Reset(const std::string& odbcinst, const std::string& odbc = "")
    {
        Write(OdbcInstIni(), odbcinst);
        Write(OdbcIni(), odbc);
    }

    std::string ReadOdbcIni() const { return Read(OdbcIni()); }

    static void Write(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::trunc);
        out << text;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    OdbcIniSandbox()
    {
        m_dir = std::string(SETUP_TEST_BINARY_DIR) + "/ini-" + std::to_string(getpid());
        std::string cmd = "mkdir -p '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        setenv("ODBCSYSINI", m_dir.c_str(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        setenv("ODBCINI", OdbcIni().c_str(), 1);
        Reset("");
    }
    ~OdbcIniSandbox()
    {
        std::string cmd = "rm -rf '" + m_dir + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }

    std::string m_dir;
};

}  // namespace SetupTest
