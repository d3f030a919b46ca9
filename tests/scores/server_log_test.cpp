// The log's lines as a logfmt reader takes them: `key=value` pairs, a value quoted when it
// must be, and nothing a terminal would act on, whatever a client sent.
#include "server_log.h"

#include <gtest/gtest.h>

namespace {

struct Encoded {
  const char* value;
  const char* field;
};

class ScoresLogValue : public testing::TestWithParam<Encoded> {};

TEST_P(ScoresLogValue, IsQuotedOnlyWhenItMustBeAndIsTerminalSafe) {
  EXPECT_EQ(scores::logfmt_value(GetParam().value), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ScoresLogValue,
    testing::Values(Encoded{"/api/v1/info", "/api/v1/info"}, Encoded{"12.5", "12.5"},
                    Encoded{"", R"("")"}, Encoded{"two words", R"("two words")"},
                    Encoded{"a=b", R"("a=b")"}, Encoded{R"(say "hi")", R"("say \"hi\"")"},
                    Encoded{R"(back\slash)", R"("back\\slash")"},
                    // Control bytes become escapes, whose backslashes are then escaped.
                    Encoded{"\x1b]0;owned\x07", R"("\\x1B]0;owned\\x07")"},
                    Encoded{"line\nbreak", R"("line\\x0Abreak")"},
                    Encoded{"\xc2\x9b", R"("\\u009B")"}, Encoded{"caf\xc3\xa9", "caf\xc3\xa9"}));

TEST(ScoresLogLine, BeginsWithTimeLevelAndEventAndKeepsTheFieldsInOrder) {
  EXPECT_EQ(scores::log_text(1799039821, scores::LogLevel::warn, "cut_off",
                             {{"method", "POST"}, {"reason", "its body took longer than 60 s"}}),
            R"(ts=2027-01-04T05:17:01Z level=warn event=cut_off method=POST )"
            R"(reason="its body took longer than 60 s")");
  EXPECT_EQ(scores::log_text(0, scores::LogLevel::error, "stopped", {}),
            "ts=1970-01-01T00:00:00Z level=error event=stopped");
}

}  // namespace
