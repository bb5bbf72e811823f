// afadump end to end: sources compiled with attrcomp come back through afadump as written;
// damaged and foreign files are refused with the offset and what was expected.
#include "testing/system.h"
#include "tests/compile_session.h"
#include "tools/afaview.h"
#include "tools/json_reader.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

// On Windows build_path puts a drive in front when AFADUMP_PATH has none, so the program is found
// whatever drive is current.
const std::string afadump = testing_util::build_path(AFADUMP_PATH);

// A JSON value written back in one canonical line, for comparing with expectations.
std::string compact(const json::value& v) {
    // Arrays and objects call compact again for their parts. Object members stay in the order the
    // value holds them, so a comparison with an expected string also fixes the order of the
    // members.
    switch (v.kind) {
    case json::value::null: return "null";
    case json::value::boolean: return v.b ? "true" : "false";
    case json::value::number: {
        // std::to_string writes six decimals: 14 becomes 14.000000, loses its zeros and then its
        // point. The point shields the zeros of whole numbers, so 100 does not shrink to 1.
        std::string n = std::to_string(v.n);
        n.erase(n.find_last_not_of('0') + 1);
        if (n.back() == '.') n.pop_back();
        return n;
    }
    case json::value::string: return afaview::json_string(v.s);
    case json::value::array: {
        std::string out = "[";
        for (std::size_t i = 0; i < v.items.size(); ++i)
            out += (i ? "," : "") + compact(v.items[i]);
        return out + "]";
    }
    case json::value::object: {
        std::string out = "{";
        for (std::size_t i = 0; i < v.fields.size(); ++i)
            out += (i ? "," : "") + afaview::json_string(v.fields[i].first) + ":" +
                   compact(v.fields[i].second);
        return out + "}";
    }
    }
    return "";
}

// Adds afadump to the session that compiles with attrcomp, so both tools run through the same run
// function of the session. With no arguments, dump shows the session's compiled file as text.
struct dump_session : compile_session {
    testing_util::run_result dump(const std::vector<std::string>& args,
                                  testing_util::run_options options = {}) const {
        return run(afadump, args, std::move(options));
    }
    // afadump --json of the compiled file, parsed; fails the test when it is not JSON.
    json::value dump_json() const {
        auto r = dump({"--json"});
        // These are EXPECT checks because a function that returns a value cannot use ASSERT. A
        // failed parse is also only recorded, and a default value goes back to the caller, whose
        // own checks then still run.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::size_t at = 0;
        auto v = json::parse(r.out, &at);
        if (!v) ADD_FAILURE() << "not JSON at " << at << ":\n" << r.out;
        return v.value_or(json::value{});
    }
};

// The pointer leads into dump, so the caller must keep the parsed value in a variable of its own
// while using it. Null means that the field is not listed, as happens to a field without
// attributes.
const json::value* field_of(const json::value& dump, int number) {
    for (const auto& f : dump["fields"].items)
        if (f["number"].n == number) return &f;
    return nullptr;
}

// What one field must show: everything but its dictionary facts, as compact JSON.
struct expected_field {
    // Counted from 1 as in the dictionary, so the field's dictionary entry is at number - 1.
    int number;
    std::string record, name;
    // The default, and below it the items, are in the one-line form that compact gives; a missing
    // default is an object of kind none, not null.
    std::string dflt;
    bool negated;
    std::string items;
    std::string help, fyi, error; // compact JSON: a string or null
};

// Every statement and clause kind: record types, field statements of every type, every
// default kind with and without offsets, not, values, ranges, bounds, texts and messages.
const std::string every_kind_source = "record-type cust\n"
                                      "name: ('Smith') 'Smith', 'Jones' not 'X\\'s'\n"
                                      "HELP=Name of the customer   \n"
                                      "FYI='Given at the \x84 counter'\n"
                                      "ERROR=''\n"
                                      "custno: (unique, 1000) >= 1000, < 999999999\n"
                                      "since: (today, -7) 1/1/80 - 12/31/2077, >= 2/29/88\n"
                                      "balance: (12.5, 150) -.05 - 99999.99, <= 0\n"
                                      "HELP=In hundredths, \\\n"
                                      "with two decimals\n"
                                      "note: ($USER)\n"
                                      "ERROR='Who wrote it'\n"
                                      "FYI='Written by'\n"
                                      "today: (since)\n"
                                      "odd: ($)\n"
                                      "shortno:\n"
                                      "record-type order\n"
                                      "qty: (7, -2) not 1, 3-5, > 10, <-3,>=-9\n"
                                      "total: (1.5, 150) 0 - 99999999999.99\n"
                                      "at: (hour, 90) 8:00-18:00, 12:\n"
                                      "rate: (1e5) 0.5, -.25, < 3\n"
                                      "custno: (cust.custno, 5)\n";

