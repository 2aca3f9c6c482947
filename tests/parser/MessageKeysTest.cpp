// Every key the SQL engine raises has a text in the SQL-engine message file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Parser/SEErrors.h"
#include "tests/TestFiles.h"

namespace {

using ZvTest::ReadFile;

TEST(MessageKeys, EverySqlEngineKeyHasAText)
{
    const std::string xml = ReadFile(ZV_SQLENGINE_MESSAGES);
    // An empty text stops the test here with the path printed, instead of letting every key check
    // below fail one by one.
    ASSERT_FALSE(xml.empty()) << ZV_SQLENGINE_MESSAGES;
    ASSERT_NE(std::string::npos, xml.find("<Component Id=\"4\""));
    for (int id = 0; id < Simba::SQLEngine::SE_ERROR_COUNT; ++id) {
        const std::string key =
            Simba::SQLEngine::GetSEErrorTableEntry(static_cast<Simba::SQLEngine::SEErrorId>(id)).key;
        // This is a plain substring search, so a key passes wherever its Key attribute sits in the
        // file, not only inside component 4.
        EXPECT_NE(std::string::npos, xml.find("Key=\"" + key + "\"")) << key;
    }
    for (const char* key :
         {"ParsingFailure", "UknownParsingFailure", "LexerScannerInitFail", "MemAllocErr", "InvalidParseTree"}) {
        EXPECT_NE(std::string::npos, xml.find(std::string("Key=\"") + key + "\"")) << key;
    }
}

}  // namespace
