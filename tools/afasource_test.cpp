/*
 * Checks that a compiled attribute file turns back into source text, or is refused with the right
 * field, cause and reason. A builder plays the compiler: its calls add to the last field statement
 * and take addresses from one rising counter, so the order of the calls is the order the writer
 * must recover. Two tables of cases hold functions that first change a shared dictionary and then
 * make the statements. The tests hand the finished file and the same changed dictionary to
 * source_of and compare the outcome exactly. A builder needs a field call before the calls that
 * add to a statement.
 */
#include "support/values.h"
#include "testing/slots.h"
#include "tools/afasource.h"

#include <algorithm>
#include <deque>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace {

using afasource::cause;

// Entry 0 of both lists is a placeholder, because record types and fields are numbered from 1. The
// name custno occurs in both record types, as fields 2 and 9, so cases can tell a bare reference
// from a qualified one. The cases rely on these numbers, lengths and types: a change here alters
// expected text further down.
afaview::dictionary_info base_dictionary() {
    afaview::dictionary_info d;
    d.records = {"", "cust", "order"};
    d.fields = {
        {},
        {1, 30, 5, "name"},    // 1
        {1, 6, 2, "custno"},   // 2
        {1, 8, 3, "since"},    // 3
        {1, 10, 4, "balance"}, // 4
        {2, 4, 1, "qty"},      // 5
        {2, 12, 6, "total"},   // 6
        {2, 5, 7, "at"},       // 7
        {2, 8, 8, "rate"},     // 8
        {2, 6, 2, "custno"},   // 9
        {1, 20, 5, "note"},    // 10
    };
    return d;
}

using slots::i16;
using slots::i32;

// A compiled file made statement by statement, each block at the next address, as attrcomp
// gives them out.
class file_builder {
  public:
    // The table is indexed by field number, with an entry for the unused number 0. Zero stands for
    // a field without a statement until field puts an address there.
    explicit file_builder(const afaview::dictionary_info& d) : table_(d.fields.size(), 0) {}

    // n has to be an index of the dictionary the builder was made with. A first call takes address
    // 52, and a second with nothing between takes 88.
    afa::record& field(int16_t n) {
        // Pushing at the end of a deque leaves references to its elements valid, so a returned
        // record stays usable after later field calls. A vector could move the records.
        records_.push_back({});
        afa::record& r = records_.back();
        r.field = n;
        table_[static_cast<std::size_t>(n)] = take();
        return r;
    }
    // The defaults and items of the last field statement.
    afa::record& last() { return records_.back(); }
    // Kind and value sit in the record itself, so this uses up no address.
    void dflt(uint8_t kind, afa::slot value = {}) {
        last().dflt_kind = kind;
        last().dflt_value = value;
    }
    // The name is a block of its own, with an address after its record and before any item or
    // message made later.
    void name_default(const std::string& name) {
        dflt(2);
        last().dflt_name = name;
        last().name_ptr = take();
    }
    // A text default keeps its address in the default's slot, where other kinds keep a value or an
    // offset.
    void text_default(const std::string& text) {
        afa::slot s{};
        set_i32(s, static_cast<int32_t>(take()));
        dflt(4, s);
        last().dflt_text = text;
    }
    void field_default(int16_t target, afa::slot offset = {}) {
        dflt(6, offset);
        last().dflt_field = target;
    }
    // The item is pushed before link runs, so the size link sees already counts it: a first item's
    // address lands in ranges, a second's in the next of the first.
    void item(uint8_t kind, afa::slot high, afa::slot low = {}) {
        last().items.push_back({kind, low, high, 0, std::nullopt});
        link(take());
    }
    void text_item(const std::string& text) {
        link(take());
        afa::slot s{};
        set_i32(s, static_cast<int32_t>(take()));
        // The address of the text takes the place of the high value, and the text itself is kept
        // beside it.
        last().items.push_back({'s', {}, s, 0, text});
    }
    void help(const std::string& t) { message(last().help_msg, last().help_ptr, t); }
    void fyi(const std::string& t) { message(last().fyi_msg, last().fyi_ptr, t); }
    void error(const std::string& t) { message(last().error_msg, last().error_ptr, t); }