// Rows stand in ascending field number, which the test's loop needs, not in source order. Field 9
// has no statement and so no row. An offset on a literal is already added: qty's 7 and -2 give 5,
// and balance's 12.5 with 150 hundredths gives 14.00. Offsets on today, unique, hour and field
// references stay separate, and hour's 90 minutes show as +1:30. HELP loses the spaces at the end
// of its line, a backslash at a line's end joins the next line, and ERROR='' gives an empty
// string, where a missing text gives null.
const expected_field every_kind_fields[] = {
    {1, "cust", "name", R"({"kind":"literal","text":"Smith"})", true,
     R"([{"kind":"text","text":"Smith"},{"kind":"text","text":"Jones"},{"kind":"text","text":"X's"}])",
     R"("Name of the customer")", R"("Given at the \u0084 counter")", R"("")"},
    {2, "cust", "custno", R"({"kind":"unique","offset":"+1000"})", false,
     R"([{"kind":">=","value":"1000"},{"kind":"<","value":"999999999"}])", "null", "null", "null"},
    {3, "cust", "since", R"({"kind":"today","offset":"-7"})", false,
     R"([{"kind":"range","low":"01/01/1980","high":"12/31/2077"},{"kind":">=","value":"02/29/1988"}])",
     "null", "null", "null"},
    {4, "cust", "balance", R"({"kind":"literal","value":"14.00"})", false,
     R"([{"kind":"range","low":"-0.05","high":"99999.99"},{"kind":"<=","value":"0.00"}])",
     R"("In hundredths, with two decimals")", "null", "null"},
    {5, "order", "qty", R"({"kind":"literal","value":"5"})", true,
     R"([{"kind":"value","value":"1"},{"kind":"range","low":"3","high":"5"},{"kind":">","value":"10"},{"kind":"<","value":"-3"},{"kind":">=","value":"-9"}])",
     "null", "null", "null"},
    {6, "order", "total", R"({"kind":"literal","value":"3.00"})", false,
     R"([{"kind":"range","low":"0.00","high":"99999999999.99"}])", "null", "null", "null"},
    {7, "order", "at", R"({"kind":"hour","offset":"+1:30"})", false,
     R"([{"kind":"range","low":"08:00","high":"18:00"},{"kind":"value","value":"12:00"}])", "null",
     "null", "null"},
    {8, "order", "rate", R"({"kind":"literal","value":"100000"})", false,
     R"([{"kind":"value","value":"0.5"},{"kind":"value","value":"-0.25"},{"kind":"<","value":"3"}])",
     "null", "null", "null"},
    {10, "order", "custno",
     R"({"kind":"field","record":"cust","field":"custno","number":2,"offset":"+5"})", false, "[]",
     "null", "null", "null"},
    {11, "cust", "note", R"({"kind":"name","name":"USER"})", false, "[]", "null", R"("Written by")",
     R"("Who wrote it")"},
    {12, "cust", "shortno", R"({"kind":"none"})", false, "[]", "null", "null", "null"},
    {13, "cust", "odd", R"({"kind":"name","name":""})", false, "[]", "null", "null", "null"},
    {14, "cust", "today", R"({"kind":"field","record":"cust","field":"since","number":3})", false,
     "[]", "null", "null", "null"},
};

// Each test gets a fresh session in which the every-kind source is already compiled.
class EveryKind : public ::testing::Test {
  protected:
    void SetUp() override {
        auto r = s.compile(every_kind_source);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
        // without a compiled file.
        ASSERT_EQ(r.status, 0) << r.err;
    }
    dump_session s;
};

TEST_F(EveryKind, EveryFieldValueItemAndTextComesBackAsWritten) {
    const json::value d = s.dump_json();
    // The two counts are those of the dictionary that the file was compiled against. They are not
    // the number of entries listed, which is 13 here.
    EXPECT_EQ(d["field_count"].n, 14);
    EXPECT_EQ(d["record_count"].n, 3);
    // Only fields with attributes are listed. Checking the size first also catches an extra field,
    // which the loop over the expected rows would not notice.
    ASSERT_EQ(d["fields"].items.size(), std::size(every_kind_fields));
    const auto dict = e2e::standard_dictionary();
    double last = 0;
    for (const expected_field& e : every_kind_fields) {
        const json::value* f = field_of(d, e.number);
        ASSERT_TRUE(f) << "field " << e.number;
        EXPECT_GT((*f)["number"].n, last) << "ascending field numbers";
        last = (*f)["number"].n;
        // Type and length are not in the table of expected rows; they must agree with the
        // dictionary that the session compiled against.
        const auto& df = dict.fields[static_cast<std::size_t>(e.number - 1)];
        EXPECT_EQ((*f)["record"].s, e.record) << e.number;
        EXPECT_EQ((*f)["name"].s, e.name) << e.number;
        EXPECT_EQ((*f)["type"].n, df.type) << e.number;
        EXPECT_EQ((*f)["length"].n, df.len) << e.number;
        EXPECT_EQ((*f)["type_name"].s, afaview::type_name(df.type)) << e.number;
        EXPECT_EQ(compact((*f)["default"]), e.dflt) << e.number;
        EXPECT_EQ((*f)["not"].b, e.negated) << e.number;
        EXPECT_EQ(compact((*f)["items"]), e.items) << e.number;
        EXPECT_EQ(compact((*f)["help"]), e.help) << e.number;
        EXPECT_EQ(compact((*f)["fyi"]), e.fyi) << e.number;
        EXPECT_EQ(compact((*f)["error"]), e.error) << e.number;
    }
}

