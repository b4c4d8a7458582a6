#pragma once
#include <string>
#include <string_view>

namespace tolvane::Privacy {

/// Every e-mail address in `text` shown as its first character, "•••@•••." and its last domain label.
std::string maskEmails(std::string_view text);

}  // namespace tolvane::Privacy