    afa::file done() const {
        afa::file f{};
        f.table = table_;
        // Entry 0 is not a field: the eleven entries of the base dictionary give a count of 10.
        f.field_count = static_cast<uint16_t>(table_.size() - 1);
        f.records.assign(records_.begin(), records_.end());
        // Sorting by field number removes the order of the calls from the list. It survives in the
        // addresses alone, so the writer cannot pass by following the list.
        std::sort(f.records.begin(), f.records.end(),
                  [](const afa::record& a, const afa::record& b) { return a.field < b.field; });
        return f;
    }

  private:
    std::deque<afa::record> records_;
    std::vector<uint32_t> table_;
    uint32_t next_ = 16;

    // The counter moves before it is returned, so no block gets address 0, which the table uses
    // for a field without a statement.
    uint32_t take() { return next_ += 36; }
    void link(uint32_t address) {
        afa::record& r = last();
        if (r.items.size() <= 1)
            r.ranges = address;
        else
            r.items[r.items.size() - 2].next = address;
    }
    // The address is taken at the call, so fyi before help puts FYI first in the source, whatever
    // the order of the record's members.
    void message(std::optional<std::string>& text, uint32_t& ptr, const std::string& t) {
        text = t;
        ptr = take();
    }
};

// Converts each LF, including one inside a name or a default, and leaves a carriage return already
// there as it is.
std::string dos(const std::string& lf) {
    std::string out;
    for (char c : lf)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The text in what becomes part of the generated test's name, so it must be unique in its table
// and made of letters, digits and underscores. The lambdas convert to plain function pointers
// because they capture nothing.
struct source_case {
    const char* what;
    void (*tweak)(afaview::dictionary_info& d);
    void (*statements)(file_builder& b);
    std::string source; // LF lines; the writer gives them as CR LF
};

// GoogleTest finds this through the argument's type and prints the case's name on failure instead
// of the bytes of the struct.
void PrintTo(const source_case& c, std::ostream* os) {
    *os << c.what;
}

void same(afaview::dictionary_info&) {}

const source_case sources[] = {
    {"FieldsInTheOrderOfTheirRecordsAndARecordTypeWhereItChanges", same,
     [](file_builder& b) {
         // Field 10 is of cust, 7 and 5 are of order, and 2 is of cust again. That makes three
         // record-type statements, with none between 7 and 5.
         b.field(10);
         b.field(7);
         b.field(5);
         b.field(2);
     },
     "record-type cust\nnote:\nrecord-type order\nat:\nqty:\nrecord-type cust\ncustno:\n"},
    {"MessagesInTheOrderOfTheirTexts", same,
     [](file_builder& b) {
         b.field(2);
         b.fyi("f");
         b.help("h");
         b.error("e");
     },
     "record-type cust\ncustno:\nFYI = 'f'\nHELP = h\nERROR = 'e'\n"},
    {"EveryDefaultKindOfAValueField", same,
     [](file_builder& b) {
         b.field(3);
         b.dflt(1, i16(7));
         b.field(2);
         b.dflt(5, i32(1000));
         b.field(4);
         b.name_default("CREDIT");
         b.field(7);
         // 130 is hours and minutes, 1:30, while the source gives the offset in minutes: 1 * 60 +
         // 30 = 90.
         b.dflt(3, i16(130));
         b.field(9);
         b.field_default(2, i32(-5));
         b.field(5);
         // qty has length 4 and 20000 has five digits, so the expected source adds an offset: 9999
         // + 10001 = 20000.
         b.dflt(4, i16(20000));
     },
     "record-type cust\nsince: (today, 7)\ncustno: (unique, 1000)\nbalance: ($CREDIT)\n"
     "record-type order\nat: (hour, 90)\ncustno: (cust.custno, -5)\nqty: (9999, 10001)\n"},
    {"EveryItemKindAndNot", same,
     [](file_builder& b) {
         b.field(5);
         b.last().negated = 1;
         b.item('=', i16(1));
         // The high end comes first in the call and the low end second, so this is -3 to 5.
         b.item('-', i16(5), i16(-3));
         b.item('<', i16(-3));
         b.item('>', i16(10));
         // The two characters are added into one byte: 60 + 61 = 121 for <=, and 62 + 61 = 123 for
         // >= on the next line.
         b.item('<' + '=', i16(4));
         b.item('>' + '=', i16(-9));
     },
     "record-type order\nqty: not 1, -3 - 5, < -3, > 10, <= 4, >= -9\n"},
    {"StringDefaultsAndTexts", same,
     [](file_builder& b) {
         b.field(1);
         b.text_default("Smith");
         b.last().negated = 1;
         b.text_item("Smith");
         b.text_item("");
         b.field(2);
         // An empty name still leaves its $ in the source.
         b.name_default("");
         b.field(10);
         b.field_default(10);
     },
     "record-type cust\nname: ('Smith') not 'Smith', ''\ncustno: ($)\nnote: (note)\n"},
    {"EscapesWhereTheScannerWouldStop",
     [](afaview::dictionary_info& d) {
         d.records[2] = "sp ace";
         // A blank, a colon, an equals sign and a backslash in a field name each come out with a
         // backslash in front.
         d.fields[5].name = " a b:c=d\\";
     },
     [](file_builder& b) {
         b.field(5);
         b.help(" lead\\");
         b.fyi("it's \\");
         b.error("\t(a,b)");
         // The field's type decides how a $ name is written. On balance, an amount, the comma is
         // escaped and a newline passes; on name, a string, the comma stands as it is.
         b.field(4);
         b.name_default("a,b) c\nd");
         b.field(1);
         b.name_default("a,b) c");
         b.text_item("'");
     },
     "record-type sp\\ ace\n\\ a\\ b\\:c\\=d\\\\:\nHELP = \\ lead\\\\\nFYI = 'it\\'s \\\\'\n"
     "ERROR = '\t(a,b)'\nrecord-type cust\nbalance: ($a\\,b\\)\\ c\nd)\n"
     "name: ($a,b\\)\\ c) '\\''\n"},
    {"ReferencesQualifiedWhereTheBareNameFindsAnotherField",
     [](afaview::dictionary_info& d) {
         // Bare, these names would be taken for something else inside the parentheses: the word
         // today, a record type before a dot, a $ name or a quoted text.
         d.fields[3].name = "today";
         d.fields[6].name = "p.q";
         d.fields[7].name = "$at";
         d.fields[10].name = "'note";
     },
     [](file_builder& b) {
         b.field(2);
         b.field_default(2);
         b.field(9);
         b.field_default(9);
         b.field(3);
         b.field_default(3);
         b.field(6);
         b.field_default(6);
         b.field(7);
         b.field_default(7);
         b.field(10);
         b.field_default(10);
         // Field 1 shares its record type with field 10, yet the reference is qualified: the form
         // of the name forces it.
         b.field(1);
         b.field_default(10);
     },
     "record-type cust\ncustno: (custno)\nrecord-type order\ncustno: (custno)\n"
     "record-type cust\ntoday: (cust.today)\nrecord-type order\np.q: (order.p.q)\n"
     "$at: (order.$at)\nrecord-type cust\n'note: (cust.'note)\nname: (cust.'note)\n"},
    {"ReferencesThroughTheSevenBitLetterAndDot",
     [](afaview::dictionary_info& d) {
         // Without its high bit 0xc9 is 0x49, the letter I, so this name counts as beginning with
         // a letter and can qualify a reference.
         d.records[2] = "\xc9lan";
         // The literal is split because b is a hex digit and would otherwise be read as part of
         // the escape. Without its high bit 0xae is 0x2e, a dot.
         d.fields[9].name = "a\xae"
                            "b";
     },
     [](file_builder& b) {
         b.field(2);
         b.field_default(9);
         // From its own record type the field is named bare, although p.q, with a plain dot, had
         // to be qualified.
         b.field(9);
         b.field_default(9);
     },
     "record-type cust\ncustno: (\xc9lan.a\xae"
     "b)\nrecord-type \xc9lan\na\xae"
     "b: (a\xae"
     "b)\n"},
    {"NewlinesInAValueDefaultAndACarriageReturnAtALineEnd",
     [](afaview::dictionary_info& d) {
         // This carriage return stays in front of the one dos adds, so the line ends in two of
         // them and a line feed.
         d.records[2] = "rec\r";
         // The newline passes because field 9 has no statement here and is named just inside a
         // value field's default. As the name of a statement it would be refused.
         d.fields[9].name = "new\nline";
     },
     [](file_builder& b) {
         b.field(5);
         b.field(2);
         b.field_default(9);
     },
     "record-type rec\r\nqty:\nrecord-type cust\ncustno: (rec\r.new\nline)\n"},
};

class SourceOf : public ::testing::TestWithParam<source_case> {};

TEST_P(SourceOf, WritesTheStatementsInTheOrderOfTheirBlocks) {
    const source_case& c = GetParam();
    afaview::dictionary_info d = base_dictionary();
    c.tweak(d);
    file_builder b(d);
    c.statements(b);
    const afasource::outcome o = afasource::source_of(b.done(), d);
    // The message is built only on failure, which is when refused holds a value to dereference.
    ASSERT_FALSE(o.refused) << afasource::describe(*o.refused, d);
    EXPECT_EQ(o.source, dos(c.source));
}

// One template serves both tables, since both case types have a member called what.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& c) {
    return c.param.what;
}