TEST_F(EveryKind, TextOutputShowsTheSameFields) {
    auto r = s.dump({});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* part :
         {"compiled against 14 fields and 3 record types; 13 fields have attributes\n",
          "\ncust.name: field 1, string, length 30\n  default  'Smith'\n  not\n"
          "  item     'Smith'\n  item     'Jones'\n  item     'X\\'s'\n"
          "  HELP     'Name of the customer'\n  FYI      'Given at the \\x84 counter'\n"
          "  ERROR    ''\n",
          "\ncust.since: field 3, date, length 8\n  default  today, offset -7\n"
          "  item     01/01/1980 - 12/31/2077\n  item     >= 02/29/1988\n",
          "\norder.custno: field 10, long numeric, length 6\n"
          "  default  cust.custno (field 2), offset +5\n",
          "\norder.at: field 7, time, length 5\n  default  hour, offset +1:30\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
}

TEST_F(EveryKind, TheSameSourceGivesTheSameJsonAndOneChangeChangesOneLine) {
    const std::string first = s.dump({"--json"}).out;
    // A second session has a scratch directory of its own, so equal output also shows that nothing
    // in the JSON depends on where the files are.
    dump_session other;
    std::string changed = every_kind_source;
    // 14 is the length of the text replaced, and the new text is as long, so the two sources
    // differ in a single digit.
    changed.replace(changed.find("(unique, 1000)"), 14, "(unique, 1001)");
    ASSERT_EQ(other.compile(every_kind_source).status, 0);
    EXPECT_EQ(other.dump({"--json"}).out, first);
    // Compiling again in the same session replaces the compiled file, so the next dump shows the
    // changed source.
    ASSERT_EQ(other.compile(changed).status, 0);
    const std::string second = other.dump({"--json"}).out;
    auto lines = [](const std::string& t) {
        std::vector<std::string> v;
        for (std::size_t at = 0, nl; at < t.size(); at = nl + 1) {
            nl = t.find('\n', at);
            v.push_back(t.substr(at, nl - at));
        }
        return v;
    };
    const auto a = lines(first), b = lines(second);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(a.size(), b.size());
    std::vector<std::string> differ;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) differ.push_back(b[i]);
    // The whole line is compared, with its indentation and final comma: a changed offset must
    // leave the rest of the listing alone.
    EXPECT_EQ(differ, std::vector<std::string>{
                          R"(      "default": {"kind": "unique", "offset": "+1001"},)"});
}

// The compiled file of the every-kind source, damaged in-process at every offset with a few
// values: the decoder either refuses it, naming an offset inside the file, or it decodes and
// shows as text and as well-formed JSON.
TEST_F(EveryKind, DamageAtEveryOffsetIsRefusedOrShown) {
    const std::string bytes = s.dir.read("db/lkorva.afa");
    afaview::dictionary_info d;
    const auto dict = e2e::standard_dictionary();
    // The viewer's dictionary has an unused entry 0 for records, and the resize below makes one
    // for fields, so that numbers counted from 1 can be used as indexes directly.
    d.records = {"", "cust", "order", "empty"};
    d.fields.resize(1);
    for (const auto& f : dict.fields)
        d.fields.push_back({f.rec, f.len, f.type, f.name});
    // Worked out once, since the damage goes into the compiled bytes and leaves the dictionary as
    // it is.
    const auto types = afaview::field_types(d);
    int refused = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto old = static_cast<uint8_t>(bytes[at]);
        // Zero, all bits set, and the old value with its lowest bit flipped: 0x41 is tried as
        // 0x00, 0xff and 0x40. The last is a near miss, which can turn a count or a kind into its
        // neighbour.
        for (uint8_t v : {uint8_t{0}, uint8_t{0xff}, static_cast<uint8_t>(old ^ 1)}) {
            // A byte that already has the value would leave the file undamaged.
            if (v == old) continue;
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(v);
            afa::problem why{0, ""};
            auto f = afa::decode(damaged, types, 3, &why);
            if (!f) {
                ++refused;
                // The offset may equal the size: a decoder that runs out of bytes names the place
                // just past the last one.
                EXPECT_LE(why.offset, bytes.size());
                EXPECT_FALSE(why.what.empty());
                continue;
            }
            // Damage inside a text or a number can still leave a well-formed file, so acceptance
            // is no failure. What was accepted must then be fit to show in both forms.
            EXPECT_FALSE(afaview::dump_text(*f, d).empty());
            EXPECT_TRUE(json::parse(afaview::dump_json(*f, d))) << "offset " << at;
        }
    }
    // Makes sure the branch for refused files was taken at least once; otherwise its checks could
    // pass without ever running.
    EXPECT_GT(refused, 0);
}

