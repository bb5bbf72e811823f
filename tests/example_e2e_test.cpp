// The bundled example compiles cleanly and uses every kind of clause.
#include "tests/e2e.h"
#include "tools/afadecode.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// The dictionary is built from shop.dict first, because the compile of shop.atr reads it.
TEST(Example, CompilesAndUsesEveryKindOfDefaultAndItem) {
    e2e::session s;
    s.dir.mkdir("db");
    const std::string example = testing_util::build_path(EXAMPLE_DIR);
    auto made =
        s.run(testing_util::build_path(MKDICT_PATH), {example + "/shop.dict", s.dir / "db"});
    ASSERT_EQ(made.status, 0) << made.err;
    // mkdict got the directory as an argument; attrcomp finds it through DBPATH, so this must be
    // set before the compile.
    s.env["DBPATH"] = s.dir / "db";
    auto r = s.attrcomp_run({example + "/shop.atr", "errs"});
    ASSERT_EQ(r.status, 0) << s.dir.read("errs");
    // A clean compile leaves no error file behind, even when one is named.
    EXPECT_FALSE(s.dir.exists("errs"));

    // The example's field types, in field number order.
    const std::vector<int16_t> types{0, 2, 5, 5, 3, 4, 1, 2, 2, 3, 3, 6, 8, 7, 5, 5};
    afa::problem why{};
    auto f = afa::decode(s.dir.read("db/lkorva.afa"), types, 2, &why);
    ASSERT_TRUE(f) << why.offset << ": " << why.what;
    std::set<int> kinds, items;
    bool negated = false;
    // The sets gather over all records, so one clause of a kind anywhere in the source is enough,
    // and a kind outside the expected sets fails too.
    for (const auto& rec : f->records) {
        kinds.insert(rec.dflt_kind);
        negated = negated || rec.negated;
        for (const auto& it : rec.items)
            items.insert(it.kind);
    }
    EXPECT_EQ(kinds, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(items, (std::set<int>{'=', '-', '<', '>', 0x7B, 's'}));
    EXPECT_TRUE(negated);
}

} // namespace
