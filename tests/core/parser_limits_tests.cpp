// The parser's limits a connection reads once and again after its properties change.
#include <gtest/gtest.h>

#include "Core/ULConnection.h"
#include "DataEngine/ULStatementRewrite.h"
#include "Kit/DSI/DSIPropertyKeys.h"
#include "Kit/Support/AttributeData.h"

using namespace Simba::RurevEduve;
using Simba::Support::AttributeData;

TEST(ConnectionParserLimitsTest, ReadOnceAndAgainAfterAChange)
{
    ULConnection connection(nullptr);
    const auto first = connection.GetParserLimits();
    EXPECT_EQ(first.get(), connection.GetParserLimits().get());
    const std::string sql = "select abcd from t";
    const std::string rewritten = RewriteStatement(nullptr, *first, sql);
    EXPECT_NE(rewritten, sql);

    // An identifier longer than the new limit: the statement goes as written.
    connection.SetProperty(Simba::DSI::DSI_CONN_MAX_IDENTIFIER_LEN, AttributeData::MakeNewUInt16AttributeData(3));
    const auto narrow = connection.GetParserLimits();
    EXPECT_NE(first.get(), narrow.get());
    EXPECT_EQ(RewriteStatement(nullptr, *narrow, sql), sql);
    EXPECT_EQ(RewriteStatement(nullptr, *first, sql), rewritten);

    // The kit's defaults restored: the default limit again.
    connection.ResetConnection();
    EXPECT_EQ(RewriteStatement(nullptr, *connection.GetParserLimits(), sql), rewritten);
}