// The cuts run from an empty file to one that lacks only its last byte. Status 3 stands for a file
// whose contents are refused; the other tests expect 1 for wrong arguments, 2 for a file that
// cannot be opened, 4 for output that cannot be written and 99 for an unusable dictionary.
TEST_F(EveryKind, EveryTruncationEndsWithTheOffsetAndStatus3) {
    const std::string bytes = s.dir.read("db/lkorva.afa");
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        s.dir.write("cut.afa", bytes.substr(0, n));
        auto r = s.dump({s.dir / "cut.afa"});
        EXPECT_EQ(r.status, 3) << n;
        EXPECT_EQ(r.out, "") << n;
        // The offset must be the length of the cut file, which is where the first missing byte
        // would be: a file cut to 10 bytes is refused at offset 10.
        const std::string prefix =
            "afadump: " + (s.dir / "cut.afa") + ": at offset " + std::to_string(n) + ": ";
        // Only the start is compared, because what was expected at the cut differs from one length
        // to the next.
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << n;
        EXPECT_EQ(r.err.back(), '\n') << n;
    }
}

// ---- dates in the three orders -------------------------------------------------------------

struct order_case {
    // The value for DATETP, which sets the order of day, month and year both in the source and in
    // the listing.
    const char* datetp;
    std::string clauses;
    std::string dflt, items;
};

// Each case compiles one statement for the date field since and compares its default and items
// with expected JSON.
class DateOrders : public ::testing::TestWithParam<order_case> {};

TEST_P(DateOrders, DatesShowInTheOrderTheyAreWritten) {
    const order_case& c = GetParam();
    dump_session s;
    // Set on the session before compiling, so that attrcomp reads the dates and afadump shows them
    // in the same order.
    s.env["DATETP"] = c.datetp;
    ASSERT_EQ(s.compile("record-type cust\nsince: " + c.clauses + "\n").status, 0);
    const json::value d = s.dump_json();
    // Field 3 is since, the field that the source above gives attributes to.
    const json::value* f = field_of(d, 3);
    ASSERT_TRUE(f);
    EXPECT_EQ(compact((*f)["default"]), c.dflt);
    EXPECT_EQ(compact((*f)["items"]), c.items);
}

// The first three cases write the same dates with month, day and year first. 1/1/90 reads the same
// in the first two, so 12/31/86 and 2.29.2000 are what tell the orders apart. Slashes and points
// are both accepted, and the listing always has slashes, two-digit days and months and four-digit
// years. In the last case a lone * comes back unchanged as the default, and the year 00 is listed
// as 2078, not 2000.
INSTANTIATE_TEST_SUITE_P(
    Afadump, DateOrders,
    ::testing::Values(
        order_case{"AM", "(12/31/86) <= 1/1/90, 2.29.2000",
                   R"({"kind":"literal","value":"12/31/1986"})",
                   R"([{"kind":"<=","value":"01/01/1990"},{"kind":"value","value":"02/29/2000"}])"},
        order_case{"EU", "(31/12/86) <= 1/1/90, 29.2.2000",
                   R"({"kind":"literal","value":"31/12/1986"})",
                   R"([{"kind":"<=","value":"01/01/1990"},{"kind":"value","value":"29/02/2000"}])"},
        order_case{"IS", "(86/12/31) <= 90/1/1, 2000.2.29",
                   R"({"kind":"literal","value":"1986/12/31"})",
                   R"([{"kind":"<=","value":"1990/01/01"},{"kind":"value","value":"2000/02/29"}])"},
        order_case{"AM", "(*) 1/1/00", R"({"kind":"literal","value":"*"})",
                   R"([{"kind":"value","value":"01/01/2078"}])"}));

// ---- where the files are found ------------------------------------------------------------

TEST(Afadump, FindsTheFileAndTheDictionaryLikeAttrcomp) {
    dump_session s;
    ASSERT_EQ(s.compile("record-type order\nqty: 5\n").status, 0);
    // The listing found through the session's own settings is the reference for the other ways of
    // finding the files.
    const std::string in_db = s.dump({}).out;
    // Checks the reference itself first; comparing the others with an empty or wrong listing would
    // prove nothing.
    ASSERT_NE(in_db.find("order.qty: field 5"), std::string::npos) << in_db;
    // DBPATH unset or empty: the current directory, for the compiled file and the dictionary.
    for (const char* dbpath : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        // This session has another scratch directory, so only the working directory set below can
        // lead afadump to the files of the first one.
        dump_session here;
        here.env = s.env;
        // A null pointer stands for a variable that is not set at all, and the empty string for
        // one set to nothing; both must act alike.
        if (dbpath)
            here.env["DBPATH"] = dbpath;
        else
            here.env.erase("DBPATH");
        testing_util::run_options o;
        o.cwd = s.dir / "db";
        auto r = here.dump({}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, in_db);
    }
    // A file named on the command line.
    s.dir.write("copy.afa", s.dir.read("db/lkorva.afa"));
    // The copy has another name and directory than the compiled file, while the dictionary is
    // still found through the session's environment.
    EXPECT_EQ(s.dump({s.dir / "copy.afa"}).out, in_db);
    // After -- nothing is read as an option, so the file name that follows must be taken just the
    // same.
    EXPECT_EQ(s.dump({"--", s.dir / "copy.afa"}).out, in_db);
}

