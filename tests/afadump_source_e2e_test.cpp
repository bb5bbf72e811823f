// afadump --source end to end: a source compiled by attrcomp comes back as a source that
// attrcomp compiles into the very same file; what no source can write is refused.
#include "tests/compile_session.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using e2e::compile_session;

// Each round trip compiles a source with attrcomp, keeps the bytes of db/lkorva.afa, lets afadump
// --source write a source from that file and compiles the result over it, so that the two files
// can be compared byte for byte. A session holds the directory, dictionary and environment that
// the programs share, so whatever a case changes there must be set before the step that reads it.
// Further tests pin the exact text, rewrite the addresses in a compiled file to check the order of
// output, and alter a file or dictionary after compiling to check the refusals.
const std::string afadump = testing_util::build_path(AFADUMP_PATH);

// Names that need escapes, qualification or cannot be reached at all.
dictbuild::description awkward_names() {
    // Records and fields are both numbered from 1 by their place in these lists, and the second
    // value of a field is the number of its record. Inserting an entry in the middle therefore
    // shifts every later number, including those in the comments beside the fields.
    dictbuild::description d;
    d.records = {"cust", "order", "sp ace", "9lives", "a.b", "\xc9lan", "rec\nnl", "cust"};
    d.fields = {
        {"a b", 1, 30, 5},        // 1
        {"x:y", 1, 6, 2},         // 2
        {"p=q", 1, 4, 1},         // 3
        {"back\\slash", 1, 8, 3}, // 4
        {" lead", 1, 10, 4},      // 5
        {"hour", 1, 5, 7},        // 6
        {"unique", 1, 6, 2},      // 7
        {"$d", 1, 6, 2},          // 8
        {"p.q", 1, 6, 2},         // 9
        {"'q", 1, 30, 5},         // 10
        {"c,)", 1, 6, 2},         // 11
        {"tab\there", 1, 8, 8},   // 12
        {"dup", 1, 4, 1},         // 13
        {"dup", 1, 4, 1},         // 14 never reached: 13 comes first
        {"new\nline", 1, 6, 2},   // 15 only a default can name it
        {"custno", 2, 6, 2},      // 16
        {"ref", 2, 30, 5},        // 17
        {"f", 3, 6, 2},           // 18
        {"n", 4, 6, 2},           // 19
        {"m", 5, 6, 2},           // 20
        {"e", 6, 6, 2},           // 21
        {"k", 7, 6, 2},           // 22
        {"lost", 8, 6, 2},        // 23 in the second "cust", which no lookup finds
        {"record-type", 1, 4, 1}, // 24
    };
    return d;
}

// A compile session that can also run afadump --source. Extra arguments follow the option, and
// with none the program has to find the compiled file through the session's own surroundings.
struct source_session : compile_session {
    testing_util::run_result source(const std::vector<std::string>& args = {}) const {
        std::vector<std::string> all{"--source"};
        all.insert(all.end(), args.begin(), args.end());
        return run(afadump, all);
    }
};

// Every line of a DOS text ends in CR LF.
bool dos_text(const std::string& t) {
    // The test for i == 0 comes first so that t[-1] is never read. A CR without an LF after it
    // passes, which the FYI text with a CR inside it relies on.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) return false;
    // No text at all counts as good, since an empty source comes back empty. Otherwise the last
    // line must be complete: "a\r\nb" fails here although its only LF has a CR.
    return t.empty() || t.back() == '\n';
}

// One source to compile and bring back. A null datetp leaves DATETP out of the session's
// environment. The source is a std::string because one case builds its text at run time.
struct round_trip {
    const char* name;
    bool awkward; // the dictionary of awkward names, else the standard one
    const char* datetp;
    std::string source;
};

// The name gtest gives a case of a table.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
    // gtest accepts only letters, digits and underscores here and wants each name once per suite,
    // so the names in the tables must keep to that.
    return c.param.name;
}

