/*
 * Loads the scripted-answer file on the first call and then hands out each kind's answers, oldest
 * first.
 */
#include "shell/dialog_answers.h"

#include <fstream>
#include <iterator>

#include "mcp/bounded_json.h"

namespace ombrisk::shell {

nlohmann::ordered_json DialogAnswers::next(std::string_view kind) {
  if (!loaded_) {
    loaded_ = true;
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If parsing gives nothing or a non-object, every queue stays empty, and only array values
    // become queues. loaded_ is already set, so the file is never read again.
    if (auto json = parse_bounded_json(text); json && json->is_object()) {
      for (const auto& [k, v] : json->items()) {
        if (v.is_array()) queues_[k] = std::vector<nlohmann::ordered_json>(v.begin(), v.end());
      }
    }
  }
  auto it = queues_.find(kind);
  if (it == queues_.end() || it->second.empty()) return nullptr;
  auto answer = std::move(it->second.front());
  it->second.erase(it->second.begin());
  return answer;
}

}  // namespace ombrisk::shell
