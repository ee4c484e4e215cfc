/*
 * Shows GTK file choosers and message dialogs for requests given as JSON arguments, and answers
 * each through its Responder once the user responds. Each dialog is modal and asynchronous: the
 * Responder moves to the heap, is attached to the dialog's response signal, and that handler
 * replies, frees it and releases the dialog. When scripted answers are enabled, no dialog appears
 * and the next queued answer is sent at once.
 */
#include "shell/dialogs.h"

#include <filesystem>

namespace ombrisk::shell {
namespace {

// Gives an empty string when the key is absent or not a string, so callers treat missing and blank
// alike.
std::string json_text(const Json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// GTK's glob patterns are case-sensitive: "*.png" alone would hide PHOTO.PNG.
std::string any_case_glob(std::string_view ext) {
  // Letters become bracketed case pairs, and glob metacharacters are bracketed so they match
  // literally. "png" gives "*.[pP][nN][gG]", and "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
  std::string glob = "*.";
  for (unsigned char ch : ext) {
    if (g_ascii_isalpha(ch)) {
      glob += '[';
      glob += char(g_ascii_tolower(ch));
      glob += char(g_ascii_toupper(ch));
      glob += ']';
    } else if (ch == '*' || ch == '?' || ch == '[' || ch == ']') {
      glob += '[';
      glob += char(ch);
      glob += ']';
    } else {
      glob += char(ch);
    }
  }
  return glob;
}

// Entries that are not objects are skipped. A filter without string extensions is still added,
// only with no patterns.
void add_filters(GtkFileChooser* chooser, const Json& args) {
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const Json& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, json_text(f, "name").c_str());
    if (auto exts = f.find("extensions"); exts != f.end() && exts->is_array()) {
      for (const Json& e : *exts) {
        if (e.is_string())
          gtk_file_filter_add_pattern(filter, any_case_glob(e.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Lives on the heap for one native chooser; on_chooser_response deletes it.
struct ChooserContext {
  Responder reply;
  bool multiple = false;
};

// A single choice gives a path string or null, and a multiple choice gives an array of paths. Each
// GTK string is freed after it is copied, and then the list itself is freed.
Json chosen(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    Json out = name ? Json(std::string(name)) : Json(nullptr);
    g_free(name);
    return out;
  }
  Json out = Json::array();
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* n = names; n; n = n->next) {
    out.push_back(std::string(static_cast<char*>(n->data)));
    g_free(n->data);
  }
  g_slist_free(names);
  return out;
}

// Any response other than accept, such as cancel or closing the dialog, replies null. After the
// reply, the context and the dialog's reference from gtk_file_chooser_native_new are released
// here.
void on_chooser_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* c = static_cast<ChooserContext*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    c->reply.json(chosen(GTK_FILE_CHOOSER(dialog), c->multiple));
  } else {
    c->reply.json(nullptr);
  }
  delete c;
  g_object_unref(dialog);
}

// Returns right after showing the dialog; the reply comes later from on_chooser_response.
void run_chooser(GtkFileChooserNative* dialog, Responder reply, bool multiple) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* context = new ChooserContext{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), context);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void open_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply) {
  // With scripted answers, the queued value is sent as it is, without checking its shape.
  if (shell.dialog_answers().enabled()) return reply.json(shell.dialog_answers().next("open"));
  const bool directory = args.value("directory", false);
  const bool multiple = args.value("multiple", false);
  const std::string title = json_text(args, "title");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? (directory ? "Choose a Folder" : "Open") : title.c_str(), parent.window,
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, args);
  if (const std::string start = json_text(args, "defaultPath"); !start.empty()) {
    // An existing folder becomes the current folder; any other path is preselected as a file.
    if (std::filesystem::is_directory(start)) {
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, start.c_str());
    }
  }
  run_chooser(dialog, std::move(reply), multiple);
}

void save_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply) {
  if (shell.dialog_answers().enabled()) return reply.json(shell.dialog_answers().next("save"));
  const std::string title = json_text(args, "title");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? "Save" : title.c_str(), parent.window,
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, args);
  if (const std::string start = json_text(args, "defaultPath"); !start.empty()) {
    const std::filesystem::path p(start);
    // The folder is set only if it exists, but the name part is always proposed, so
    // "/missing/out.png" still suggests "out.png".
    if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path())) {
      gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  run_chooser(dialog, std::move(reply), false);
}

void message_dialog(GtkShell& shell, ShellWindow& parent, const Json& args, Responder reply) {
  if (shell.dialog_answers().enabled()) {
    const Json answer = shell.dialog_answers().next("message");
    // A scripted answer that is not a boolean counts as cancel, which is false.
    return reply.json(answer.is_boolean() ? answer.get<bool>() : false);
  }
  const std::string kind = json_text(args, "kind");
  // Any kind other than error or warning, including none, is shown as information.
  const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
  const bool ok_cancel = json_text(args, "buttons") == "okCancel";
  // The "%s" format keeps percent signs in the message from being read as format directives.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent.window, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                             json_text(args, "message").c_str());
  if (const std::string title = json_text(args, "title"); !title.empty()) {
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  }
  std::string ok = json_text(args, "okLabel"), cancel = json_text(args, "cancelLabel");
  // Without okCancel, the dialog has only the OK button.
  if (ok_cancel) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.empty() ? "Cancel" : cancel.c_str(),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok.empty() ? "OK" : ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Only the OK response counts as true; Cancel, Escape or closing the window send false. The
  // handler then frees the heap Responder and destroys the widget.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* r = static_cast<Responder*>(data);
                     r->json(response == GTK_RESPONSE_OK);
                     delete r;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   new Responder(std::move(reply)));
  gtk_widget_show_all(dialog);
}

}  // namespace ombrisk::shell
