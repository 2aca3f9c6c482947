// Round trips and wire forms of the generated message classes.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <string>
#include <vector>

#include "ProtoMessages/Generated/ZelvarMessages.pb.h"

using namespace ZelvarDataMessage;
using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::util::MessageDifferencer;

namespace {

// Builds a string from integer byte values, each cast to char, so 0xFF becomes the raw byte 0xFF.
// Tests use it for wire bytes, including embedded zeros that a string literal would cut short.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// ParseFromArray fails on malformed wire data and also when a required field is still unset after
// parsing. Tests that must accept a missing required field call ParsePartialFromString instead.
template<typename M> bool parse(M& m, const std::string& body)
{
    return m.ParseFromArray(body.data(), static_cast<int>(body.size()));
}

// Sets every field of Respond and of its nested messages, so IsInitialized holds and the round
// trip covers each field. The values probe edge cases: int32 -1 needs ten varint bytes, 70000
// needs more than one byte, the string holds a NUL, and the bytes field holds 0xFF and 0x00.
Respond fullRespond()
{
    Respond r;
    r.set_type(Respond::RESULT_METADATA);
    r.set_serialno(1);
    r.set_status(Respond::SERVER_BUSY);
    r.mutable_error()->set_errorcode(17);
    r.mutable_error()->set_errormessage("boom %s");
    MetaData* md = r.mutable_metadata();
    md->set_rowscount(3);
    ColumnMetaData* c = md->add_columnmetadata();
    c->set_label("L");
    c->set_name("N");
    c->set_type(TIMESTAMP);
    c->set_tablename("T");
    c->set_schemaname("S");
    c->set_sizeof_(8);
    c->set_serialno(1);
    c->set_displaysize(26);
    c->set_resolution(6);
    QueryTime* qt = md->mutable_querytime();
    qt->set_total(1.5);
    qt->set_totalcpu(1.25);
    qt->set_query(0.5);
    qt->set_querycpu(0.25);
    qt->set_getdata(0.125);
    qt->set_getdatacpu(0.0625);
    RowSet* rows = r.mutable_rows();
    rows->set_size(2);
    Column* col = rows->add_column();
    col->set_number(0);
    col->add_isnull(false);
    col->add_isnull(true);
    col->add_value32(-1);
    col->add_value32(70000);
    col->add_value64(211813533000250000LL);
    col->add_value64(-5);
    col->add_valuefloat(1.5f);
    col->add_valuedouble(-2.75);
    col->add_valuestring(std::string("a\0b", 3));
    col->add_valuebytes(std::string("\xff\x00", 2));
    r.set_sessionid("s-1");
    r.set_displaytype(Respond::SEPERATOR);
    r.set_serverversion("ZelvarServer 3.4.2 - rev 9");
    ExternalDatasourceCapabilityRespond* cap = r.mutable_extdatasrccapabilityrespond();
    cap->set_isfiltersupported(true);
    cap->set_isgroupbysupported(false);
    cap->set_isorderbysupported(true);
    cap->set_isjoinsupported(false);
    // Setting the empty string still marks requestID as present. The parse case "ack without
    // requestID" shows that an Acknowledge without it fails the required-field check.
    r.mutable_ack()->set_requestid("");
    r.set_connectorversion("c1");
    r.set_adapterversion("a1");
    return r;
}

}  // namespace

TEST(Respond, EveryFieldSetParsesBackEqual)
{
    const Respond original = fullRespond();
    ASSERT_TRUE(original.IsInitialized());
    const std::string wire = original.SerializeAsString();
    // ByteSizeLong computes the size without writing anything, so it must equal the length of what
    // SerializeAsString actually produced.
    ASSERT_EQ(wire.size(), original.ByteSizeLong());
    Respond back;
    ASSERT_TRUE(parse(back, wire));
    // Equals compares presence as well as values, so a field lost on the wire fails here even when
    // its value equals the default.
    EXPECT_TRUE(MessageDifferencer::Equals(original, back));
    // Spot checks that a multi-byte varint and a string with an embedded NUL survive the trip
    // unchanged.
    EXPECT_EQ(back.rows().column(0).value32(1), 70000);
    EXPECT_EQ(back.rows().column(0).valuestring(0), std::string("a\0b", 3));
}

