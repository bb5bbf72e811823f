/*
 * Checks the compile arena through a scan_state: block contents, reported addresses, text copies
 * and a failed allocation. Each test opens the err stream, where a failed allocation reports, and
 * the expected addresses depend on the sizes and order of the blocks requested before.
 */
#include "compiler/arena.h"
#include "compiler/scan_state.h"
#include "support/files.h"
#include "testing/scratch.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

class Arena : public ::testing::Test {
  protected:
    void SetUp() override { ss.err_stream = xfopen("err", "w", OPN_TEXT); }
    void TearDown() override { xcloseall(); }
    testing_util::in_scratch_dir cwd;
    scan_state ss;
};

TEST_F(Arena, BlocksAreZeroedAndStandWhereA16BitHeapPutsThem) {
    struct block_case {
        std::size_t size;
        uint32_t address;
    };
    // From 16 on, each block after the one before, on even bytes, two bytes apart.
    const std::vector<block_case> blocks = {{3, 16},     {10, 22},       {1, 34},   {0, 38},
                                            {20000, 40}, {70000, 20042}, {8, 90044}};
    for (const auto& [size, address] : blocks) {
        auto* block = static_cast<unsigned char*>(compile_alloc(ss, size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(compiled_address(block), address) << size;
        for (std::size_t i = 0; i < size; ++i)
            ASSERT_EQ(block[i], 0) << size << " at " << i;
        // Leaves the block dirty, so that a later block overlapping it would fail the zero check.
        std::fill(block, block + size, 0xAA);
    }
}

TEST_F(Arena, ANewStateGivesTheSameAddresses) {
    auto fresh = std::make_unique<scan_state>();
    EXPECT_EQ(compiled_address(compile_alloc(*fresh, 5)), 16u);
    // The new state is built before the old one is destroyed, so equal addresses cannot come from
    // reused memory.
    fresh = std::make_unique<scan_state>();
    EXPECT_EQ(compiled_address(compile_alloc(*fresh, 5)), 16u);
}

TEST_F(Arena, CopiesTakeTheirLengthPlusOne) {
    char* a = compile_copy(ss, "abc");
    char* b = compile_copy(ss, "");
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "");
    EXPECT_EQ(compiled_address(b) - compiled_address(a), 6u);
}

TEST_F(Arena, NoMemoryIsADiagnosticAndNoBlock) {
    ss.line_no = 7;
    // The second allocation from here fails: the block of 8 gets address 16 and moves the next to
    // 16 + 8 + 2 = 26.
    host::seams.fail_allocation_in = 2;
    EXPECT_NE(compile_alloc(ss, 8), nullptr);
    EXPECT_EQ(compile_copy(ss, "text"), nullptr);
    host::seams.fail_allocation_in = 0;
    // The failed block takes no address.
    EXPECT_EQ(compiled_address(compile_alloc(ss, 2)), 26u);
    // Without the flush the message could still sit in the stream's buffer when the file is read.
    host::fflush(ss.err_stream);
    EXPECT_EQ(cwd.dir().read("err"), "line 7: Insufficient memory for successful compile.\r\n");
}

} // namespace