// The sources use attrcomp's syntax inside C++ literals, so each backslash is doubled:
// "tab\\\there" is a backslash, a real tab and "here". Several defaults pair a value with an
// offset whose sum is larger than the value itself may be: (9999, 10001) makes 20000, while the
// items for that field stop at 9999. The long rate item is joined with std::string(253, '0'),
// giving 1e-254 written without an exponent.
const round_trip round_trips[] = {
    {"EmptySource", false, nullptr, ""},
    {"EveryStatementAndDefaultKind", false, nullptr,
     "record-type order\n"
     "qty: (7, -2) not 1, 3-5, > 10, <-3,>=-9, <= 4\n"
     "HELP=Quantity\n"
     "record-type cust\n"
     "name: ('Smith') 'Smith', 'Jones' not 'X\\'s'\n"
     "FYI='Given'\n"
     "HELP=Name of the customer   \n"
     "ERROR=''\n"
     "custno: (unique, 1000) >= 1000, < 999999999\n"
     "since: (today, -7) 1/1/80 - 12/31/2077, >= 2/29/88\n"
     "today: (since)\n"
     "note: (note)\n"
     "shortno: ($LIMIT)\n"
     "odd: ($)\n"
     "\n"
     "record-type order\n"
     "total: (1.5, 150) 0 - 99999999999.99\n"
     "at: (hour, 90) 8:00-18:00, 12:\n"
     "rate: (1e5) 0.5, -.25, < 3\n"
     "custno: (cust.custno, 5)\n"
     "record-type cust\n"
     "balance: ($CREDIT, 150) -.05 - 99999.99, <= 0\n"
     "record-type empty\n"},
    {"ReferencesThatNeedTheirRecordType", false, nullptr,
     "record-type cust\n"
     "since: (cust.today)\n"
     "today: (today)\n"
     "record-type order\n"
     "custno: (cust.custno)\n"
     "qty: (qty)\n"},
    {"ValuesOneLiteralCannotWrite", false, nullptr,
     "record-type order\n"
     "qty: (9999, 10001)\n"
     "total: (0.1, 2)\n"
     "at: (23:30, 60)\n"
     "rate: (0.1, 3)\n"
     "custno: (999999999, 500000001)\n"
     "record-type cust\n"
     "since: (1/1/1901, -100)\n"
     "today: (*, 5)\n"
     "balance: (9999999.99, 999999999)\n"
     "shortno: (-999999999, -999999999)\n"},
    {"LargeAmountsAndFloatsThatNeedMoreThanTwoDecimals", false, nullptr,
     "record-type order\n"
     "total: (1e-5)\n"
     "rate: (1e300)\n"},
    {"MoreLargeAmounts", false, nullptr,
     "record-type order\n"
     "total: (99999999999.99e5, 123456789)\n"},
    {"FloatsBeyondTheirRange", false, nullptr,
     "record-type order\n"
     "rate: (-1e999) -0, 0\n"},
    {"NegativeZeros", false, nullptr,
     "record-type order\n"
     "rate: (-0)\n"
     "total: (-0)\n"},
    {"OffsetsAlone", false, nullptr,
     "record-type order\n"
     "at: (hour, 20000)\n"
     "qty: ($N, -40000)\n"
     "total: (total, 7)\n"
     "rate: (rate, -3)\n"
     "record-type cust\n"
     "since: (today, 32767)\n"
     "balance: ($X, -999999999)\n"
     "custno: (unique, 999999999)\n"
     "today: (today, -30)\n"},
    {"ItemsOfEveryType", false, nullptr,
     "record-type cust\n"
     "since: 1/1/00 - 12/31/00, 8/3/2079, < 1/1/1901, >= 12/31/2077\n"
     "balance: -9999999.99 - 9999999.99, 0, > -.05\n"
     "custno: -999999999 - 999999999, 0\n"
     "record-type order\n"
     "qty: -9999 - 9999, 0\n"
     "total: -99999999999.99 - 99999999999.99, .5, -0.00\n"
     "at: 0:00 - 23:59, 12:\n"
     "rate: 0.1, -0, .000000000000000000000000000001, 123456789012345678901234567890, "
     "0.30000000000000004, ." +
         std::string(253, '0') + "1\n"},
    {"DayMonthYear", false, "EU",
     "record-type cust\n"
     "since: (31/12/1999, 1) 1/1/00 - 31/12/2077, >= 29.2.88\n"},
    {"YearMonthDay", false, "IS",
     "record-type cust\n"
     "since: (1999/12/31, 1) 00/1/1 - 2077/12/31, <= 2079/8/3\n"},
    {"EscapesInTexts", false, nullptr,
     "record-type cust\n"
     "name: ('it\\'s a \\\\ back') 'a,b', '(x)', ' lead', 'tab\there', '\x84\xff' not ''\n"
     "HELP=\\ leading blank and trailing \\\\\n"
     "FYI='quote \\' and backslash \\\\ and CR\r here'\n"
     "ERROR='\x01\x7f'\n"
     "note: ($a\\ b\\)c)\n"
     "HELP=x\n"
     "balance: ($x\\,y\\ z\nnew)\n"
     "HELP=\\\\\n"
     "custno: ($\\\\)\n"
     "HELP=\\\t\n"
     "since: ($)\n"
     "HELP='quoted' \\\n"
     "and continued\n"},
    {"StatementsInTheOrderOfTheirBlocks", false, nullptr,
     "record-type order\n"
     "rate:\n"
     "ERROR='e'\n"
     "HELP=h\n"
     "FYI='f'\n"
     "record-type cust\n"
     "note: 'x'\n"
     "FYI='n'\n"
     "HELP=nh\n"
     "record-type order\n"
     "qty: 1\n"
     "record-type cust\n"
     "name:\n"},
    {"NamesThatNeedEscapesOrQualification", true, nullptr,
     "record-type cust\n"
     "a\\ b: ($na\\)me) 'o\\'k' not 'b\\\\s'\n"
     "x\\:y: (new\nline) > 0\n"
     "p\\=q: (9999, 10001) 1, -9999 - 9999\n"
     "back\\\\slash: (01/01/1901, -5) >= 1/1/1901\n"
     "\\ lead: (9999999.99, 100) <= 9999999.99\n"
     "hour: (hour, 90) 00:00 - 23:59\n"
     "unique: (cust.unique)\n"
     "$d: (cust.$d)\n"
     "p.q: (cust.p.q, -3)\n"
     "'q: (cust.'q)\n"
     "c\\,\\): (c\\,\\))\n"
     "tab\\\there: (1e300) 1.5\n"
     "dup: 5\n"
     "record-type order\n"
     "custno: (cust.x:y)\n"
     "ref: (cust.a\\ b)\n"
     "record-type sp\\ ace\n"
     "f: (\xc9lan.e)\n"
     "record-type 9lives\n"
     "n: (sp\\ ace.f)\n"
     "record-type a.b\n"
     "m: (m)\n"
     "record-type \xc9lan\n"
     "e: (rec\nnl.k)\n"},
};