TEST(Afadump, DictionaryUnderDbname) {
    dump_session s;
    // The database file gets another name, and attrcomp and afadump must both follow DBNAME to it.
    // The source is written and compiled by hand here, not through compile.
    dictbuild::write_files(s.dict, s.dir / "db", "shop.db");
    s.env["DBNAME"] = "shop.db";
    s.dir.write("src.atr", "record-type cust\nnote: ($X)\n");
    ASSERT_EQ(s.attrcomp_run({"src.atr"}).status, 0);
    auto r = s.dump({});
    EXPECT_EQ(r.status, 0) << r.err;
    // The field's number, type and length come from the dictionary, so finding them shows that
    // shop.db was read.
    EXPECT_NE(r.out.find("cust.note: field 11, string, length 20\n  default  $X\n"),
              std::string::npos)
        << r.out;
}

TEST(Afadump, AFileOfAnotherDictionaryIsRefused) {
    dump_session s;
    ASSERT_EQ(s.compile("record-type order\nqty: 5\n").status, 0);
    // The dictionary grows after the compilation, so the compiled file still says 14 fields while
    // the dictionary now has 15.
    s.dict.fields.push_back({"extra", 1, 4, 1});
    s.write_dictionary();
    auto r = s.dump({});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "afadump: " + s.afa_path() +
                         ": at offset 4: compiled against 14 fields; the dictionary has 15\n");
    // Back to the standard dictionary first, so that the number of record types is the only
    // difference. It is reported at offset 6, two bytes after the field count at 4.
    s.dict = e2e::standard_dictionary();
    s.dict.records.push_back("more");
    s.write_dictionary();
    r = s.dump({"--json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "afadump: " + s.afa_path() +
                         ": at offset 6: compiled against 3 record types; the dictionary has 4\n");
}

TEST(Afadump, AFileTooLongForItsHeaderWordsIsRefusedWithoutReadingOn) {
    dump_session s;
    s.write_dictionary();
    // Longer than the limit by 4457 bytes. The offset reported is the limit of 65543, not the
    // file's length of 70000.
    s.dir.write("db/lkorva.afa", std::string(70000, '\0'));
    auto r = s.dump({});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "afadump: " + s.afa_path() +
                         ": at offset 65543: the file goes on past 65543 bytes, the most a "
                         "compiled file holds\n");
}

TEST(Afadump, MissingFileEndsWithStatus2) {
    dump_session s;
    // Only the dictionary is written, so the compiled file is the one thing missing.
    s.write_dictionary();
    auto r = s.dump({});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "afadump: cannot open " + s.afa_path() + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    // A directory given as the file must also end with status 2, though its message is not
    // compared.
    s.dir.mkdir("adir");
    r = s.dump({s.dir / "adir"});
    EXPECT_EQ(r.status, 2);
}

// ---- a dictionary that cannot be used ----------------------------------------------------

struct unusable_case {
    // Becomes the last part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    // Spoils the dictionary that the session wrote.
    std::function<void(dump_session&)> spoil;
    // The reason afadump gives, DB standing for the database directory.
    std::string why;
};

// afadump names files with '/' between directories, on Windows too.
std::string with_db(std::string text, std::string db) {
    // Expected messages are compared whole, so the directory must be spelled as afadump spells it:
    // C:\tmp\db becomes C:/tmp/db.
    for (char& c : db)
        if (c == '\\') c = '/';
    // Looks for DB with its slash, so that DBNAME in a message stays as it is; only the two
    // letters are replaced.
    for (std::size_t at; (at = text.find("DB/")) != std::string::npos;)
        text.replace(at, 2, db);
    return text;
}

// Replaces the sound index that write_dictionary made, so it has to come after that call.
void write_index(const dump_session& s, const dictbuild::index_file& x) {
    s.dir.write("db/field.idx", dictbuild::index_bytes(x));
}

// Each case starts from a dictionary that works and spoils one thing in it or in the environment.
class Unusable : public ::testing::TestWithParam<unusable_case> {};

