// Every write and every close of a compile made to fail in turn, and every write made short.
// A failed write of the compiled file, also the final one when it is closed, and a failed
// close of it end with status 3 and both messages, leave no temporary file and the earlier
// lkorva.afa byte for byte as it was; a short write is written on; a failed close of the error
// file ends with status 3 and its message, the new lkorva.afa and the error file staying; the
// other files' closes change nothing that is written.
#include "support/host.h"
#include "tests/whole_program.h"

#include <climits>
#include <cstdio>
#include <string>

namespace {

using whole::outcome;

// A source too large for three buffers of the output stream, so that the compiled file is
// written in several pieces: every kind of statement and clause, and string fields with long
// accepted texts.
class WriteFailure : public whole::WholeProgram {
  protected:
    WriteFailure() {
        for (int i = 1; i <= long_fields; ++i)
            dict.fields.push_back({std::string("s").append(std::to_string(i)), 2, 20, 5});
    }
    void SetUp() override {
        WholeProgram::SetUp();
        std::string source = whole::every_kind_source + "record-type order\n";
        for (int i = 1; i <= long_fields; ++i)
            source.append("s")
                .append(std::to_string(i))
                .append(": '")
                .append(250, char('a' + i % 26))
                .append("', '")
                .append(240, char('A' + i % 26))
                .append("'\nHELP=")
                .append(200, char('0' + i % 10))
                .append("\n");
        scratch.write("source.atr", source);
        end_line = whole::last_line(source);
    }

    // Counts what one clean compile does through a seam's counter.
    long count(long host::test_seams::*counter) {
        host::seams.*counter = LONG_MAX;
        outcome o = compile();
        long n = LONG_MAX - host::seams.*counter;
        host::seams.*counter = 0;
        EXPECT_EQ(o.status, 0) << o.errs;
        return n;
    }
    // A run with the N-th call behind the counter failing (or made short).
    outcome run(long host::test_seams::*counter, long n) {
        scratch.write("db/lkorva.afa", earlier);
        host::seams.*counter = n;
        outcome o = compile();
        host::seams.*counter = 0;
        return o;
    }
    std::string write_failed() const {
        return "line " + std::to_string(end_line) +
               ": An error occurred while writing the compiled output file.\r\n"
               "An output error occurred while writing " +
               output() + "\r\n";
    }

    static constexpr int long_fields = 70;
    int end_line = 0;
    const std::string earlier = "an earlier compiled file";
};

TEST_F(WriteFailure, EveryWriteOfTheCompiledFile) {
    ASSERT_EQ(compile().status, 0);
    const std::string compiled = scratch.read("db/lkorva.afa");
    ASSERT_GT(compiled.size(), 3 * host::stream_buffer_size);
    const long writes = count(&host::test_seams::fail_write_in);
    // The stream writes whole buffers, and the rest when the file is closed: the last write
    // is that final flush.
    EXPECT_EQ(writes, static_cast<long>((compiled.size() + host::stream_buffer_size - 1) /
                                        host::stream_buffer_size));
    for (long n = 1; n <= writes; ++n) {
        outcome o = run(&host::test_seams::fail_write_in, n);
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
        EXPECT_EQ(o.status, 3);
        EXPECT_EQ(o.errs, write_failed());
        EXPECT_EQ(o.screen, "");
        EXPECT_TRUE(temporaries().empty());
        EXPECT_EQ(scratch.read("db/lkorva.afa"), earlier);
    }
    std::printf("write failure points: %ld\n", writes);
}

TEST_F(WriteFailure, ShortWritesAreWrittenOn) {
    ASSERT_EQ(compile().status, 0);
    const std::string compiled = scratch.read("db/lkorva.afa");
    const long writes = count(&host::test_seams::short_write_in);
    ASSERT_GT(writes, 1);
    for (long n = 1; n <= writes; ++n) {
        outcome o = run(&host::test_seams::short_write_in, n);
        SCOPED_TRACE("short write " + std::to_string(n) + " of " + std::to_string(writes));
        EXPECT_EQ(o.status, 0) << o.errs;
        EXPECT_EQ(scratch.read("db/lkorva.afa"), compiled);
        EXPECT_TRUE(temporaries().empty());
    }
    std::printf("short write points: %ld\n", writes);
}

TEST_F(WriteFailure, EveryCloseOfACompile) {
    ASSERT_EQ(compile().status, 0);
    const std::string compiled = scratch.read("db/lkorva.afa");
    const long closes = count(&host::test_seams::fail_close_in);
    int output_closes = 0, error_file_closes = 0;
    for (long n = 1; n <= closes; ++n) {
        outcome o = run(&host::test_seams::fail_close_in, n);
        SCOPED_TRACE("close " + std::to_string(n) + " of " + std::to_string(closes));
        EXPECT_TRUE(temporaries().empty());
        if (o.status == 3 && o.screen.empty()) {
            // The compiled file's: its last bytes went out, but a failed close is a failure.
            ++output_closes;
            EXPECT_EQ(o.errs, write_failed());
            EXPECT_EQ(scratch.read("db/lkorva.afa"), earlier);
        } else if (o.status == 3) {
            // The error file's, after the compiled file was put in place.
            ++error_file_closes;
            EXPECT_EQ(o.screen, "An output error occurred while writing " + errs_path() + "\r\n");
            EXPECT_EQ(o.errs, "");
            EXPECT_EQ(scratch.read("db/lkorva.afa"), compiled);
        } else {
            // The files that are only read, the dictionary's and the source: nothing depends on
            // closing them.
            EXPECT_EQ(o.status, 0) << o.errs;
            EXPECT_EQ(o.errs, "<none>");
            EXPECT_EQ(scratch.read("db/lkorva.afa"), compiled);
        }
    }
    EXPECT_EQ(output_closes, 1);
    EXPECT_EQ(error_file_closes, 1);
    EXPECT_GT(closes, 2);
    std::printf("close failure points: %ld\n", closes);
}

} // namespace