INSTANTIATE_TEST_SUITE_P(Files, SourceOf, ::testing::ValuesIn(sources), case_name<source_case>);

// The field expected is the one whose statement cannot be written, even where the trouble lies in
// its record type or in the field its default refers to.
struct refusal_case {
    const char* what;
    void (*tweak)(afaview::dictionary_info& d);
    void (*statements)(file_builder& b);
    int16_t field;
    cause why;
    std::string reason;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.what;
}

// The one field statement whose name the dictionary changes.
void field_2(file_builder& b) {
    b.field(2);
}

const refusal_case refusals[] = {
    {"FieldNamedRecordType", [](afaview::dictionary_info& d) { d.fields[2].name = "record-type"; },
     field_2, 2, cause::name,
     "it is named record-type, which always begins a record-type statement"},
    {"FieldNotFirstOfItsName", [](afaview::dictionary_info& d) { d.fields[1].name = "custno"; },
     field_2, 2, cause::name,
     "it has the same name as field 1 of its record type, which the lookup finds first"},
    {"FieldWithAnEmptyName", [](afaview::dictionary_info& d) { d.fields[2].name = ""; }, field_2, 2,
     cause::name, "it has an empty name"},
    {"FieldOfNoRecordType", [](afaview::dictionary_info& d) { d.fields[2].rec = 3; }, field_2, 2,
     cause::name, "it belongs to record type 3, which the dictionary does not have"},
    {"FieldNameWithANewline", [](afaview::dictionary_info& d) { d.fields[2].name = "a\nb"; },
     field_2, 2, cause::name, "its name holds a newline"},
    {"FieldNameWithCtrlZ", [](afaview::dictionary_info& d) { d.fields[2].name = "a\x1a"; }, field_2,
     2, cause::name, "its name holds byte 26 (Ctrl-Z), which ends a source"},
    {"FieldNameWithANul",
     [](afaview::dictionary_info& d) { d.fields[2].name = std::string("a\0b", 3); }, field_2, 2,
     cause::name, "its name holds a NUL byte"},
    {"RecordTypeNotFirstOfItsName", [](afaview::dictionary_info& d) { d.records[2] = "cust"; },
     [](file_builder& b) { b.field(5); }, 5, cause::name,
     "its record type 2 (cust) has the same name as record type 1, which the lookup finds first"},
    {"RecordTypeWithAnEmptyName", [](afaview::dictionary_info& d) { d.records[1] = ""; }, field_2,
     2, cause::name, "its record type 1 () has an empty name"},
    {"RecordTypeNameTooLong",
     [](afaview::dictionary_info& d) { d.records[1] = std::string(256, 'r'); }, field_2, 2,
     cause::name,
     "its record type 1 (" + std::string(256, 'r') +
         ") has a name that is 256 characters long, more than the 255 the scanner reads"},
    {"RecordTypeNameWithANewline", [](afaview::dictionary_info& d) { d.records[1] = "a\nb"; },
     field_2, 2, cause::name, "the name of its record type 1 (a\\x0ab) holds a newline"},
    {"ReferenceToARecordTypeThatBeginsWithADigit",
     [](afaview::dictionary_info& d) { d.records[2] = "9lives"; },
     [](file_builder& b) {
         b.field(2);
         b.field_default(9);
     },
     2, cause::name,
     "its default, field 9 (9lives.custno), cannot be named: it belongs to another record "
     "type, and qualified, the name of its record type does not begin with a letter"},
    {"ReferenceToARecordTypeWithADot", [](afaview::dictionary_info& d) { d.records[2] = "a.b"; },
     [](file_builder& b) {
         b.field(2);
         b.field_default(9);
     },
     2, cause::name,
     "its default, field 9 (a.b.custno), cannot be named: it belongs to another record type, "
     "and qualified, the name of its record type holds a '.'"},
    {"ReferenceWhoseWordWouldBeTooLong",
     [](afaview::dictionary_info& d) {
         d.records[2] = std::string(240, 'r');
         // 240 characters of record type, 1 dot and the 16 of this name make 257.
         d.fields[9].name = "today" + std::string(10, 'x') + ".";
     },
     [](file_builder& b) {
         b.field(2);
         b.field_default(9);
     },
     2, cause::name,
     "its default, field 9 (" + std::string(240, 'r') +
         ".todayxxxxxxxxxx.), cannot be named: "
         "it belongs to another record type, and qualified, the word is 257 characters long, "
         "more than the 255 the scanner reads"},
    {"ReferenceIntoARecordTypeNoLookupFinds",
     [](afaview::dictionary_info& d) { d.records[1] = ""; },
     [](file_builder& b) {
         // The statement belongs to order, whose name is usable; the empty name is that of the
         // target's record type.
         b.field(9);
         b.field_default(2);
     },
     9, cause::name,
     "its default, field 2 (.custno), cannot be named: it belongs to another record type, and "
     "qualified, its record type 1 () has an empty name"},
    {"ReferenceToAFieldNoLookupFinds", [](afaview::dictionary_info& d) { d.fields[9].rec = 1; },
     [](file_builder& b) {
         // With field 9 moved to record type 1, field 2 comes before it under the same name, so
         // even a qualified reference would find field 2.
         b.field(2);
         b.field_default(9);
     },
     2, cause::name,
     "its default, field 9 (cust.custno), cannot be named: it has the same name as field 2 of "
     "its record type, which the lookup finds first"},
    {"ReferenceToALongerField", same,
     [](file_builder& b) {
         b.field(10);
         b.field_default(1);
     },
     10, cause::damage,
     "its default is field 1 (cust.name), which is longer than the field itself (30 > 20)"},
    {"EmptyHelp", same,
     [](file_builder& b) {
         b.field(2);
         b.help("");
     },
     2, cause::text, "its HELP text is empty"},
    {"HelpEndingInABlank", same,
     [](file_builder& b) {
         b.field(2);
         b.help("ab ");
     },
     2, cause::text, "its HELP text ends in a blank, which the HELP reader drops"},
    {"HelpEndingInACarriageReturn", same,
     [](file_builder& b) {
         b.field(2);
         b.help("ab\r");
     },
     2, cause::text, "its HELP text ends in a carriage return, which the HELP reader drops"},
    {"HelpWithANewline", same,
     [](file_builder& b) {
         b.field(2);
         b.help("a\nb");
     },
     2, cause::text, "its HELP text holds a newline"},
    {"HelpTooLong", same,
     [](file_builder& b) {
         b.field(2);
         b.help(std::string(256, 'h'));
     },
     2, cause::text, "its HELP text is 256 characters long, more than the 255 the scanner reads"},
    {"FyiWithANewline", same,
     [](file_builder& b) {
         b.field(2);
         b.fyi("a\r\nb");
     },
     2, cause::text, "its FYI text holds a newline"},
    {"ErrorWithCtrlZ", same,
     [](file_builder& b) {
         b.field(2);
         b.error("\x1a");
     },
     2, cause::text, "its ERROR text holds byte 26 (Ctrl-Z), which ends a source"},
    {"AcceptedTextTooLong", same,
     [](file_builder& b) {
         b.field(1);
         b.text_item("a");
         // Items are counted from 1 in the reason, and the acceptable first item makes this one
         // item 2.
         b.text_item(std::string(256, 't'));
     },
     1, cause::text,
     "the text of item 2 is 256 characters long, more than the 255 the scanner reads"},
    {"StringDefaultWithANewline", same,
     [](file_builder& b) {
         b.field(1);
         b.text_default("a\nb");
     },
     1, cause::text, "its default text holds a newline"},
    {"DollarNameWithANewlineOnAStringField", same,
     [](file_builder& b) {
         b.field(1);
         b.name_default("a\nb");
     },
     1, cause::text, "its '$' default holds a newline"},
    {"DollarNameTooLong", same,
     [](file_builder& b) {
         b.field(2);
         // The $ counts towards the length: 255 letters and the sign make 256.
         b.name_default(std::string(255, 'n'));
     },
     2, cause::text, "its '$' default is 256 characters long, more than the 255 the scanner reads"},
    {"ItemDateOf1900", same,
     [](file_builder& b) {
         b.field(3);
         b.dflt(1);
         b.item('>', i16(-32462));
     },
     3, cause::value,
     "item 1 holds a date of 1900 (day -32462), which no date text gives: the years 00 and "
     "1900 stand for 2078"},
    {"DefaultBeyondALiteralAndAnOffset", same,
     [](file_builder& b) {
         b.field(2);
         b.dflt(4, i32(2000000000));
     },
     2, cause::value,
     "its default holds a value that is 2000000000, beyond what a literal and an offset of at "
     "most 9 digits reach"},
    {"OffsetOfTenDigits", same,
     [](file_builder& b) {
         b.field(2);
         // One past -999999999, the last offset nine digits can give.
         b.dflt(5, i32(-1000000000));
     },
     2, cause::value,
     "the offset of its default holds -1000000000, which no offset of at most 9 digits gives"},
    {"TheFirstFieldInSourceOrderIsTheOneRefused", same,
     [](file_builder& b) {
         // Both fields would be refused. The builder sorts field 2 to the front, so naming field 4
         // shows that source order decides.
         b.field(4);
         b.help("");
         b.field(2);
         b.help("");
     },
     4, cause::text, "its HELP text is empty"},
};

class SourceRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(SourceRefusal, NamesTheFieldAndTheReason) {
    const refusal_case& c = GetParam();
    afaview::dictionary_info d = base_dictionary();
    c.tweak(d);
    file_builder b(d);
    c.statements(b);
    const afasource::outcome o = afasource::source_of(b.done(), d);
    // Stops the test when nothing was refused, so the lines below have a refusal to read. The
    // source is printed to show what was written instead.
    ASSERT_TRUE(o.refused) << o.source;
    EXPECT_EQ(o.source, "");
    EXPECT_EQ(o.refused->field, c.field);
    EXPECT_EQ(o.refused->cause, c.why);
    EXPECT_EQ(o.refused->reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(Files, SourceRefusal, ::testing::ValuesIn(refusals),
                         case_name<refusal_case>);

TEST(Describe, NamesTheFieldByNumberRecordTypeAndName) {
    afaview::dictionary_info d = base_dictionary();
    // The name holds a backslash and a control byte. The backslash comes out doubled and the byte
    // as \x01, so a reader can tell that byte from the same four characters typed out.
    d.fields[7].name = "a\\t\x01";
    EXPECT_EQ(afasource::describe({7, cause::text, "its HELP text is empty"}, d),
              "field 7 (order.a\\\\t\\x01): its HELP text is empty");
}

} // namespace