// The fixture carries no state. Each case makes its own session inside the test, so no dictionary,
// environment or compiled file passes from one case to the next.
class SourceRoundTrip : public ::testing::TestWithParam<round_trip> {};

TEST_P(SourceRoundTrip, CompilesToTheSameFile) {
    const round_trip& c = GetParam();
    source_session s;
    // Dictionary and DATETP are set before the first compile and stay for the whole case. The dump
    // has to write dates in the order the second compile reads: 31/12/1999 under EU is 1999/12/31
    // under IS.
    if (c.awkward) s.dict = awkward_names();
    if (c.datetp) s.env["DATETP"] = c.datetp;
    auto first = s.compile(c.source);
    ASSERT_EQ(first.status, 0) << first.err;
    // The bytes are kept now because the second compile writes to the same path.
    const std::string compiled = s.dir.read("db/lkorva.afa");

    auto written = s.source();
    ASSERT_EQ(written.status, 0) << written.err;
    // A dump that succeeds must also be silent; a warning beside status 0 fails the case.
    EXPECT_EQ(written.err, "");
    EXPECT_TRUE(dos_text(written.out)) << written.out;
    // The line-end check would let any complete lines through, so an empty source needs this
    // stricter test of its own.
    if (c.source.empty()) {
        EXPECT_EQ(written.out, "");
    }

    // The written text goes in unchanged, CR LF included, so attrcomp must read DOS line ends as
    // it reads the plain LF of the table.
    auto second = s.compile(written.out);
    ASSERT_EQ(second.status, 0) << second.err << "\nsource:\n" << written.out;
    // Comparing whole files covers the order of the blocks and their addresses as well as their
    // content, so a source that means the same but lists its statements in another order would
    // fail.
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), compiled) << "source:\n" << written.out;
}

INSTANTIATE_TEST_SUITE_P(Sources, SourceRoundTrip, ::testing::ValuesIn(round_trips),
                         case_name<round_trip>);