TEST_P(Unusable, EveryModeSaysWhyWithStatus99) {
    dump_session s;
    s.write_dictionary();
    // A compiled file is put in place, so its absence cannot be what afadump complains about.
    s.dir.write("db/lkorva.afa", std::string(8, '\0'));
    // Must follow write_dictionary, which would undo the damage.
    GetParam().spoil(s);
    const std::string expected =
        "afadump: the data dictionary cannot be used: " + with_db(GetParam().why, s.dir / "db") +
        "\n";
    // The modes differ in what they show, but each needs the dictionary, so all five must stop
    // with the same message and write nothing to standard output.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{},
                                                 {"--json"},
                                                 {"--dictionary"},
                                                 {"--json", "--dictionary"},
                                                 {"--source"}}) {
        auto r = s.dump(mode);
        EXPECT_EQ(r.status, 99) << mode.size();
        EXPECT_EQ(r.err, expected) << mode.size();
        EXPECT_EQ(r.out, "");
    }
}

// The 26 bytes are 12 of header, 4 for two key words, 2 before the map, 4 for two map entries and
// 4 for the 32-bit entry. The file is cut to 20, inside the map.
const std::string cut_index = "DB/field.idx is 20 bytes long, but its header (2 key words, 2 "
                              "B-tree map entries, 0 tail words, 1 32-bit entry) needs 26";

// The cases go from finding the database file, through its name, header and name strings, to the
// index file. Both name limits are just crossed where it counts: fourteen.chars has 14 characters
// where 13 are allowed. A database that cannot be opened is reported with both places tried, first
// the database directory and then the current one.
INSTANTIATE_TEST_SUITE_P(
    Afadump, Unusable,
    ::testing::Values(
        unusable_case{"no_database",
                      [](dump_session& s) { std::filesystem::remove(s.dir / "db/file.db"); },
                      "file.db cannot be opened for reading and writing: DB/file.db: No such file "
                      "or directory; ./file.db: No such file or directory"},
        unusable_case{"database_is_a_directory",
                      [](dump_session& s) {
                          // The file has to go first, since a directory cannot be made under a
                          // name that is taken.
                          std::filesystem::remove(s.dir / "db/file.db");
                          s.dir.mkdir("db/file.db");
                      },
                      "file.db cannot be opened for reading and writing: DB/file.db: a directory, "
                      "not a file; ./file.db: No such file or directory"},
        unusable_case{"dbname_too_long",
                      [](dump_session& s) { s.env["DBNAME"] = "fourteen.chars"; },
                      "DBNAME=fourteen.chars is no database file name: at most 13 characters and "
                      "no directory part"},
        unusable_case{"dbname_with_a_directory",
                      [](dump_session& s) { s.env["DBNAME"] = "../file.db"; },
                      "DBNAME=../file.db is no database file name: at most 13 characters and no "
                      "directory part"},
        unusable_case{"header_cut",
                      [](dump_session& s) {
                          // The header is 376 bytes long, so the first 100 bytes end in the middle
                          // of it.
                          s.dir.write("db/file.db", s.dir.read("db/file.db").substr(0, 100));
                      },
                      "DB/file.db: header at byte 0 ends after 100 of 376 bytes"},
        // The name strings at 1460 + 4: 81 bytes of field names, then the 17 of the RN area.
        unusable_case{"record_names_cut",
                      [](dump_session& s) {
                          // The record names start at 1464 + 81 = 1545 and would end at 1562.
                          // Without the last 3 bytes the file has 1559, so the field names are
                          // still whole and the record names are not.
                          const std::string db = s.dir.read("db/file.db");
                          s.dir.write("db/file.db", db.substr(0, db.size() - 3));
                      },
                      "DB/file.db is 1559 bytes long, but its record-type names take the 17 "
                      "bytes from byte 1545 on"},
        unusable_case{
            "index_shorter_than_its_header",
            [](dump_session& s) { s.dir.write("db/field.idx", std::string("\1\0\2\0", 4)); },
            "DB/field.idx is 4 bytes long, shorter than its 12-byte header"},
        unusable_case{"index_lists_cut",
                      [](dump_session& s) {
                          s.dir.write(
                              "db/field.idx",
                              dictbuild::index_bytes({1, {0, 5}, {0, 0}, {}, {7}}).substr(0, 20));
                      },
                      cut_index},
        unusable_case{"index_count_negative",
                      [](dump_session& s) {
                          // The word at byte 6 is the count of tail words, as the message shows;
                          // -1 there must be refused before it is used as a size.
                          s.dir.write("db/field.idx",
                                      dictbuild::with_word(
                                          dictbuild::index_bytes({1, {0, 5}, {0}, {}, {}}), 6, -1));
                      },
                      "DB/field.idx: its header holds a negative count (2 key words, 1 B-tree map "
                      "entry, -1 tail words, 0 32-bit entries)"},
        unusable_case{"map_entry_names_no_field",
                      [](dump_session& s) {
                          // A map entry that holds 0 leads to the second key word, at byte 14.
                          // That word is 99 here, beyond the 14 fields of the dictionary.
                          write_index(s, {1, {0, 99}, {0}, {}, {}});
                      },
                      "DB/field.idx: B-tree map entry 1 (byte 18) holds 0, which leads to the "
                      "key-list word at byte 14; it names field 99, and the dictionary's fields "
                      "are 1 to 14"},
        unusable_case{"map_entry_outside_the_key_list",
                      [](dump_session& s) {
                          // The first entry, -1, leads to the first key word at byte 12 and
                          // passes. The second, 1, leads to byte 16, where the two-word list has
                          // already ended.
                          write_index(s, {1, {0, 5}, {-1, 1}, {}, {}});
                      },
                      "DB/field.idx: B-tree map entry 2 (byte 20) holds 1, which leads to byte 16, "
                      "outside the key list (2 words from byte 12)"}),
    [](const auto& p) { return p.param.name; });

