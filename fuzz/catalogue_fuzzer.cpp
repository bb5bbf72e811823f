// The message catalogue: any file as $KORVA/korva.msg, looked up by a few numbers. Every
// lookup gives a line's text (at most 98 characters, no line end) or the fallback, and the
// same number gives the same text every time.
#include "fuzz/fuzz_env.h"
#include "support/files.h"
#include "support/messages.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct fixture {
    std::string path = fuzzing::scratch() + "/korva.msg";
    fixture() { fuzzing::set_env("KORVA", fuzzing::scratch().c_str()); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static fixture fx;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzzing::put_file(fx.path, bytes);
    const int16_t numbers[] = {3, 5, 0, 1, -1, 12, 32767, -32768, 3};
    std::string first[sizeof numbers / sizeof numbers[0]];
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
            const char* text = getmsg(numbers[i]);
            FUZZ_CHECK(text != nullptr, bytes);
            std::string t(text);
            FUZZ_CHECK(t.size() <= 98, bytes);
            FUZZ_CHECK(t.find('\n') == std::string::npos && t.find('\x1a') == std::string::npos,
                       bytes);
            if (round == 0)
                first[i] = t;
            else
                FUZZ_CHECK(first[i] == t, bytes + "\nnumber " + std::to_string(numbers[i]));
        }
        msgclose(); // the second round opens the catalogue again
    }
    xcloseall();
    return 0;
}