// An empty body sets no field at all. Respond has a required field, so its parse fails. Error and
// MetaData parse, which shows that neither requires anything. The Error getter still reads its
// declared default text.
TEST(Respond, EmptyBodyFailsAsRespondButParsesAsErrorAndMetaData)
{
    Respond r;
    EXPECT_FALSE(parse(r, ""));
    Error e;
    ASSERT_TRUE(parse(e, ""));
    EXPECT_FALSE(e.has_errorcode());
    EXPECT_EQ(e.errormessage(), "General error");
    MetaData md;
    ASSERT_TRUE(parse(md, ""));
    EXPECT_EQ(md.columnmetadata_size(), 0);
}

// 08 00 sets only type, to 0, which reads back as STATUS. Every other getter then returns its
// declared default. error() returns a default instance carrying "General error" even though
// has_error is false.
TEST(Respond, AbsentFieldsReadAsDefaults)
{
    Respond r;
    ASSERT_TRUE(parse(r, bytes({0x08, 0x00})));
    EXPECT_EQ(r.type(), Respond::STATUS);
    EXPECT_EQ(r.status(), Respond::FAILURE);
    EXPECT_FALSE(r.has_error());
    EXPECT_EQ(r.error().errormessage(), "General error");
    EXPECT_EQ(r.rows().size(), 0);
    EXPECT_EQ(r.displaytype(), Respond::FIX_WIDTH);
    EXPECT_EQ(r.sessionid(), "");
}

// Both Clear and clear_errormessage restore the declared default "General error", not the empty
// string.
TEST(Error, ClearedMessageReadsGeneralErrorAgain)
{
    Error e;
    e.set_errormessage("x");
    EXPECT_EQ(e.errormessage(), "x");
    e.Clear();
    EXPECT_EQ(e.errormessage(), "General error");
    e.set_errormessage("y");
    e.clear_errormessage();
    EXPECT_EQ(e.errormessage(), "General error");
}

// One parse case: name becomes the test-name suffix, body is the raw wire bytes, and parses is the
// expected result of parse().
struct ParseCase {
    const char* name;
    std::string body;
    bool parses;
};

class RespondParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RespondParse, InitializationAndWellFormedness)
{
    Respond r;
    // A false result covers both malformed bytes and a required field left unset; the case names
    // tell which one each row exercises.
    EXPECT_EQ(parse(r, GetParam().body), GetParam().parses) << GetParam().name;
}

