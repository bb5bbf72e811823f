// The examples of the manual pages, run. A comment line ".\" test KIND ..." before an example
// block (.EX to .EE) says what the block is:
//   dictionary          a description for mkdict; the page's sources compile against it
//   compiles [VAR=...]  a source that attrcomp compiles cleanly (with those variables set)
//   shows [VAR=...]     lines that afadump shows for the source compiled last
//   fails STATUS        a source that attrcomp refuses with that status; then
//   says                its standard error
//   refuses NAME        a description, saved as NAME, that mkdict refuses; then says
#include "tests/e2e.h"

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string mkdict = MKDICT_PATH;
const std::string afadump = AFADUMP_PATH;

struct example {
    int line;                      // of the comment in the page
    std::vector<std::string> what; // the words after "test"
    std::string text;              // the block as a reader sees it
};

// A line of an example block as groff shows it; nothing for an escape it does not know.
std::optional<std::string> plain(const std::string& line) {
    static const std::pair<const char*, const char*> escapes[] = {
        {"\\-", "-"},   {"\\e", "\\"},   {"\\\\", "\\"},  {"\\&", ""},
        {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(rs", "\\"}, {"\\fB", ""},
        {"\\fI", ""},   {"\\fR", ""},    {"\\fP", ""},    {"\\ ", " "}};
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            out += line[i++];
            continue;
        }
        bool known = false;
        for (const auto& [escape, shown] : escapes) {
            const std::string e = escape;
            if (line.compare(i, e.size(), e) == 0) {
                out += shown;
                i += e.size();
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
    }
    return out;
}

std::vector<example> examples_of(const std::string& page) {
    std::ifstream in(std::string(MAN_DIR) + "/" + page);
    EXPECT_TRUE(in) << page;
    std::vector<example> found;
    std::optional<example> pending;
    bool inside = false;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (line.rfind(".\\\" test ", 0) == 0) {
            EXPECT_FALSE(pending) << page << ":" << n << ": a test comment without its block";
            std::istringstream words(line.substr(9));
            pending = example{n, {}, ""};
            for (std::string w; words >> w;)
                pending->what.push_back(w);
        } else if (line == ".EX") {
            inside = true;
        } else if (line == ".EE") {
            inside = false;
            if (pending) found.push_back(*pending);
            pending.reset();
        } else if (inside && pending) {
            EXPECT_NE(line[0], '.') << page << ":" << n << ": a request inside an example";
            auto shown = plain(line);
            EXPECT_TRUE(shown) << page << ":" << n << ": an escape the test does not know";
            pending->text += shown.value_or("") + "\n";
        }
    }
    EXPECT_FALSE(pending) << page << ": the last test comment has no block";
    return found;
}

// Standard error as a reader sees it: the programs write text lines with CR LF.
std::string lines(std::string text) {
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

// The NAME=VALUE words from the first on.
std::map<std::string, std::string> variables(const std::vector<std::string>& what,
                                             std::size_t first) {
    std::map<std::string, std::string> env;
    for (std::size_t i = first; i < what.size(); ++i) {
        const auto eq = what[i].find('=');
        if (eq != std::string::npos) env[what[i].substr(0, eq)] = what[i].substr(eq + 1);
    }
    return env;
}

class ManualExamples : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualExamples, DoWhatThePageSays) {
    const std::vector<example> all = examples_of(GetParam());
    e2e::session s;
    s.dir.mkdir("db");
    s.env["DBPATH"] = s.dir / "db";

    int dictionaries = 0;
    for (const example& e : all)
        if (e.what[0] == "dictionary") {
            ++dictionaries;
            s.dir.write("shop.dict", e.text);
            auto r = s.run(mkdict, {"shop.dict", "db"});
            EXPECT_EQ(r.status, 0) << GetParam() << ":" << e.line << ": " << r.err;
        }
    ASSERT_EQ(dictionaries, 1) << GetParam() << ": one dictionary for the examples";

    for (std::size_t i = 0; i < all.size(); ++i) {
        const example& e = all[i];
        const std::string where = std::string(GetParam()) + ":" + std::to_string(e.line);
        const std::string& kind = e.what[0];
        const example* said =
            i + 1 < all.size() && all[i + 1].what[0] == "says" ? &all[i + 1] : nullptr;
        testing_util::run_options o;
        o.env = variables(e.what, 1);
        if (kind == "compiles" || kind == "fails") {
            s.dir.write("example.atr", e.text);
            auto r = s.attrcomp_run({"example.atr"}, o);
            if (kind == "compiles") {
                EXPECT_EQ(r.status, 0) << where << ":\n" << e.text << r.err;
                EXPECT_EQ(r.err, "") << where;
            } else {
                EXPECT_EQ(r.status, std::stoi(e.what.at(1))) << where;
                ASSERT_TRUE(said) << where << ": no says block after it";
                EXPECT_EQ(lines(r.err), said->text) << where;
            }
        } else if (kind == "shows") {
            auto r = s.run(afadump, {}, o);
            EXPECT_EQ(r.status, 0) << where << ": " << r.err;
            EXPECT_NE(r.out.find(e.text), std::string::npos) << where << ":\n" << r.out;
        } else if (kind == "refuses") {
            s.dir.write(e.what.at(1), e.text);
            auto r = s.run(mkdict, {e.what[1], "refused"});
            EXPECT_EQ(r.status, 2) << where;
            ASSERT_TRUE(said) << where << ": no says block after it";
            EXPECT_EQ(r.err, said->text) << where;
        } else if (kind == "says") {
            const std::string before = i > 0 ? all[i - 1].what[0] : "";
            EXPECT_TRUE(before == "fails" || before == "refuses")
                << where << ": says what no example before it did";
        } else if (kind != "dictionary") {
            ADD_FAILURE() << where << ": unknown kind of example " << kind;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Man, ManualExamples,
                         ::testing::Values("attrcomp.5", "attrcomp.1", "mkdict.1", "afadump.1"),
                         [](const auto& p) {
                             std::string name = p.param;
                             name[name.find('.')] = '_';
                             return name;
                         });

} // namespace
