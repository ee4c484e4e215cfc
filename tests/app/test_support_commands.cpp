/*
 * Exercises the support commands through the Core harness. show_support stores a diagnostics
 * context and builds or raises the support window, support_details reports what the form may
 * attach, and send_support posts one JSON message to a LocalHttpsServer whose URL path picks how
 * it replies. SupportTest drives the commands, and SendTest adds the server plus environment
 * variables that point the sender at it, trust its certificate and cap the wait. The document slot
 * in AppState is written by open_document and read by the commands under document_mutex. The image
 * offered therefore depends on both the docId given to show_support and the document open when
 * details or send run.
 */
#include <gtest/gtest.h>

#include "app/harness.h"
#include "platform/local_https_server.h"
#include "support/base64.h"

using namespace ombrisk;
using namespace ombrisk::testing;

namespace {

// Expected text for every reply that is not a readable error from the server.
constexpr const char* kGeneral =
    "Your message could not be sent. Please try again, or email help@example.test.";

// Puts an open document of `size` source bytes in the slot.
void open_document(AppState& state, std::uint64_t id, std::size_t size) {
  Document doc;
  doc.id = id;
  doc.width = 640;
  doc.height = 480;
  doc.format = "png";
  auto bytes = std::make_shared<Bytes>(size);
  // Byte values follow i*7+3 cut to 8 bits, so the image's base64 in the body is not one repeated
  // value.
  for (std::size_t i = 0; i < size; ++i) (*bytes)[i] = static_cast<std::uint8_t>(i * 7 + 3);
  doc.bytes = std::move(bytes);
  // Replacing the slot under the lock is how these tests simulate opening another image or a
  // changed one.
  std::lock_guard lock(state.document_mutex);
  state.document = std::move(doc);
}

// Fields carry surrounding spaces, tabs and newlines so the body shows they are trimmed. details
// and image choose whether the log and the open image are attached.
Json request(Json screenshots = Json::array(), bool details = false, bool image = false) {
  return {{"name", "  Ada  "},        {"email", "\tada@example.test \n"},
          {"message", " It broke. "}, {"screenshots", std::move(screenshots)},
          {"details", details},       {"image", image}};
}

struct SupportTest : ::testing::Test {
  Core core;

  // Replies null on success; the context holds diagnostics and an optional docId.
  Reply show(Json context) { return core.call("show_support", {{"context", std::move(context)}}); }
  Json details() { return json_of(core.call("support_details")); }
};

struct SendTest : SupportTest {
  LocalHttpsServer server;

  // The variables hold only for the call. With ca_file nullopt the test server's certificate is
  // not trusted, and the 300 ms timeout keeps the stalling case short.
  Reply send(const std::string& base, Json req, std::optional<std::string> ca_file) {
    ScopedEnv env{{"OMBRISK_SUPPORT_URL", base},
                  {"OMBRISK_SUPPORT_EMAIL", "help@example.test"},
                  {"OMBRISK_CA_FILE", std::move(ca_file)},
                  {"OMBRISK_SUPPORT_TIMEOUT_MS", "300"}};
    return core.call("send_support", {{"request", std::move(req)}});
  }
  // Passes the test server's own certificate file so its HTTPS is accepted.
  Reply send(const std::string& base, Json req = request()) {
    return send(base, std::move(req), server.ca_file());
  }
};

}  // namespace

