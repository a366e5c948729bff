#pragma once

// Every text the program shows the operator: the questions of the dialogue,
// the report, the messages and the answers to the command line. They are
// defined in texts.cpp and nowhere else, so that rewording one, or putting
// them in another language, touches that file alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace texts {

// The questions, each ending in two blanks and no line end.
extern const std::string_view GROUP_SIZE_PROMPT;
extern const std::string_view HEIGHT_PROMPT;
extern const std::string_view AGE_PROMPT;

// The report: its heading, the label before each figure, the line shown in
// place of the figures when nobody was entered, and its closing rule.
extern const std::string_view REPORT_HEADING;
extern const std::string_view MAX_AGE_LABEL;
extern const std::string_view MIN_AGE_LABEL;
extern const std::string_view MEAN_AGE_LABEL;
extern const std::string_view MAX_HEIGHT_LABEL;
extern const std::string_view MIN_HEIGHT_LABEL;
extern const std::string_view MEAN_HEIGHT_LABEL;
extern const std::string_view NOBODY_ENTERED;
extern const std::string_view CLOSING_RULE;

// The messages on standard error, each one whole line with its line end.
extern const std::string_view INVALID_ANSWER;
extern const std::string_view INCOMPLETE_GROUP;
[[nodiscard]] std::string group_refused(std::int32_t room_left);
[[nodiscard]] std::string table_full(std::int32_t table_size);
[[nodiscard]] std::string input_unreadable(std::string_view reason);
// `what` is one of the four names below.
[[nodiscard]] std::string output_unwritten(std::string_view what, std::string_view reason);
extern const std::string_view QUESTION_NAME;
extern const std::string_view REPORT_NAME;
extern const std::string_view HELP_NAME;
extern const std::string_view VERSION_NAME;

// The answers to the command line.
[[nodiscard]] std::string usage(std::int32_t table_size);
[[nodiscard]] std::string version();
// The warning that names the ignored arguments, each already made safe to show.
[[nodiscard]] std::string arguments_ignored(const std::vector<std::string>& shown);

} // namespace texts
