#pragma once
// Scripted answers to native dialogs, for the end-to-end tests only: read from the JSON file
// named by OMBRISK_DIALOG_ANSWERS, and only when the program runs with --automation. The file is
// an object of queues: {"open": [["/a.png"]], "save": ["/out.png"], "message": [true]}; each
// dialog of a kind takes the next answer, and an empty queue answers as a cancel.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ombrisk::shell {

class DialogAnswers {
 public:
  // Turns the scripted answers on; the file is read at the first dialog.
  void enable(std::string file) { file_ = std::move(file); }
  bool enabled() const { return !file_.empty(); }
  // The next answer of this kind (null when the queue is empty).
  nlohmann::ordered_json next(std::string_view kind);

 private:
  std::string file_;
  bool loaded_ = false;
  std::map<std::string, std::vector<nlohmann::ordered_json>, std::less<>> queues_;
};

}  // namespace ombrisk::shell