// Every bad context or request must fail with the parser's reason prefixed by the argument and
// command names. The stored diagnostics and the built window must be left as they were.
TEST_F(SupportTest, ArgumentErrorsAreRefusedBeforeAnythingChanges) {
  // This valid call stores "kept" and builds the window, the baseline checked after the refusals.
  ASSERT_EQ(json_of(show({{"diagnostics", "kept"}})), Json(nullptr));
  Json repeated = {{"diagnostics", "a"}};
  // Appending straight to the underlying object leaves two diagnostics keys, which assigning by
  // key would not.
  repeated.get_ref<Json::object_t&>().push_back({"diagnostics", Json("b")});
  // Contexts may also be arrays read by position with two elements; strings and wrong types fail
  // naming the type expected.
  const std::pair<Json, const char*> cases[] = {
      {repeated, "duplicate field `diagnostics`"},
      {Json::array({"a"}), "invalid length 1, expected struct Context with 2 elements"},
      {Json::array({"a", 1, 2}), "invalid length 3, expected fewer elements in array"},
      {{{"diagnostics", "a"}, {"docId", -1}}, "invalid value: integer `-1`, expected u64"},
      {{{"diagnostics", "a"}, {"docId", 1.5}}, "invalid type: floating point `1.5`, expected u64"},
      {{{"diagnostics", "a"}, {"docId", "1"}}, "invalid type: string \"1\", expected u64"},
      {{{"docId", 1}}, "missing field `diagnostics`"},
      {{{"diagnostics", 5}}, "invalid type: integer `5`, expected a string"},
      {"text", "invalid type: string \"text\", expected struct Context"},
  };
  for (const auto& [context, reason] : cases) {
    EXPECT_EQ(error_of(show(context)),
              "invalid args `context` for command `show_support`: " + std::string(reason))
        << context.dump();
  }
  // The refused calls neither replaced the stored diagnostics nor built another window.
  EXPECT_EQ(details()["diagnostics"], "kept");
  EXPECT_EQ(core.shell.built.size(), 1u);

  Json shot_repeated = request();
  shot_repeated.get_ref<Json::object_t&>().push_back({"image", Json(true)});
  // A request array needs six elements and a screenshot array three; screenshots must be a
  // sequence.
  const std::pair<Json, const char*> request_cases[] = {
      {shot_repeated, "duplicate field `image`"},
      {Json::array({"a", "b", "c", Json::array(), false}),
       "invalid length 5, expected struct Request with 6 elements"},
      {request(Json::array({Json::array({"a.png", "image/png"})})),
       "invalid length 2, expected struct Screenshot with 3 elements"},
      {request(Json::array({{{"name", "a.png"}, {"type", "image/png"}}})), "missing field `data`"},
      {request("none"), "invalid type: string \"none\", expected a sequence"},
  };
  for (const auto& [req, reason] : request_cases) {
    EXPECT_EQ(error_of(core.call("send_support", {{"request", req}})),
              "invalid args `request` for command `send_support`: " + std::string(reason))
        << req.dump();
  }
}

// The first show builds the window hidden over the main window and emits nothing. The second
// replaces the context, brings the window forward without building and emits support-context to
// it.
TEST_F(SupportTest, ShowSupportBuildsTheWindowOnceThenBringsItForward) {
  // Outer (300,150) and 1800×1200 at scale 1.5 are (200,100) and 1200×800 logical. Centring
  // 560×640 gives x = 200 + (1200 − 560)/2 = 520 and y = 100 + (800 − 640)/2 = 180.
  core.shell.main_frame = WindowFrame{300, 150, 1800, 1200, 1.5, true, false};
  ASSERT_EQ(json_of(show({{"diagnostics", "first"}})), Json(nullptr));
  ASSERT_EQ(core.shell.built.size(), 1u);
  const WindowSpec& w = core.shell.built[0];
  EXPECT_EQ(w.label, "support");
  EXPECT_EQ(w.page, "support.html");
  EXPECT_EQ(w.title, "Contact Support");
  EXPECT_EQ(w.size.width, 560);
  EXPECT_EQ(w.size.height, 640);
  ASSERT_TRUE(w.min_size);
  EXPECT_EQ(w.min_size->width, 440);
  EXPECT_EQ(w.min_size->height, 420);
  EXPECT_EQ(w.placement, Placement::At);
  EXPECT_EQ(w.position.x, 520);
  EXPECT_EQ(w.position.y, 180);
  EXPECT_TRUE(w.resizable);
  EXPECT_FALSE(w.minimizable);
  EXPECT_FALSE(w.maximizable);
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.show_if_hidden_after, std::chrono::milliseconds(3000));
  EXPECT_TRUE(core.shell.emitted().empty());

  // An array context is read by position, with null for the absent docId.
  ASSERT_EQ(json_of(show(Json::array({"second", nullptr}))), Json(nullptr));
  EXPECT_EQ(details()["diagnostics"], "second");
  EXPECT_EQ(core.shell.built.size(), 1u) << "not built again";
  EXPECT_EQ(core.shell.shown, std::vector<std::string>{"support to front"});
  const auto events = core.shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "support");
  EXPECT_EQ(events[0].event, "support-context");
}

TEST_F(SupportTest, WithoutAVisibleMainWindowTheSupportWindowIsCentred) {
  // The last flag marks the main window minimized, leaving nothing visible to place over.
  core.shell.main_frame = WindowFrame{0, 0, 1180, 780, 1.0, true, true};  // minimized
  ASSERT_EQ(json_of(show({{"diagnostics", ""}})), Json(nullptr));
  ASSERT_EQ(core.shell.built.size(), 1u);
  EXPECT_EQ(core.shell.built[0].placement, Placement::Centred);
}