// type = STATUS is 08 00 in every case.
INSTANTIATE_TEST_SUITE_P(
    Cases, RespondParse,
    ::testing::Values(ParseCase{"type only", bytes({0x08, 0x00}), true},
                      ParseCase{"type out of range", bytes({0x08, 0x06}), false},
                      ParseCase{"status out of range reads FAILURE", bytes({0x08, 0x00, 0x18, 0x07}), true},
                      ParseCase{"ack without requestID", bytes({0x08, 0x04, 0x5A, 0x00}), false},
                      ParseCase{"ack with empty requestID", bytes({0x08, 0x04, 0x5A, 0x02, 0x0A, 0x00}), true},
                      ParseCase{"capability lacking isJoinSupported",
                                bytes({0x08, 0x03, 0x52, 0x06, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00}), false},
                      ParseCase{"capability with all four flags false",
                                bytes({0x08, 0x03, 0x52, 0x08, 0x08, 0x00, 0x10, 0x00, 0x18, 0x00, 0x20, 0x00}), true},
                      ParseCase{"rows without size", bytes({0x08, 0x01, 0x32, 0x00}), false},
                      ParseCase{"column without number", bytes({0x08, 0x01, 0x32, 0x04, 0x08, 0x01, 0x12, 0x00}),
                                false},
                      ParseCase{"rows with size and numbered column",
                                bytes({0x08, 0x01, 0x32, 0x06, 0x08, 0x01, 0x12, 0x02, 0x08, 0x00}), true},
                      ParseCase{"unknown field 14", bytes({0x08, 0x00, 0x70, 0x05}), true},
                      ParseCase{"extension-range field 100", bytes({0x08, 0x00, 0xA0, 0x06, 0x01}), true},
                      ParseCase{"zero byte where a tag is expected", bytes({0x08, 0x00, 0x00}), false},
                      ParseCase{"body stops inside a field", bytes({0x08, 0x00, 0x3A, 0x05, 'a'}), false}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
        // Replaces each non-alphanumeric character with '_', because gtest parameter names accept
        // only letters, digits and underscores. For example, "extension-range field 100" becomes
        // "extension_range_field_100". The names must also stay unique.
        std::string n;
        // The cast to unsigned char matters: passing a negative char to isalnum is undefined.
        for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// 18 07 is field 3 as a varint with value 7, which is not a value of the status enum. Proto2
// parsing keeps it as an unknown field instead of setting status. So has_status is false, the
// getter returns the default FAILURE, and the reflection reports exactly one unknown field.
TEST(Respond, OutOfRangeStatusIsKeptAsUnknownField)
{
    Respond r;
    ASSERT_TRUE(parse(r, bytes({0x08, 0x00, 0x18, 0x07})));
    EXPECT_FALSE(r.has_status());
    EXPECT_EQ(r.status(), Respond::FAILURE);
    EXPECT_EQ(r.GetReflection()->GetUnknownFields(r).field_count(), 1);
}

// requestMode is required and has the default Force. While it is unset, the getter reads Force,
// IsInitialized is false, and nothing is written (size 0). Once set to NonForce, it is written as
// 08 00 even though its value is 0, because proto2 writes every field that is present.
TEST(QueryPriority, DefaultsToForceAndIsWrittenOnlyOnceSet)
{
    Query_QueryPriority p;
    EXPECT_EQ(p.requestmode(), Query_QueryPriority::Force);
    EXPECT_FALSE(p.has_requestmode());
    EXPECT_FALSE(p.IsInitialized());
    EXPECT_EQ(p.ByteSizeLong(), 0u);
    p.set_requestmode(Query_QueryPriority::NonForce);
    EXPECT_EQ(p.SerializeAsString(), bytes({0x08, 0x00}));
    p.Clear();
    EXPECT_EQ(p.requestmode(), Query_QueryPriority::Force);

    // The empty body fails because the required requestMode is missing, yet the getter on the
    // failed message still reads the default.
    Query_QueryPriority back;
    EXPECT_FALSE(parse(back, ""));
    EXPECT_EQ(back.requestmode(), Query_QueryPriority::Force);
}

// Fields are written in field-number order, not in the order they were set: type is set last but
// appears first.
TEST(Request, QueryRequestSerializesInFieldNumberOrder)
{
    Request req;
    // The empty hosts value is present, so it appears at the end as 32 00, field 6 with length 0.
    req.set_hosts("");
    // c_str() stops at the first NUL, so sessionId is "ab" and is written as 1A 02 'a' 'b'.
    req.set_sessionid(std::string("ab\0c", 4).c_str());  // cut at the NUL
    Query* q = req.mutable_query();
    // Here the std::string keeps its length of 3, so the NUL stays inside SqlQuery.
    q->set_sqlquery(std::string("x\0y", 3));
    q->set_format(Query::SQL);
    q->set_outputformat(Query::CSV);
    q->mutable_priority()->set_requestmode(Query_QueryPriority::NonForce);
    req.set_type(Request::QUERY);
    ASSERT_TRUE(req.IsInitialized());

    // Inner Query bytes, 13 in all: 08 00 and 18 00 are the two enum fields, both zero. 12 03 x 00
    // y is field 2 with its NUL kept. 22 02 08 00 is the nested priority message.
    const std::string query = bytes({0x08, 0x00, 0x12, 0x03, 'x', 0x00, 'y', 0x18, 0x00, 0x22, 0x02, 0x08, 0x00});
    // Outer Request bytes: type (field 1) is 0, then the query as field 2 with a one-byte length
    // of 13, then sessionId as field 3, then the empty hosts as field 6.
    std::string expected =
        bytes({0x08, 0x00, 0x12, static_cast<int>(query.size())}) + query + bytes({0x1A, 0x02, 'a', 'b', 0x32, 0x00});
    std::vector<char> buffer(req.ByteSizeLong());
    ASSERT_TRUE(req.SerializeToArray(buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected);
    // With a buffer one byte too short, SerializeToArray returns false instead of writing a
    // truncated message.
    EXPECT_FALSE(req.SerializeToArray(buffer.data(), static_cast<int>(buffer.size()) - 1));
}

// Fields set to "" are present. They travel as a key with zero length, so has_password and
// has_instancename hold after parsing, while hosts, never set, stays absent.
TEST(Request, ConnectRequestCarriesEmptyFieldsPresent)
{
    Request req;
    req.set_type(Request::CONNECT);
    req.set_sessionid("1");
    req.mutable_query()->set_format(Query::SQL);
    req.mutable_query()->set_outputformat(Query::FORMATED);
    Connect* c = req.mutable_connect();
    c->set_instancename("");
    c->set_username("");
    c->set_password("");
    c->set_driverversion("");
    Request back;
    ASSERT_TRUE(parse(back, req.SerializeAsString()));
    EXPECT_TRUE(back.connect().has_password());
    EXPECT_TRUE(back.connect().has_instancename());
    EXPECT_FALSE(back.has_hosts());
    EXPECT_EQ(back.query().outputformat(), Query::FORMATED);
}

// IsInitialized recurses into every present submessage. mutable_connect creates an empty Connect
// whose required instanceName is missing. clear_connect removes that Connect again. A slave with
// metadata but no data fails until data has its tableID.
TEST(Request, IncompletePartsFailTheCheck)
{
    Request req;
    req.set_type(Request::PING);
    req.set_sessionid("");
    EXPECT_TRUE(req.IsInitialized());
    req.mutable_connect();
    EXPECT_FALSE(req.IsInitialized());  // connect without instanceName
    req.clear_connect();
    req.mutable_slave()->mutable_metadata()->set_plan("");
    req.mutable_slave()->mutable_metadata()->set_expressions("");
    EXPECT_FALSE(req.IsInitialized());  // slave without data
    req.mutable_slave()->mutable_data()->set_tableid(1);
    EXPECT_TRUE(req.IsInitialized());
    req.mutable_extdatasrcdestroyrequest()->set_requestid("r");
    EXPECT_FALSE(req.IsInitialized());  // destroy request without ZelvarTableName
}

// Column's value lists are packed, so value32 goes out as a single length-delimited record. A
// parser also accepts one key per element for packable types, so the unpacked body parses to an
// equal message.
TEST(Column, PackedAndUnpackedListsParseAlike)
{
    Column packed;
    packed.set_number(0);
    packed.add_value32(3);
    packed.add_value32(-1);
    packed.add_isnull(true);
    const std::string wire = packed.SerializeAsString();
    // 08 00 | 12 01 01 | 1A 0B 03 <ten bytes of -1>
    EXPECT_EQ(wire.substr(0, 5), bytes({0x08, 0x00, 0x12, 0x01, 0x01}));
    // 0x1A is field 3, wire type 2. Its length is 11: one byte for 3 plus ten bytes for -1,
    // because a negative int32 is sign-extended to 64 bits in the varint.
    EXPECT_EQ(static_cast<unsigned char>(wire[5]), 0x1A);
    EXPECT_EQ(static_cast<unsigned char>(wire[6]), 11);

    // 10 01 is isNull (field 2) = true, given unpacked. 18 03 and 18 followed by the ten bytes are
    // value32 entries 3 and -1, each with its own key.
    std::string unpacked = bytes({0x08, 0x00, 0x10, 0x01, 0x18, 0x03, 0x18});
    unpacked += bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
    Column back;
    ASSERT_TRUE(parse(back, unpacked));
    EXPECT_TRUE(MessageDifferencer::Equals(packed, back));
}

TEST(ExternalMessages, GoldenBytesOfPackedAndUnpackedLists)
{
    ExternalDatasourceRejectsPolicy policy;
    policy.add_handlingtypes(ExternalDatasourceRejectsPolicy::ROW_SKIP);
    policy.add_handlingtypes(ExternalDatasourceRejectsPolicy::NULL_REPLACEMENT);
    policy.set_thresholdpolicy(ExternalDatasourceRejectsPolicy::LIMIT);
    // Partial serialization skips the required-field check. 0A 02 01 02 is the packed
    // handlingTypes list holding ROW_SKIP and NULL_REPLACEMENT. 10 00 is thresholdPolicy LIMIT.
    EXPECT_EQ(policy.SerializePartialAsString(), bytes({0x0A, 0x02, 0x01, 0x02, 0x10, 0x00}));

    ExternalDatasourceRejectsPolicy mixed;
    // thresholdPolicy comes before the list here, and field order on the wire does not matter. The
    // packed list holds 0, 5 and 2; 5 is not an enum value, so only two entries reach the list.
    ASSERT_TRUE(parse(mixed, bytes({0x10, 0x01, 0x0A, 0x03, 0x00, 0x05, 0x02})));
    ASSERT_EQ(mixed.handlingtypes_size(), 2);
    EXPECT_EQ(mixed.handlingtypes(0), ExternalDatasourceRejectsPolicy::FAILURE);
    EXPECT_EQ(mixed.handlingtypes(1), ExternalDatasourceRejectsPolicy::NULL_REPLACEMENT);
    ExternalDatasourceRejectsPolicy bad;
    // The value 2 is not accepted for thresholdPolicy, so the required field stays unset and the
    // parse fails.
    EXPECT_FALSE(parse(bad, bytes({0x10, 0x02})));

    ExternalFileQuery fq;
    // rowsLimit has the declared default -1 but is not present until it is set.
    EXPECT_EQ(fq.rowslimit(), -1);
    EXPECT_FALSE(fq.has_rowslimit());
    ExternalFileQuery limit;
    limit.set_rowslimit(-1);
    EXPECT_TRUE(limit.has_rowslimit());
    // Explicitly setting -1 makes the field present. It is written as field 4 (key 0x20) with a
    // ten-byte varint.
    EXPECT_EQ(limit.SerializePartialAsString(),
              bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
    limit.Clear();
    EXPECT_FALSE(limit.has_rowslimit());
    EXPECT_EQ(limit.rowslimit(), -1);
    fq.add_indexespositions(3);
    fq.add_indexespositions(5);
    // indexesPositions is not packed, so each element carries its own 18 key.
    EXPECT_EQ(fq.SerializePartialAsString(), bytes({0x18, 0x03, 0x18, 0x05}));
    ExternalFileQuery packedIndexes;
    // The parser still accepts the packed form 1A 02 03 05 for this unpacked field, giving two
    // entries.
    ASSERT_TRUE(parse(packedIndexes, bytes({0x08, 0x00, 0x1A, 0x02, 0x03, 0x05})));
    EXPECT_EQ(packedIndexes.indexespositions_size(), 2);

    ExternalDatasourceQueryRequest q;
    q.add_targettypes(INT64_T);
    q.add_targettypes(STRING_T);
    // targetTypes is packed: 22 02 is field 4 with two bytes, holding INT64_T as 1 and STRING_T as
    // 2.
    EXPECT_EQ(q.SerializePartialAsString(), bytes({0x22, 0x02, 0x01, 0x02}));
    EXPECT_EQ(q.externalcommand(), ExternalDatasourceQueryRequest::NONE);

    ExternalDatasourceRatioThreshold ratio;
    ratio.set_ratio(1.0f);
    ratio.set_samplesize(2);
    // 0D is field 1, wire type 5 (fixed 32-bit). 1.0f is written as its four little-endian IEEE
    // bytes. 10 02 is sampleSize = 2.
    EXPECT_EQ(ratio.SerializeAsString(), bytes({0x0D, 0x00, 0x00, 0x80, 0x3F, 0x10, 0x02}));
}

// 50 07 is field 10 with a value outside the enum. It is kept as an unknown field, so the getter
// reads NONE, and it is written back byte for byte. The partial calls avoid the check on the
// request's required fields.
TEST(ExternalMessages, OutOfRangeCommandIsKeptAndWrittenBack)
{
    ExternalDatasourceQueryRequest q;
    ASSERT_TRUE(q.ParsePartialFromString(bytes({0x50, 0x07})));
    EXPECT_FALSE(q.has_externalcommand());
    EXPECT_EQ(q.externalcommand(), ExternalDatasourceQueryRequest::NONE);
    EXPECT_EQ(q.SerializePartialAsString(), bytes({0x50, 0x07}));
}

// The value 2 is not accepted for resultStatus, so it is kept aside and the required field stays
// unset. A full parse fails, while a partial parse succeeds and the getter reads the default
// FAILURE.
TEST(LoaderRespond, OutOfRangeStatusLeavesRequiredFieldUnset)
{
    LoaderRespond lr;
    EXPECT_FALSE(parse(lr, bytes({0x08, 0x02})));
    LoaderRespond partial;
    ASSERT_TRUE(partial.ParsePartialFromString(bytes({0x08, 0x02})));
    EXPECT_FALSE(partial.has_resultstatus());
    EXPECT_EQ(partial.resultstatus(), LoaderRespond::FAILURE);
}

// message_type(i) follows declaration order in the .proto file, so this list pins that order.
// Names are compared exactly as spelled.
TEST(Schema, DeclarationOrderAndNames)
{
    const auto* file = Respond::descriptor()->file();
    EXPECT_EQ(file->name(), "ZelvarMessages.proto");
    EXPECT_EQ(file->package(), "ZelvarDataMessage");
    const std::vector<std::string> order = {"Query",
                                            "SlaveMetadata",
                                            "FullScanReadInfo",
                                            "PartitionReadInfo",
                                            "SlaveData",
                                            "SlaveRequest",
                                            "Connect",
                                            "ExternalDataSourceInitConnect",
                                            "ExternalDatasourceConnect",
                                            "ExternalDatasourceRatioThreshold",
                                            "ExternalDatasourceRejectsPolicy",
                                            "NullStrings",
                                            "ExternalDatasourceFormatting",
                                            "FileFormatTokensSpec",
                                            "ExternalDatasourceFileProperties",
                                            "ExternalFileQuery",
                                            "ExternalDatasourceQueryRequest",
                                            "ExternalDatasourceCapabilityRequest",
                                            "ExternalDatasourceDisconnectRequest",
                                            "ExternalDatasourceDestroyRequest",
                                            "ExternalDatasourceCapabilityRespond",
                                            "ExternalDatasourceDestroy",
                                            "Request",
                                            "Error",
                                            "ColumnMetaData",
                                            "QueryTime",
                                            "MetaData",
                                            "Column",
                                            "Acknowledge",
                                            "RowSet",
                                            "Respond",
                                            "LoaderRespond"};
    ASSERT_EQ(file->message_type_count(), static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(file->message_type(static_cast<int>(i))->name(), order[i]);
    ASSERT_EQ(file->enum_type_count(), 2);
    EXPECT_EQ(file->enum_type(0)->name(), "ZelvarDataType");
    EXPECT_EQ(file->enum_type(1)->name(), "ColumnType");

    // Walks every message depth-first with an explicit stack, counting nested messages and the
    // enums declared inside each one. The order list has 32 entries, so a total of 33 means
    // exactly one nested message. 13 enums means 2 at file level and 11 nested.
    int enums = file->enum_type_count();
    int messages = 0;
    std::vector<const Descriptor*> todo;
    for (int i = 0; i < file->message_type_count(); ++i) todo.push_back(file->message_type(i));
    while (!todo.empty()) {
        const Descriptor* d = todo.back();
        todo.pop_back();
        ++messages;
        enums += d->enum_type_count();
        for (int i = 0; i < d->nested_type_count(); ++i) todo.push_back(d->nested_type(i));
    }
    EXPECT_EQ(messages, 33);
    EXPECT_EQ(enums, 13);

    const Descriptor* respond = Respond::descriptor();
    ASSERT_EQ(respond->extension_range_count(), 1);
    EXPECT_EQ(respond->extension_range(0)->start, 100);
    // 536870912 is 2^29. The range end is exclusive, so the range runs from 100 up to the largest
    // field number, 2^29 - 1.
    EXPECT_EQ(respond->extension_range(0)->end, 536870912);  // exclusive: up to max
    EXPECT_EQ(respond->enum_type(0)->name(), "RespontType");
    EXPECT_NE(respond->enum_type(0)->FindValueByName("EXTERNAL_DATASOUCE_CAPABILITY"), nullptr);
    EXPECT_NE(respond->enum_type(1)->FindValueByName("SEPERATOR"), nullptr);
    EXPECT_NE(Query::descriptor()->FindFieldByName("SqlQuery"), nullptr);
}

// One expected field declaration: the field is looked up by name in message, and its number, label
// and packed flag are compared.
struct FieldCase {
    const Descriptor* message;
    const char* field;
    int number;
    FieldDescriptor::Label label;
    bool packed;
};

class SchemaField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SchemaField, NumberLabelAndPacking)
{
    const FieldCase& c = GetParam();
    const FieldDescriptor* f = c.message->FindFieldByName(c.field);
    ASSERT_NE(f, nullptr) << c.message->name() << "." << c.field;
    EXPECT_EQ(f->number(), c.number) << c.field;
    EXPECT_EQ(f->label(), c.label) << c.field;
    // is_packed comes from the declaration. It decides whether a repeated scalar is written as one
    // length-delimited record or with one key per element.
    EXPECT_EQ(f->is_packed(), c.packed) << c.field;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaField,
    ::testing::Values(
        FieldCase{Request::descriptor(), "type", 1, FieldDescriptor::LABEL_REQUIRED, false},
        FieldCase{Request::descriptor(), "sessionId", 3, FieldDescriptor::LABEL_REQUIRED, false},
        FieldCase{Request::descriptor(), "extDatasrcInitConnect", 12, FieldDescriptor::LABEL_OPTIONAL, false},
        FieldCase{Query_QueryPriority::descriptor(), "requestMode", 1, FieldDescriptor::LABEL_REQUIRED, false},
        FieldCase{Respond::descriptor(), "adapterVersion", 13, FieldDescriptor::LABEL_OPTIONAL, false},
        FieldCase{RowSet::descriptor(), "size", 1, FieldDescriptor::LABEL_REQUIRED, false},
        FieldCase{Column::descriptor(), "isNull", 2, FieldDescriptor::LABEL_REPEATED, true},
        FieldCase{Column::descriptor(), "valueDouble", 6, FieldDescriptor::LABEL_REPEATED, true},
        FieldCase{Column::descriptor(), "valueString", 7, FieldDescriptor::LABEL_REPEATED, false},
        FieldCase{ExternalFileQuery::descriptor(), "indexesPositions", 3, FieldDescriptor::LABEL_REPEATED, false},
        FieldCase{ExternalDatasourceQueryRequest::descriptor(), "targetTypes", 4, FieldDescriptor::LABEL_REPEATED,
                  true},
        FieldCase{ExternalDatasourceQueryRequest::descriptor(), "rejectsPolicy", 6, FieldDescriptor::LABEL_REQUIRED,
                  false},
        FieldCase{ExternalDatasourceRejectsPolicy::descriptor(), "handlingTypes", 1, FieldDescriptor::LABEL_REPEATED,
                  true},
        FieldCase{ExternalDatasourceFileProperties::descriptor(), "skipRowsCount", 2, FieldDescriptor::LABEL_OPTIONAL,
                  false},
        FieldCase{ExternalDatasourceDestroyRequest::descriptor(), "ZelvarTableName", 2, FieldDescriptor::LABEL_REQUIRED,
                  false},
        FieldCase{ExternalDatasourceCapabilityRespond::descriptor(), "isGroupbySupported", 2,
                  FieldDescriptor::LABEL_REQUIRED, false},
        FieldCase{LoaderRespond::descriptor(), "resultStatus", 1, FieldDescriptor::LABEL_REQUIRED, false}));

namespace {

// Each case holds a lambda that builds its message and returns IsInitialized, so every run starts
// from a freshly built message.
struct CompleteCase {
    const char* name;
    std::function<bool()> isInitialized;
    bool expected;
};

// Builds SlaveData with tableID 4 and the given number of partitions. The partition at index
// withoutId gets no partitionId; -1 gives every partition one.
SlaveData slaveData(int partitions, int withoutId)
{
    SlaveData d;
    d.set_tableid(4);
    for (int i = 0; i < partitions; ++i) {
        PartitionReadInfo* p = d.add_partitiondata();
        if (i != withoutId) p->set_partitionid(i);
    }
    return d;
}

// Sets the request's required fields and a rejects policy with thresholdPolicy, so IsInitialized
// holds. The cases derive their variants from this base.
ExternalDatasourceQueryRequest queryRequest()
{
    ExternalDatasourceQueryRequest q;
    q.set_requestid("r");
    q.set_query("q");
    q.set_zelvarexternaltablename("t");
    q.set_respondchunksize(10);
    q.mutable_rejectspolicy()->set_thresholdpolicy(ExternalDatasourceRejectsPolicy::RATIO);
    return q;
}

}  // namespace

class Completeness : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(Completeness, RequiredFieldsAreCheckedByPresenceThroughNesting)
{
    // Each case checks presence only: an empty string, or a submessage with no fields, passes as
    // long as it is set.
    EXPECT_EQ(GetParam().isInitialized(), GetParam().expected) << GetParam().name;
}

// clang-format off
const CompleteCase kCompleteCases[] = {
    {"slave metadata with empty texts", [] { SlaveMetadata m; m.set_plan(""); m.set_expressions(""); return m.IsInitialized(); }, true},
    {"slave data without partitions", [] { return slaveData(0, -1).IsInitialized(); }, true},
    {"third partition without id", [] { return slaveData(3, 2).IsInitialized(); }, false},
    {"full scan without endRow", [] { PartitionReadInfo p; p.set_partitionid(1); p.mutable_fullscan()->set_startrow(-1); return p.IsInitialized(); }, false},
    {"destroy request without table name", [] { ExternalDatasourceDestroyRequest d; d.set_requestid("r"); return d.IsInitialized(); }, false},
    {"capability type without its carrier", [] { Request r; r.set_type(Request::EXTERNAL_DATASOURCE_CAPABILITY); r.set_sessionid("s"); return r.IsInitialized(); }, true},
    {"query request with its five fields and policy", [] { return queryRequest().IsInitialized(); }, true},
    {"query request whose policy lacks thresholdPolicy", [] { auto q = queryRequest(); q.mutable_rejectspolicy()->clear_thresholdpolicy(); return q.IsInitialized(); }, false},
    {"query request with empty formatting and file properties", [] { auto q = queryRequest(); q.mutable_formatting(); q.mutable_fileproperties(); return q.IsInitialized(); }, true},
    {"file query without isSamplingQuery", [] { auto q = queryRequest(); q.mutable_filequery(); return q.IsInitialized(); }, false},
    {"ratio without sampleSize", [] { auto q = queryRequest(); q.mutable_rejectspolicy()->mutable_ratio()->set_ratio(0.5f); return q.IsInitialized(); }, false},
    {"connect without location", [] { ExternalDatasourceConnect c; c.set_requestid("r"); return c.IsInitialized(); }, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, Completeness, ::testing::ValuesIn(kCompleteCases),
                         [](const ::testing::TestParamInfo<CompleteCase>& info) {
                             // Same name sanitizing as for RespondParse: each non-alphanumeric
                             // character becomes '_'.
                             std::string n;
                             for (const char* p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(ExternalMessages, NonZeroFlagReadsTrueAndIsWrittenBackAsOne)
{
    ExternalDatasourceCapabilityRespond cap;
    // Any nonzero varint reads as true for a bool, here 02 for isFilterSupported.
    ASSERT_TRUE(parse(cap, bytes({0x08, 0x02, 0x10, 0x00, 0x18, 0x00, 0x20, 0x00})));
    EXPECT_TRUE(cap.isfiltersupported());
    // It is written back as 01, so the bytes differ from the input.
    EXPECT_EQ(cap.SerializeAsString(), bytes({0x08, 0x01, 0x10, 0x00, 0x18, 0x00, 0x20, 0x00}));
}

TEST(ExternalMessages, EmptyPartsAreWrittenAsKeyAndZeroLength)
{
    // mutable_formatting and mutable_fileproperties create empty, present submessages. They are
    // written as a key plus zero length: 42 00 for field 8 and 4A 00 for field 9.
    auto q = queryRequest();
    q.mutable_formatting();
    q.mutable_fileproperties();
    const std::string wire = q.SerializeAsString();
    EXPECT_NE(wire.find(bytes({0x42, 0x00})), std::string::npos);
    EXPECT_NE(wire.find(bytes({0x4A, 0x00})), std::string::npos);
    // An empty Formatting serializes to nothing. The nested defaults read as zero or unset without
    // creating anything.
    EXPECT_EQ(ExternalDatasourceFormatting().ByteSizeLong(), 0u);
    EXPECT_EQ(ExternalDatasourceFileProperties().skiprowscount(), 0);
    EXPECT_FALSE(ExternalDatasourceFileProperties().tokensspec().has_quotedbychar());
}