// The wait itself is left out with the catalogue messages; errlog_test shows that the clock is
// never read once a tool has its own handler.
TEST(Afadump, AnUnusableDictionaryShowsNoCatalogueMessages) {
    dump_session s;
    // No dictionary was written in this session, which is enough to make it unusable.
    auto r = s.dump({"--dictionary"});
    EXPECT_EQ(r.status, 99);
    EXPECT_EQ(r.err.find("Message number"), std::string::npos) << r.err;
}

TEST(Afadump, OutputThatCannotBeWrittenEndsWithStatus4) {
    if (testing_util::on_windows) GTEST_SKIP() << "Windows has no device that is always full";
    dump_session s;
    ASSERT_EQ(s.compile("record-type order\nqty: 5\n").status, 0);
    testing_util::run_options o;
    // Puts the device in place of standard output. It can be opened like a file, but every write
    // to it fails for lack of space.
    o.extra_files[1] = "/dev/full";
    EXPECT_EQ(s.dump({}, o).status, 4);
    // The dictionary listing needs no compiled file, so its output is checked apart from that of
    // the ordinary dump.
    EXPECT_EQ(s.dump({"--dictionary"}, o).status, 4);
}

// Without standard output the listing must not land in the first file opened, the database
// file; a pipe nobody reads is an output that cannot be written.
TEST(Afadump, AClosedOrBrokenStandardOutputReachesNoFile) {
    struct output_case {
        const char* what;
        // How standard output is spoiled: closed before the program starts, or a pipe whose
        // reading end is already shut.
        bool closed, unread;
        int status;
    };
    // A closed output is accepted and ends with status 0, while a broken pipe counts as a failed
    // write and ends with 4.
    for (const auto& c : {output_case{"closed", true, false, 0},
                          output_case{"a pipe nobody reads", false, true, 4}}) {
        SCOPED_TRACE(c.what);
        dump_session s;
        ASSERT_EQ(s.compile("record-type order\nqty: 5\n").status, 0);
        // Kept from before the runs. A newly opened file gets the lowest free descriptor, which is
        // that of standard output when it is closed, so a stray listing would show up as changed
        // bytes here.
        const std::string dictionary = s.dir.read("db/file.db");
        testing_util::run_options o;
        o.close_stdout = c.closed;
        o.stdout_unread = c.unread;
        // One mode reads only the dictionary and the other the compiled file too, so the files are
        // opened in different numbers.
        for (const std::string mode : {"--dictionary", "--json"}) {
            EXPECT_EQ(s.dump({mode}, o).status, c.status) << mode;
            EXPECT_EQ(s.dir.read("db/file.db"), dictionary) << mode;
        }
    }
}

// The header counts are 16-bit numbers: the listing must end at 32767 records and fields too.
TEST(Afadump, DictionariesWithCountsOf32767AreListedWhole) {
    // 32767 is the largest value of int16_t. A counter of that type can never go past it, so a
    // loop that waits for this would not end.
    struct count_case {
        int16_t records, fields;
        std::vector<std::vector<std::string>> runs; // the compiled file exists only with few fields
    };
    // One count is at its limit in each case and the other is 1, so a failure shows which of the
    // two loops is at fault.
    for (const auto& c :
         {count_case{32767, 1, {{"--dictionary"}, {"--json", "--dictionary"}, {}, {"--json"}}},
          count_case{1, 32767, {{"--dictionary"}, {"--json", "--dictionary"}}}}) {
        SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.fields) +
                     " fields");
        dump_session s;
        s.dict = e2e::counted_dictionary(c.records, c.fields);
        s.write_dictionary();
        // An RN area without names, so that each record's name is found at once: a scan for
        // each of 32767 names through a full area would take most of a second per run.
        const int32_t sr_at = dictbuild::layout_of(c.records, c.fields, 0).Q + 2;
        // Has to come after write_dictionary, which writes the file whole and would put the old
        // word back.
        s.dir.write("db/file.db", dictbuild::with_word(s.dir.read("db/file.db"),
                                                       static_cast<std::size_t>(sr_at), 0));
        if (c.fields < 100) {
            // An empty source still gives a compiled file, one without any attributes, which the
            // runs without --dictionary need.
            ASSERT_EQ(s.compile("").status, 0);
        }
        for (const auto& args : c.runs) {
            auto r = s.dump(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            // The text listing is checked in detail; for the other runs a clean end with nothing
            // on standard error is enough.
            if (args == std::vector<std::string>{"--dictionary"}) {
                // rfind with position 0 looks only at the very start, so this tests that the
                // listing begins with the counts.
                EXPECT_EQ(r.out.rfind(std::to_string(c.records) + " record types, " +
                                          std::to_string(c.fields) + " fields\n",
                                      0),
                          0u);
                // The last record must be reached. Nothing follows its colon, because the name
                // area was emptied above.
                EXPECT_NE(r.out.find("record type " + std::to_string(c.records) + ": \n"),
                          std::string::npos);
                // Each field's line has this type name once, so the number of matches is the
                // number of fields listed: too few means an early stop, too many a repeat.
                std::size_t listed = 0;
                for (std::size_t at = r.out.find("short numeric"); at != std::string::npos;
                     at = r.out.find("short numeric", at + 1))
                    ++listed;
                EXPECT_EQ(listed, static_cast<std::size_t>(c.fields));
            }
        }
    }
}