// The context is stored before the build is tried, and the build's error text becomes the reply.
TEST_F(SupportTest, ContextIsStoredEvenWhenTheWindowCannotBeBuilt) {
  core.shell.build_error = "no display";
  EXPECT_EQ(error_of(show({{"diagnostics", "stored anyway"}, {"docId", 4}})), "no display");
  EXPECT_EQ(details()["diagnostics"], "stored anyway");
}

TEST_F(SupportTest, DetailsOfferOnlyTheDocumentTheWindowWasOpenedFor) {
  Json d = details();
  // The details object has a fixed key order. install_id is taken from the reply itself, and only
  // its length, 36, is checked.
  const std::string want = R"j({"app_version":"1.0.2","os":"Linux (x86_64)","install_id":)j" +
                           Json(d["install_id"]).dump() +
                           R"j(,"diagnostics":"","image":null,"max_image_bytes":3000000,)j"
                           R"j("max_attached_bytes":4000000})j";
  EXPECT_EQ(d.dump(), want);
  EXPECT_EQ(d["install_id"].get<std::string>().size(), 36u);

  // An open document alone is not offered; the context must name its id.
  open_document(core.state, 7, 3'000'000);
  show({{"diagnostics", "no document"}});
  EXPECT_EQ(details()["image"], Json(nullptr));

  show({{"diagnostics", "open"}, {"docId", 7}});
  // 3,000,000 bytes equals max_image_bytes and is not too_large. One more byte flips too_large
  // without a new show, so details reads the slot on every call.
  EXPECT_EQ(details()["image"].dump(),
            R"j({"format":"png","width":640,"height":480,"bytes":3000000,"too_large":false})j");
  open_document(core.state, 7, 3'000'001);
  EXPECT_EQ(details()["image"]["too_large"], true);

  // The slot now holds id 8 while the context names 7, so no image is offered.
  open_document(core.state, 8, 10);  // replaced
  EXPECT_EQ(details()["image"], Json(nullptr));
  {
    std::lock_guard lock(core.state.document_mutex);
    core.state.document.reset();  // closed
  }
  // A context naming 8 after the slot was emptied gets no image either.
  show({{"diagnostics", "closed"}, {"docId", 8}});
  EXPECT_EQ(details()["image"], Json(nullptr));
}

// One POST must reach /api/contact under the base path, with a user agent built from the app
// version and OS. Its body keys come in fixed order: trimmed fields, app info, an empty website,
// screenshots passed through even when their data is not base64, the raw log and the image as
// base64.
TEST_F(SendTest, PostsOneMessageWithTheBodyInOrder) {
  open_document(core.state, 3, 1000);
  show({{"diagnostics", "  line one\n  line two\n"}, {"docId", 3}});
  const Json shots = Json::array({{{"name", "a.png"}, {"type", "image/png"}, {"data", "iVBO?"}},
                                  Json::array({"b.jpg", "image/jpeg", "not even base64"})});
  // requests(base) lists only what the server received under this base.
  const std::string base = server.url("accept");
  ASSERT_EQ(json_of(send(base, request(shots, true, true))), Json(nullptr));

  const auto got = server.requests(base);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["method"], "POST");
  EXPECT_EQ(got[0]["path"], base.substr(base.find('/', 8)) + "/api/contact");
  EXPECT_EQ(got[0]["user_agent"], "Ombrisk/1.0.2 (Linux (x86_64))");
  EXPECT_EQ(got[0]["content_type"], "application/json");
  Bytes file;
  {
    std::lock_guard lock(core.state.document_mutex);
    // The expected image is the document's own bytes, copied under the lock.
    file = *core.state.document->bytes;
  }
  const std::string install_id = details()["install_id"];
  const std::string want =
      R"j({"source":"app","name":"Ada","email":"ada@example.test","message":"It broke.",)j"
      R"j("app_version":"1.0.2","os":"Linux (x86_64)","install_id":")j" +
      install_id +
      R"j(","website":"","screenshots":[{"name":"a.png","type":"image/png",)j"
      R"j("data":"iVBO?"},{"name":"b.jpg","type":"image/jpeg","data":"not even base64"}],)j"
      R"j("log":"  line one\n  line two\n","image":{"data":")j" +
      base64_encode(file) + R"j("}})j";
  EXPECT_EQ(got[0]["body"], want);
}

