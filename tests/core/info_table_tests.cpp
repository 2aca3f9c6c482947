// Every information type of the ODBC layer's SQLGetInfo table, asked of the
// driver connected to a test server: each answers what InfoTable.txt
// records, one line per type ("TYPE NAME = VALUE"). A value the driver or
// the kit's table changes fails by its type until the table is rewritten
// (ZV_PRINT_INFO_TABLE=1 rewrites it from the driver under test).
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Kit/ODBC/Info.h"
#include "tests/core/ShopDriver.h"

namespace {

using Simba::ODBC::InfoValue;
using ZvTest::Diag;

// Types whose answer is not the driver's to fix: the server's address (its
// port is the test server's) and the handles.
const std::set<SQLUSMALLINT> kNotRecorded = {SQL_SERVER_NAME};

// "'text'", "u16 0x002a", "u32 0x0000002a".
std::string Answer(SQLHDBC dbc, SQLUSMALLINT type, InfoValue::Kind kind)
{
    char text[1024] = {0};
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLGetInfo(dbc, type, text, sizeof text, &len);
    if (rc != SQL_SUCCESS) return "error " + Diag(SQL_HANDLE_DBC, dbc);
    char buf[32];
    switch (kind) {
    case InfoValue::Str: return "'" + std::string(text, static_cast<size_t>(len)) + "'";
    case InfoValue::U16:
        std::snprintf(buf, sizeof buf, "u16 0x%04x", *reinterpret_cast<SQLUSMALLINT*>(text));
        return buf;
    case InfoValue::U32:
        std::snprintf(buf, sizeof buf, "u32 0x%08x", *reinterpret_cast<SQLUINTEGER*>(text));
        return buf;
    case InfoValue::Len: break;
    }
    return std::string();
}

using InfoTable = ZvTest::ShopDriver;

TEST_F(InfoTable, EveryInformationTypeAnswersAsRecorded)
{
    const std::string path = ZV_INFO_TABLE_FILE;
    const bool rewrite = std::getenv("ZV_PRINT_INFO_TABLE") != nullptr;
    // type -> (name, value)
    std::map<int, std::pair<std::string, std::string>> recorded;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        const size_t space = line.find(' ');
        if (line.empty() || line[0] == '#' || eq == std::string::npos || space >= eq) continue;
        recorded[std::stoi(line.substr(0, space))] = {line.substr(space + 1, eq - space - 1), line.substr(eq + 3)};
    }
    if (!rewrite) { ASSERT_FALSE(recorded.empty()) << path << ": no recorded lines"; }
    std::string table =
        "# Every SQLGetInfo type of the ODBC layer's table (Kit/ODBC/Info.cpp) as the driver answers it,\n"
        "# connected to a test server over the shop data set: TYPE NAME = VALUE, numbers in hex.\n"
        "# ZV_PRINT_INFO_TABLE=1 core_catalog_table_tests rewrites this file from the driver under test.\n";
    std::set<int> asked;
    for (SQLUSMALLINT type : Simba::ODBC::InfoTypes()) {
        const Simba::ODBC::InfoEntry* e = Simba::ODBC::FindInfo(type);
        ASSERT_NE(nullptr, e) << type;
        if (e->kind == InfoValue::Len || kNotRecorded.count(type)) continue;
        asked.insert(type);
        const std::string value = Answer(dbc, type, e->kind);
        auto it = recorded.find(type);
        const std::string name = it != recorded.end() ? it->second.first : "?";
        table += std::to_string(type) + " " + name + " = " + value + "\n";
        if (rewrite) continue;
        if (it == recorded.end())
            ADD_FAILURE() << "information type " << type << "\n  recorded: (none)\n  now:      " << value;
        else
            EXPECT_EQ(it->second.second, value) << "information type " << type << " " << name;
    }
    if (!rewrite) {
        for (const auto& r : recorded)
            EXPECT_TRUE(asked.count(r.first))
                << "information type " << r.first << " " << r.second.first << " is recorded but no longer in the table";
        return;
    }
    std::ofstream out(path, std::ios::trunc);
    out << table;
    ASSERT_TRUE(out.good()) << path;
    std::cout << "rewrote " << path << "\n";
}

}  // namespace
