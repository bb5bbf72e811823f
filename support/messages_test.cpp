/*
 * Runs getmsg against real files: the fixture points KORVA at a scratch directory, and the tests
 * put a korva.msg there and compare the text that comes back. The parameterised cases cover how a
 * line is parsed; the single tests cover what outlives a call, namely the result buffer, the open
 * catalogue and its place in the file registry. KORVA is read only while no catalogue is open, so
 * a test has to change it before the lookup that should see it.
 */
#include "support/files.h"
#include "support/messages.h"
#include "testing/env.h"
#include "testing/scratch.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using testing_util::in_scratch_dir;
using testing_util::scoped_env;

class Catalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        testing_util::clear_program_env(env);
        env.set("KORVA", scratch.dir().path());
    }
    // The module's catalogue entry is process-wide, so it is emptied here; otherwise an open
    // catalogue would answer the next test's lookups.
    void TearDown() override {
        msgclose();
        xcloseall();
    }
    void write(const std::string& text) { scratch.dir().write("korva.msg", text); }
    in_scratch_dir scratch;
    scoped_env env;
};

struct lookup_case {
    // Becomes the suffix of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string catalogue;
    int16_t number;
    std::string text;
};

class CatalogueLookup : public Catalogue, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(CatalogueLookup, FindsTheTextOfTheFirstLineWithTheNumber) {
    write(GetParam().catalogue);
    EXPECT_EQ(std::string(getmsg(GetParam().number)), GetParam().text);
}

const std::string long_text(120, 'x');

// 65539 is 65536 + 3, so it would pass for message 3 if the number were cut to 16 bits. "3 :"
// followed by a newline gives an empty text, because the line end counts as something read; "3 :"
// at the end of the file reads nothing and gives the fallback.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueLookup,
    ::testing::Values(lookup_case{"blank_then_separator", "5 :Hello there\n", 5, "Hello there"},
                      lookup_case{"separator_at_once", "5:Hello there\n", 5, "Hello there"},
                      lookup_case{"separator_is_any_visible", "5 xtext\n", 5, "text"},
                      lookup_case{"blanks_after_separator_stay", "5 : two\n", 5, " two"},
                      lookup_case{"control_chars_passed_over", "5\t\x01\x7f\xe9:t\n", 5, "t"},
                      lookup_case{"crlf_line", "3 :crlf\r\n", 3, "crlf"},
                      lookup_case{"skips_other_lines",
                                  "1 :one\n\n  \n2 :two\nnot a number\n3 :three\n", 3, "three"},
                      lookup_case{"first_line_decides", "3 :first\n3 :second\n", 3, "first"},
                      lookup_case{"only_the_number", "3\n3 :later\n", 3, "Message number 3."},
                      lookup_case{"empty_text", "3 :\n", 3, ""},
                      lookup_case{"last_line_without_newline", "1 :a\n3 :last", 3, "last"},
                      lookup_case{"separator_then_end", "3 :", 3, "Message number 3."},
                      lookup_case{"missing", "1 :a\n2 :b\n", 3, "Message number 3."},
                      lookup_case{"signed_number", "+3 :plus\n", 3, "plus"},
                      lookup_case{"negative_number", "-3 :minus\n3 :plus\n", -3, "minus"},
                      lookup_case{"too_big_for_16_bits", "65539 :no\n3 :yes\n", 3, "yes"},
                      lookup_case{"cut_to_98", "3 :" + long_text + "\n", 3, std::string(98, 'x')},
                      lookup_case{"ctrl_z_ends_the_file", "1 :a\x1a\n3 :b\n", 3,
                                  "Message number 3."}),
    [](const auto& p) { return p.param.name; });

TEST_F(Catalogue, EachLookupOverwritesTheLastOne) {
    write("3 :three\n5 :five\n");
    const char* first = getmsg(3);
    EXPECT_STREQ(first, "three");
    const char* second = getmsg(5);
    EXPECT_STREQ(second, "five");
    // Compares the pointers, not the texts: both calls return the same buffer, so first now reads
    // "five" too.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(getmsg(3), "three"); // read again from the start
}

TEST_F(Catalogue, WithoutKorvaThereIsNoCatalogue) {
    write("3 :three\n");
    // The file stays in place, so only the missing variable can cause the fallback.
    env.unset("KORVA");
    EXPECT_STREQ(getmsg(3), "Message number 3.");
}

TEST_F(Catalogue, AFailedOpenIsTriedAgainAtTheNextLookup) {
    EXPECT_STREQ(getmsg(3), "Message number 3.");
    write("3 :now\n");
    EXPECT_STREQ(getmsg(3), "now");
}

TEST_F(Catalogue, ALocationTooLongForItsBufferIsNoCatalogue) {
    std::string deep = scratch.dir().path();
    // Stops at the first length that no longer fits with the file name and its NUL, 11 bytes in
    // all. Each step adds two characters, so dropping one "/d" gives a path that fits.
    while (deep.size() + sizeof "/korva.msg" <= path_buffer_size)
        deep += "/d";
    scratch.dir().mkdir(deep.substr(scratch.dir().path().size() + 1));
    testing_util::write_file(deep + "/korva.msg", "3 :deep\n");
    env.set("KORVA", deep);
    EXPECT_STREQ(getmsg(3), "Message number 3.");
    // One level up fits.
    std::string fits = deep.substr(0, deep.size() - 2);
    testing_util::write_file(fits + "/korva.msg", "3 :fits\n");
    env.set("KORVA", fits);
    EXPECT_STREQ(getmsg(3), "fits");
}

TEST_F(Catalogue, ACatalogueThatIsADirectoryIsMissing) {
    scratch.dir().mkdir("korva.msg");
    EXPECT_STREQ(getmsg(3), "Message number 3.");
}

// A program exit caught in-process closes the catalogue behind the module's back, and its
// number goes to the next file opened.
TEST_F(Catalogue, AfterEveryFileWasClosedTheCatalogueIsOpenedAgain) {
    write("3 :three\n");
    ASSERT_STREQ(getmsg(3), "three");
    xcloseall();
    scratch.dir().write("other", "3 :other\n");
    host::stream* other = xfopen("other", "r", OPN_TEXT);
    ASSERT_NE(other, nullptr);
    const int16_t h = host::fileno(other);
    // The old entry must not match the other file, even though that file may have taken over its
    // number.
    EXPECT_STREQ(getmsg(3), "three");
    msgclose();
    EXPECT_STREQ(registered_name(h), "other");
    msgclose();
    xcloseall();
    xfopen("other", "r", OPN_TEXT);
    msgclose(); // the catalogue is closed already: nothing of the other file is touched
    // Reusing h relies on the first file opened after xcloseall getting the same number again.
    EXPECT_STREQ(registered_name(h), "other");
}

} // namespace