TEST_F(SendTest, LogOnlyWhenAskedForAndNotBlank) {
  show({{"diagnostics", "the log"}});
  std::string base = server.url("accept");
  // details false: no log even though diagnostics is set.
  ASSERT_EQ(json_of(send(base, request(Json::array(), false))), Json(nullptr));
  EXPECT_EQ(Json::parse(server.requests(base)[0]["body"].get<std::string>()).count("log"), 0u);

  // Spaces, a newline, a tab, a no-break space and an ideographic space all count as blank, so the
  // log is left out though asked for.
  show({{"diagnostics", " \n\t\u00a0\u3000"}});
  base = server.url("accept");
  ASSERT_EQ(json_of(send(base, request(Json::array(), true))), Json(nullptr));
  const Json body = Json::parse(server.requests(base)[0]["body"].get<std::string>());
  EXPECT_EQ(body.count("log"), 0u);
  EXPECT_EQ(body.count("image"), 0u);
}

// Each URL path picks a server behaviour. A shown error field is passed through as sent, even
// blank, while the other failures give the general text. A closed or stalled connection gets a
// no-connection prefix.
TEST_F(SendTest, EachReplyGivesItsMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"refuse", kGeneral},
      {"error", "The mailbox is full."},
      {"blank-error", ""},
      {"ok-500", kGeneral},
      {"not-json", kGeneral},
      {"missing", kGeneral},
      {"close",
       "There seems to be no connection. Your message could not be sent. Please try "
       "again, or email help@example.test."},
      {"stall",
       "There seems to be no connection. Your message could not be sent. Please try "
       "again, or email help@example.test."},
  };
  for (const auto& [kind, text] : cases) {
    const std::string base = server.url(kind);
    EXPECT_EQ(error_of(send(base)), text) << kind;
    // One request per base shows a failed send is not retried.
    EXPECT_EQ(server.requests(base).size(), 1u) << kind << ": exactly one attempt";
  }
}

// An untrusted certificate is reported like a lost connection.
TEST_F(SendTest, UntrustedServerIsNoConnection) {
  EXPECT_TRUE(error_of(send(server.url("accept"), request(), std::nullopt))
                  .starts_with("There seems to be no connection. "));
}

TEST_F(SendTest, RefusalsBeforeAnyConnection) {
  const Json shot = {{"name", "a.png"}, {"type", "image/png"}, {"data", "AA=="}};
  const std::string base = server.url("accept");
  // Four screenshots fail before the image check, which would fail too.
  EXPECT_EQ(error_of(send(base, request(Json::array({shot, shot, shot, shot}), false, true))),
            "At most 3 screenshots can be sent.");

  const std::string gone =
      "The image isn't open any more, so it can't be sent. Untick it, or open it again and "
      "reopen Contact Support.";
  // A context without docId leaves no image to send when image is asked for.
  show({{"diagnostics", ""}});
  EXPECT_EQ(error_of(send(base, request(Json::array(), false, true))), gone)
      << "no document asked for";
  open_document(core.state, 1, 10);
  show({{"diagnostics", ""}, {"docId", 1}});
  // Replacing the slot with id 2 after the context named 1 counts as gone.
  open_document(core.state, 2, 10);
  EXPECT_EQ(error_of(send(base, request(Json::array(), false, true))), gone) << "replaced";

  show({{"diagnostics", ""}, {"docId", 2}});
  open_document(core.state, 2, 3'000'001);
  // 3,000,001 bytes is over max_image_bytes.
  EXPECT_EQ(error_of(send(base, request(Json::array(), false, true))),
            "The image is too large to send; untick it and email it to help@example.test "
            "instead.");
  // None of these refusals reached the server.
  EXPECT_TRUE(server.requests(base).empty());

  open_document(core.state, 2, 3'000'000);
  EXPECT_EQ(json_of(send(base, request(Json::array(), false, true))), Json(nullptr));
  const Json body = Json::parse(server.requests(base).at(0)["body"].get<std::string>());
  // 3,000,000 bytes is the most accepted, and its base64 is 4 × 3,000,000 / 3 = 4,000,000
  // characters, matching max_attached_bytes.
  EXPECT_EQ(body["image"]["data"].get<std::string>().size(), 4'000'000u);
}
