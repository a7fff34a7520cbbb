/*
 * Cuts a filter string at '|' into description and pattern fields, then each pattern field at ';'.
 * The pieces are views into the caller's string until they are copied into the result.
 */
#include "platform/afx/file_filters.h"

#include <string>

namespace platform::afx {
namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = text.find(separator);
    // Without a further separator this takes the whole rest, so empty text still gives one empty
    // part.
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<gui::FileFilter> parseFileFilters(std::string_view filter) {
  std::vector<gui::FileFilter> filters;
  const std::vector<std::string_view> fields = split(filter, '|');
  // Steps by pairs and ignores a last field without a partner. "A|*.avi||" gives four fields, "A",
  // "*.avi" and two empty ones, and the empty pair is dropped below.
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    gui::FileFilter entry{std::string(fields[i]), {}};
    for (std::string_view pattern : split(fields[i + 1], ';'))
      if (!trimmed(pattern).empty()) entry.patterns.emplace_back(trimmed(pattern));
    if (!entry.description.empty() && !entry.patterns.empty()) filters.push_back(std::move(entry));
  }
  return filters;
}

}  // namespace platform::afx