struct usage_case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // Only the start of the error output is compared, since the usage text follows it.
    std::string err_start;
};

// Covers wrong arguments and, in the same test, --help, which is no error and ends with status 0.
class Usage : public ::testing::TestWithParam<usage_case> {};

TEST_P(Usage, WrongArgumentsEndWithStatus1) {
    const usage_case& c = GetParam();
    dump_session s;
    // Neither a dictionary nor a compiled file has been written, so the arguments must be judged
    // before any file is opened.
    auto r = s.dump(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
    // Usage that was asked for goes to standard output; after a mistake it goes to standard error
    // and standard output stays empty.
    if (c.status == 0) {
        EXPECT_EQ(r.out.substr(0, 22), "Usage: afadump [--json");
    } else {
        EXPECT_NE(r.err.find("Usage: afadump"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Afadump, Usage,
    ::testing::Values(
        usage_case{"unknown_option", {"--jason"}, 1, "afadump: unknown option --jason\n"},
        usage_case{"two_files", {"a.afa", "b.afa"}, 1, "afadump: more than one file\n"},
        usage_case{"dictionary_with_a_file",
                   {"--dictionary", "a.afa"},
                   1,
                   "afadump: --dictionary takes no file\n"},
        usage_case{"help", {"--help"}, 0, ""}),
    [](const auto& p) { return p.param.name; });

// ---- the dictionary listing ------------------------------------------------------------------

TEST(Afadump, DictionaryListsEveryRecordTypeWithItsFields) {
    dump_session s;
    s.write_dictionary();
    auto r = s.dump({"--dictionary"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 25 is the length of the expected text, so this checks the start of the listing.
    EXPECT_EQ(r.out.substr(0, 25), "3 record types, 14 fields");
    // The parts include the unusual fields: number 9 is listed although it can have no attributes,
    // a type without a name shows as its number, and a record type without fields still gets its
    // heading.
    for (const char* part : {"\nrecord type 1: cust\n      1  name     string            30\n",
                             "\n      9  hidden   never matched      4\n",
                             "\n     13  odd      type 9             4\n",
                             "\nrecord type 2: order\n      5  qty      short numeric      4\n",
                             "\nrecord type 3: empty\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
    // In the standard dictionary every field belongs to a record type, so this heading must not
    // appear.
    EXPECT_EQ(r.out.find("fields of no record type"), std::string::npos);

    r = s.dump({"--json", "--dictionary"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto j = json::parse(r.out);
    ASSERT_TRUE(j) << r.out;
    const auto dict = e2e::standard_dictionary();
    const json::value& records = (*j)["records"];
    // Fatal, because the loop below reads all three records.
    ASSERT_EQ(records.items.size(), 3u);
    std::size_t listed = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // Records are counted from 0 here, while the dictionary's fields name them from 1, hence
        // the i + 1 below.
        EXPECT_EQ(records[i]["name"].s, dict.records[i]);
        for (const auto& f : records[i]["fields"].items) {
            // The field's own number picks the dictionary entry it is compared with, so the order
            // of the fields within a record does not matter here.
            const auto& df = dict.fields[static_cast<std::size_t>(f["number"].n) - 1];
            EXPECT_EQ(f["name"].s, df.name);
            EXPECT_EQ(f["type"].n, df.type);
            EXPECT_EQ(f["length"].n, df.len);
            EXPECT_EQ(df.rec, static_cast<int16_t>(i + 1));
            ++listed;
        }
    }
    // The loop only sees fields that are listed; the total shows whether one was left out.
    EXPECT_EQ(listed, dict.fields.size());
    // A record type without fields must be present with an empty list.
    EXPECT_TRUE(records[2]["fields"].items.empty());
}

} // namespace