TEST(SourceRoundTripOfTheExample, CompilesToTheSameFile) {
    source_session s;
    const std::string example = testing_util::build_path(EXAMPLE_DIR);
    // The dictionary comes from the example's own shop.dict, built by the mkdict program into db,
    // instead of from the session's description. It must exist before attrcomp runs.
    auto made =
        s.run(testing_util::build_path(MKDICT_PATH), {example + "/shop.dict", s.dir / "db"});
    ASSERT_EQ(made.status, 0) << made.err;
    auto first = s.attrcomp_run({example + "/shop.atr"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string compiled = s.dir.read("db/lkorva.afa");
    // Here the compiled file is named on the command line, where the table cases leave it to be
    // found.
    auto written = s.source({s.afa_path()});
    ASSERT_EQ(written.status, 0) << written.err;
    // The source goes through a real file in the session's directory, as a user would do it, and
    // is then compiled by its relative name.
    s.dir.write("back.atr", written.out);
    auto second = s.attrcomp_run({"back.atr"});
    ASSERT_EQ(second.status, 0) << second.err << written.out;
    EXPECT_EQ(s.dir.read("db/lkorva.afa"), compiled) << written.out;
}

TEST(SourceOutput, IsTheStatementsInDosText) {
    source_session s;
    ASSERT_EQ(s.compile("record-type order\n"
                        "at: (hour, 90) 8:00-18:00\n"
                        "HELP=Opening hours\n"
                        "record-type cust\n"
                        "since: (today) 1/1/80 - 12/31/2077\n"
                        "balance: (12.5, 150) -.05 - 99999.99\n")
                  .status,
              0);
    auto r = s.source();
    ASSERT_EQ(r.status, 0) << r.err;
    // Values come out in one fixed form: 8:00 as 08:00, 1/1/80 as 01/01/1980, -.05 as -0.05. The
    // offset of a constant is worked in, 12.50 plus 150 hundredths giving 14.00, while (hour, 90)
    // keeps its offset because hour has no fixed value to add it to.
    EXPECT_EQ(r.out, "record-type order\r\n"
                     "at: (hour, 90) 08:00 - 18:00\r\n"
                     "HELP = Opening hours\r\n"
                     "record-type cust\r\n"
                     "since: (today) 01/01/1980 - 12/31/2077\r\n"
                     "balance: (14.00) -0.05 - 99999.99\r\n");
}

// Every pointer field of a compiled file moved by fn: the records, items and texts keep their
// places, only the addresses differ.
std::string with_addresses(std::string bytes, const afa::file& f, uint32_t (*fn)(uint32_t)) {
    // Reads four bytes, lowest first, as an address and writes the moved one back in the same
    // order. The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended into the
    // higher bits where char is signed.
    auto move = [&](std::size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        // Zero is the null pointer and must stay so; fn would turn it into an address where
        // nothing lies.
        if (v == 0) return;
        v = fn(v);
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    // The walk starts after an 8-byte header and must step exactly as the file is laid out,
    // because one wrong size would make every later move hit the wrong bytes.
    std::size_t at = 8;
    for (const afa::record& r : f.records) {
        // The default's value holds an address only for kind 4 with a text. For other defaults the
        // same bytes are left alone, since moving them would change the content.
        if (r.dflt_kind == 4 && r.dflt_text) move(at + 2);
        for (std::size_t p : {12, 18, 22, 26, 30})
            move(at + p);
        // A record takes 34 bytes, its last pointer being at 30 to 33, and its items follow at
        // once with 22 bytes each. In an item, the pointer at 10 is moved only for kind 's', the
        // one at 18 in each.
        at += 34;
        for (const afa::item& it : r.items) {
            if (it.kind == 's') move(at + 10);
            move(at + 18);
            at += 22;
        }
    }
    // After the last item comes the table of 4-byte addresses, one for each entry. The texts
    // behind it hold no addresses and stay untouched.
    for (std::size_t n = 0; n < f.table.size(); ++n)
        move(at + 4 * n);
    return bytes;
}

// The mapping a -> 0x7ffffff0 - a falls as a rises, so 0x1000 becomes 0x7fffeff0 and 0x2000
// becomes 0x7fffdff0: what was made first now lies highest.
TEST(SourceOfAnotherAllocator, ComesInTheOrderOfItsAddressesAndCompilesToTheSameContent) {
    source_session s;
    ASSERT_EQ(s.compile("record-type cust\n"
                        "name: ('a') 'b', 'c'\n"
                        "ERROR='e'\n"
                        "FYI='f'\n"
                        "HELP=h\n"
                        "custno: (unique)\n"
                        "record-type order\n"
                        "qty: 1, 2\n")
                  .status,
              0);
    const std::string ours = s.dir.read("db/lkorva.afa");
    // Runs afadump anew at each call, so it shows the file as it stands at that moment. The first
    // call must come before the file is overwritten below.
    const auto dump = [&] { return s.run(afadump, {"--json"}).out; };
    const std::string content = dump();
    // Addresses given out downwards: the last block made has the lowest.
    s.dir.write("db/lkorva.afa",
                with_addresses(ours, s.compiled(), [](uint32_t a) { return 0x7ffffff0u - a; }));
    auto r = s.source();
    ASSERT_EQ(r.status, 0) << r.err;
    // Record types, fields and the HELP, FYI and ERROR statements come in reverse of the source
    // above. The items 'b', 'c' and 1, 2 keep their order, because that order is part of the
    // content and does not follow from addresses.
    EXPECT_EQ(r.out, "record-type order\r\n"
                     "qty: 1, 2\r\n"
                     "record-type cust\r\n"
                     "custno: (unique)\r\n"
                     "name: ('a') 'b', 'c'\r\n"
                     "HELP = h\r\n"
                     "FYI = 'f'\r\n"
                     "ERROR = 'e'\r\n");
    ASSERT_EQ(s.compile(r.out).status, 0);
    EXPECT_EQ(dump(), content);
    // Equal content with different bytes: the new source creates its blocks in another order. This
    // also shows that the comparison of the JSON did not pass merely because the old file was
    // back.
    EXPECT_NE(s.dir.read("db/lkorva.afa"), ours);
}

// One compiled file that --source must turn down. The change is a plain function pointer, so the
// lambdas in the table cannot capture and get everything through the session.
struct refused_file {
    const char* name;
    std::string source;
    // Made after the compile: the dictionary or the compiled file changed.
    void (*change)(source_session& s);
    std::string message; // after "afadump: PATH: "
};

// The last text of the file, its final byte before the NUL, set to c.
void last_text_byte(source_session& s, char c) {
    // The file must end in a text of at least one character. Replacing a byte keeps every length
    // and address valid, so "ab" becomes "a" and c, and the file stays well formed apart from that
    // text.
    std::string bytes = s.dir.read("db/lkorva.afa");
    bytes[bytes.size() - 2] = c;
    s.dir.write("db/lkorva.afa", bytes);
}

// Three of these files can be read but not expressed as a source, and their messages name the
// field and the reason. The last is damaged, so its message gives an offset instead.
const refused_file refused_files[] = {
    {"HelpEndingInABlank", "record-type cust\nname:\nHELP=ab\n",
     [](source_session& s) { last_text_byte(s, ' '); },
     "no source compiles to this file: field 1 (cust.name): its HELP text ends in a blank, "
     "which the HELP reader drops\n"},
    {"TextHoldingANewline", "record-type cust\nname: 'ab'\n",
     [](source_session& s) { last_text_byte(s, '\n'); },
     "no source compiles to this file: field 1 (cust.name): the text of item 1 holds a "
     "newline\n"},
    {"FieldNoLongerFirstOfItsName", "record-type cust\nshortno: 5\n",
     [](source_session& s) {
         // Index 1 is field 2. The compiled file still refers to field 12, but a source saying
         // cust.shortno would now reach field 2. The dictionary must be written out by hand, as no
         // compile follows to do it.
         s.dict.fields[1].name = "shortno"; // field 2, before field 12
         s.write_dictionary();
     },
     "no source compiles to this file: field 12 (cust.shortno): it has the same name as field "
     "2 of its record type, which the lookup finds first\n"},
    {"Damage", "record-type cust\nname:\n",
     [](source_session& s) {
         std::string bytes = s.dir.read("db/lkorva.afa");
         // The header fills bytes 0 to 7 and the first field's default kind is byte 8, which makes
         // 9 its pad.
         bytes[9] = 1; // the pad after the default kind
         s.dir.write("db/lkorva.afa", bytes);
     },
     "at offset 9: the pad byte after the default kind of field 1 is 0x01; expected 0\n"},
};

class SourceRefused : public ::testing::TestWithParam<refused_file> {};

// The source must compile cleanly first, so that the refusal can come only from the change made
// afterwards. The exact match of the error text also rules out further messages.
TEST_P(SourceRefused, WithTheFieldAndTheReasonStatus3AndNoOutput) {
    const refused_file& c = GetParam();
    source_session s;
    ASSERT_EQ(s.compile(c.source).status, 0);
    c.change(s);
    auto r = s.source();
    EXPECT_EQ(r.status, 3);
    // The reason may lie in a late field, yet nothing may have been written before it is found: a
    // partial source could be mistaken for a whole one.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "afadump: " + s.afa_path() + ": " + c.message);
}

INSTANTIATE_TEST_SUITE_P(Files, SourceRefused, ::testing::ValuesIn(refused_files),
                         case_name<refused_file>);

TEST(SourceOption, GoesWithNeitherJsonNorDictionary) {
    source_session s;
    // Both orders are tried, --source first and last, which is why run is used directly: source()
    // would put the option in front. The first pair spells out its type so that the element type
    // of the list can be deduced.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--source", "--json"}, {"--dictionary", "--source"}}) {
        auto r = s.run(afadump, args);
        // Wrong options give status 1, apart from the 3 of a refused file. Nothing has been
        // compiled in this session, so the complaint must not depend on a file being there.
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("--source goes with neither --json nor --dictionary"),
                  std::string::npos)
            << r.err;
    }
}

} // namespace
