#pragma once
// Reading the support commands' arguments: the window's context and a message to send. Each
// reads a JSON object (keys in any order, unknown keys ignored, a repeated key refused) or an
// array of its values in order; the error is a short description of what was wrong.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/result.h"
#include "support/support_context.h"

namespace ombrisk {

// A screenshot the page prepared; its data is Base64 text, passed on undecoded.
struct Screenshot {
  std::string name;
  std::string type;
  std::string data;
};

struct Request {
  std::string name;
  std::string email;
  std::string message;
  std::vector<Screenshot> screenshots;  // any number here; the sender refuses more than three
  bool details = false;                 // attach the stored diagnostics
  bool image = false;                   // attach the open image's file
};

Result<Context> deserialize_context(const nlohmann::ordered_json& value);
Result<Screenshot> deserialize_screenshot(const nlohmann::ordered_json& value);
Result<Request> deserialize_request(const nlohmann::ordered_json& value);

}  // namespace ombrisk
