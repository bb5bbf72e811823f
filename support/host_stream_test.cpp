// The shortcuts of the streams: seeks that stay within the bytes read ahead or wait for the
// next read, binary reads straight into the caller's memory, writes copied in runs. Each
// must deliver what a byte-by-byte stream over the same file would.
#include "support/host.h"
#include "testing/scratch.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using testing_util::in_scratch_dir;

host::stream* open_stream(const char* path, uint16_t access, const char* mode) {
    int16_t h = host::open(path, access, host::perm_write);
    return h < 0 ? nullptr : host::fdopen(h, mode);
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

// Random seeks (from the start, from the current position, from the end, past the end) and
// reads of every size, checked against the file's bytes, with buffers from one byte on.
TEST(StreamShortcuts, RandomSeeksAndReadsMatchTheFile) {
    in_scratch_dir scratch;
    const std::string bytes = pattern(3000);
    scratch.dir().write("f", bytes);
    std::mt19937 rng(12345);
    for (std::size_t size : {1, 7, 64, 512, 4096}) {
        host::stream* s = open_stream("f", host::acc_binary, "r");
        ASSERT_NE(s, nullptr);
        char buffer[4096];
        host::setbuf(s, buffer, size);
        long at = 0; // where the stream stands
        for (int step = 0; step < 2000; ++step) {
            const std::string where = "buffer " + std::to_string(size) + ", step " +
                                      std::to_string(step) + ", at " + std::to_string(at);
            switch (rng() % 5) {
            case 0: { // from the start, sometimes past the end
                long to = static_cast<long>(rng() % 3200);
                ASSERT_EQ(host::fseek(s, to, 0), 0) << where;
                at = to;
                break;
            }
            case 1: { // from where it stands, backwards or forwards
                long by = static_cast<long>(rng() % 200) - 100;
                if (at + by < 0) by = -at;
                ASSERT_EQ(host::fseek(s, by, 1), 0) << where;
                at += by;
                break;
            }
            case 2: { // from the end
                long by = -static_cast<long>(rng() % 300);
                ASSERT_EQ(host::fseek(s, by, 2), 0) << where;
                at = 3000 + by;
                break;
            }
            case 3: { // a byte
                int c = host::getc(s);
                if (at < 3000) {
                    ASSERT_EQ(c, static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]))
                        << where;
                    ++at;
                } else {
                    ASSERT_EQ(c, host::end_of_input) << where;
                    ASSERT_TRUE(host::feof(s)) << where;
                }
                break;
            }
            default: { // a block, small or larger than the buffer
                char got[1200];
                const std::size_t want = rng() % sizeof got;
                const std::size_t n = host::fread(got, 1, want, s);
                const std::size_t left = at < 3000 ? static_cast<std::size_t>(3000 - at) : 0;
                ASSERT_EQ(n, want < left ? want : left) << where;
                ASSERT_EQ(std::string(got, n),
                          bytes.substr(static_cast<std::size_t>(at < 3000 ? at : 3000), n))
                    << where;
                at += static_cast<long>(n);
                if (n < want) {
                    ASSERT_TRUE(host::feof(s)) << where;
                }
            }
            }
        }
        EXPECT_EQ(host::fseek(s, -1, 0), -1);
        host::fclose(s);
    }
}

TEST(StreamShortcuts, ReadAtLeavesTheHandleWhereItWas) {
    in_scratch_dir scratch;
    scratch.dir().write("f", "0123456789");
    int16_t h = host::open("f", host::acc_binary, host::perm_write);
    ASSERT_GE(h, 0);
    ASSERT_EQ(host::seek(h, 2, 0), 2);
    char buf[8] = {};
    EXPECT_EQ(host::read_at(h, 6, buf, 8), 4);
    EXPECT_STREQ(buf, "6789");
    EXPECT_EQ(host::read(h, buf, 1), 1);
    EXPECT_EQ(buf[0], '2');
    EXPECT_EQ(host::read_at(h, 10, buf, 8), 0);
    host::close(h);
}

// Writes of every length through small buffers: a text stream turns each LF into CR LF, also
// where a line end meets the end of the buffer; a binary one keeps the bytes.
TEST(StreamShortcuts, RunsWrittenThroughSmallBuffers) {
    in_scratch_dir scratch;
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += std::string(static_cast<std::size_t>(i % 9), static_cast<char>('a' + i % 26)) +
                (i % 4 ? "\n" : "\n\n");
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (std::size_t size : {1, 2, 3, 5, 64, 4096})
        for (bool is_text : {true, false}) {
            const uint16_t access = host::acc_wronly | host::acc_creat | host::acc_trunc |
                                    (is_text ? host::acc_text : host::acc_binary);
            host::stream* s = open_stream("out", access, "w");
            ASSERT_NE(s, nullptr);
            char buffer[4096];
            host::setbuf(s, buffer, size);
            for (std::size_t at = 0, n = 1; at < text.size(); at += n, n = n % 37 + 1) {
                const std::size_t k = n < text.size() - at ? n : text.size() - at;
                ASSERT_EQ(host::fwrite(text.data() + at, 1, k, s), k);
            }
            ASSERT_EQ(host::fclose(s), 0);
            EXPECT_EQ(scratch.dir().read("out"), is_text ? crlf : text)
                << "buffer " << size << (is_text ? " text" : " binary");
        }
}

// put_line writes what fwrite writes: lines that fit and lines that meet the end of the
// buffer, lines with a line end inside or without one at the end, on text and binary streams.
TEST(StreamShortcuts, PutLineWritesWhatFwriteWrites) {
    in_scratch_dir scratch;
    std::vector<std::string> lines;
    for (std::size_t n = 0; n < 70; ++n)
        lines.push_back(std::string(n, static_cast<char>('a' + n % 26)) + (n % 5 ? "" : "\n") +
                        (n % 7 ? "x\n" : "x"));
    for (std::size_t size : {1, 2, 3, 64, 4096})
        for (bool is_text : {true, false}) {
            const uint16_t access = host::acc_wronly | host::acc_creat | host::acc_trunc |
                                    (is_text ? host::acc_text : host::acc_binary);
            std::string written[2];
            for (int by_line = 0; by_line < 2; ++by_line) {
                host::stream* s = open_stream("out", access, "w");
                ASSERT_NE(s, nullptr);
                char buffer[4096];
                host::setbuf(s, buffer, size);
                for (const std::string& line : lines)
                    if (by_line)
                        ASSERT_TRUE(host::put_line(s, line.data(), line.size()));
                    else
                        ASSERT_EQ(host::fwrite(line.data(), 1, line.size(), s), line.size());
                ASSERT_EQ(host::fclose(s), 0);
                written[by_line] = scratch.dir().read("out");
            }
            EXPECT_EQ(written[1], written[0]) << "buffer " << size << (is_text ? " text" : "");
            EXPECT_EQ(written[0].find("\r\n") != std::string::npos, is_text);
        }
}

TEST(StreamShortcuts, AFailedWriteOutCountsOnlyTheBytesTaken) {
    in_scratch_dir scratch;
    host::stream* s = open_stream("out", host::acc_wronly | host::acc_creat | host::acc_text, "w");
    ASSERT_NE(s, nullptr);
    char buffer[4];
    host::setbuf(s, buffer, sizeof buffer);
    host::seams.fail_write_in = 1;
    // "ab" fills the buffer with "\r\n" after it; the write-out before the next byte fails.
    EXPECT_EQ(host::fwrite("ab\ncd", 1, 5, s), 3u);
    host::seams.fail_write_in = 0;
    EXPECT_TRUE(host::ferror(s));
    host::fclose(s);
}

} // namespace
