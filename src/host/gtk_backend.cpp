/*
 * Shows the application's page in a WebKit view inside a GTK window and links the two sides. init
 * must succeed before create_window, which stores the handlers, wires the signals and starts the
 * load; run then drives the main loop until the window is destroyed. Page requests for the
 * application's scheme go to the serve handler and script messages to the message handler, while
 * eval_script carries calls back to the page. Dialogs answer through callbacks from the loop, so
 * opening one does not block.
 */
#include "host/gtk_backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gpu.hpp"

#include <cstdio>

namespace orvane::host {
namespace {

bool is_app_uri(std::string_view uri) {
    if (uri.substr(0, app_origin.size()) != app_origin) return false;
    return uri.size() == app_origin.size() || uri[app_origin.size()] == '/';
}

bool is_web_uri(std::string_view uri) {
    return uri.substr(0, 7) == "http://" || uri.substr(0, 8) == "https://";
}

// Makes `icon` the toolkit's default window icon. The pixels are copied, so
// the icon's bytes need not outlive the call.
void set_default_icon(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0) return;
    const std::size_t stride = static_cast<std::size_t>(icon.width) * 4;
    // The buffer must hold exactly four bytes per pixel with no row padding, since GdkPixbuf reads
    // by stride and height: 32 by 32 needs a stride of 128 and 4096 bytes. Any other size leaves
    // the default icon as it was.
    if (icon.rgba.size() != stride * static_cast<std::size_t>(icon.height)) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, static_cast<int>(stride));
    // The pixbuf holds its own reference to the bytes, so this one can go now.
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

// The web view's rendering mode. WebKit composites the page's layers with
// OpenGL wherever it can get a GL context, and on a machine without a
// graphics processor that context is Mesa's software rasteriser: every
// frame then goes through GL emulated on the CPU, which makes start-up and
// drawing several times slower than painting the page directly. A GPU shows
// itself as a DRM render node with a hardware driver behind it (Mesa's way to
// the GPU, and where WebKit allocates the frames it shares between its
// processes). Without one the view draws without compositing; with one,
// WebKit keeps its own default.
void choose_rendering_mode(WebKitWebView* view) {
    if (orvane::platform::has_gpu_render_node()) return;
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Carries a C++ callable through the single untyped pointer of a C callback. It is made with new,
// and the callback or its destroy notifier deletes it.
template <class Fn>
struct Holder {
    Fn fn;
};

// Registers its own address as callback data with WebKit and GTK, so the object must stay at the
// same place and outlive the view and the window.
class GtkBackend final : public Backend {
public:
    ~GtkBackend() override = default;

    Status init() override {
        // Unlike gtk_init, this reports a missing display instead of ending the process, so the
        // caller can word the failure.
        if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display");
        return {};
    }

    Status create_window(const WindowOptions& options, SchemeHandler serve,
                         MessageHandler on_message) override {
        // Stored before anything is registered, because the callbacks below call these two without
        // testing them for empty.
        serve_ = std::move(serve);
        on_message_ = std::move(on_message);

        WebKitWebContext* context = webkit_web_context_get_default();
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        const std::string scheme(app_scheme);
        // Has to be in place before the load further down, whose address uses this scheme.
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), &GtkBackend::on_scheme_request,
                                               this, nullptr);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // The part after the two colons must equal the name registered in the next step, or no
        // message arrives. Connecting first means that no message can come in before there is a
        // listener.
        g_signal_connect(content, "script-message-received::orvane",
                         G_CALLBACK(&GtkBackend::on_script_message), this);
        if (!webkit_user_content_manager_register_script_message_handler(content, "orvane")) {
            g_object_unref(content);
            return fail("cannot register the page's message channel");
        }

        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
        g_object_unref(content);  // the view holds it
        choose_rendering_mode(view_);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkBackend::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkBackend::on_create), this);
        g_signal_connect(view_, "script-dialog", G_CALLBACK(&GtkBackend::on_script_dialog), this);

        if (!options.default_icon.rgba.empty()) set_default_icon(options.default_icon);
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        if (window_ == nullptr) return fail("cannot create the window");
        gtk_widget_set_name(window_, options.label.c_str());
        gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(options.width),
                                    static_cast<int>(options.height));
        gtk_window_set_resizable(GTK_WINDOW(window_), options.resizable);
        gtk_window_set_decorated(GTK_WINDOW(window_), options.decorated);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        // Closing the window ends gtk_main, which lets run return.
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }),
                         nullptr);

        // options.url is taken relative to the origin and needs no leading slash: "index.html"
        // becomes the origin plus "/index.html", and an empty one asks for "/".
        std::string url = std::string(app_origin) + "/" + options.url;
        webkit_web_view_load_uri(view_, url.c_str());
        gtk_widget_show_all(window_);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
        return {};
    }

    int run(std::function<void()> first) override {
        // Runs ahead of everything else the loop has queued, page messages
        // included.
        post_with_priority(std::move(first), G_PRIORITY_HIGH);
        gtk_main();
        return 0;
    }

    void post(std::function<void()> task) override {
        // GLib allows sources to be added from other threads, so this is the way for them to reach
        // the GTK thread. Tasks of this priority run in the order posted, and ahead of GTK's
        // redraws, which have a lower priority.
        post_with_priority(std::move(task), G_PRIORITY_DEFAULT);
    }

    void eval_script(const std::string& script) override {
        // Before create_window has made the view, a script is dropped without notice.
        if (view_ == nullptr) return;
        // Returns before the script has run. No completion callback is given, so its result and
        // any script error are discarded.
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void open_dialog(const OpenDialogOptions& options, OpenDialogDone done) override {
        const GtkFileChooserAction action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
        // A native chooser is a plain object and not a widget owned by GTK, so the reference made
        // here is kept until the response handler releases it.
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            options.title.empty() ? nullptr : options.title.c_str(), GTK_WINDOW(window_), action,
            nullptr, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
        if (!options.default_path.empty()) {
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.default_path.c_str());
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        auto* holder = new Holder<OpenDialogDone>{std::move(done)};
        g_signal_connect(chooser, "response",
                         G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                             auto* h = static_cast<Holder<OpenDialogDone>*>(data);
                             // Stays without a value unless the user accepts, which lets `done`
                             // tell a cancelled dialog from an accepted one.
                             std::optional<std::vector<std::string>> paths;
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 paths.emplace();
                                 GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                                 for (GSList* it = files; it != nullptr; it = it->next) {
                                     // The list and each name in it are separate allocations owned
                                     // by the caller: the name is copied and freed here, the list
                                     // nodes after the loop.
                                     paths->emplace_back(static_cast<char*>(it->data));
                                     g_free(it->data);
                                 }
                                 g_slist_free(files);
                             }
                             h->fn(std::move(paths));
                             delete h;
                             g_object_unref(dialog);
                         }),
                         holder);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    void message_dialog(const MessageDialogOptions& options, MessageDialogDone done) override {
        // Own button texts replace the system's pair; the answer codes stay.
        const bool own_labels = !options.ok_label.empty() || !options.cancel_label.empty();
        // With own labels the dialog starts without buttons and they are added by hand below;
        // otherwise the kind selects a stock set.
        const GtkButtonsType buttons = own_labels                           ? GTK_BUTTONS_NONE
                                       : options.kind == MessageKind::confirm ? GTK_BUTTONS_OK_CANCEL
                                       : options.kind == MessageKind::ask   ? GTK_BUTTONS_YES_NO
                                                                            : GTK_BUTTONS_OK;
        // A warning or error severity decides the icon whatever the kind; only for other
        // severities does the kind choose between information and question.
        const GtkMessageType type = options.severity == MessageSeverity::warning ? GTK_MESSAGE_WARNING
                                    : options.severity == MessageSeverity::error ? GTK_MESSAGE_ERROR
                                    : options.kind == MessageKind::message       ? GTK_MESSAGE_INFO
                                                                                 : GTK_MESSAGE_QUESTION;
        // The message goes in as an argument to "%s", so a percent sign in it is shown and not
        // read as a format.
        GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, buttons,
                                                   "%s", options.message.c_str());
        if (own_labels) {
            const bool two_buttons = options.kind != MessageKind::message;
            // A label left empty falls back to the kind's usual word. An ask dialog with only
            // ok_label "Delete" shows "_No" and "Delete"; the underscore marks the keyboard
            // shortcut letter. A plain message ignores cancel_label and has one button.
            const char* cancel = options.cancel_label.empty() ? (options.kind == MessageKind::ask ? "_No" : "_Cancel")
                                                              : options.cancel_label.c_str();
            const char* ok = options.ok_label.empty() ? (options.kind == MessageKind::ask ? "_Yes" : "_OK")
                                                      : options.ok_label.c_str();
            if (two_buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
        }
        if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        auto* holder = new Holder<MessageDialogDone>{std::move(done)};
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                             auto* h = static_cast<Holder<MessageDialogDone>*>(data);
                             // The dialog is gone before the callback runs, so a callback that
                             // opens another dialog does not stack it on this one.
                             gtk_widget_destroy(GTK_WIDGET(d));
                             // The stock pairs answer with OK or YES and own labels with OK.
                             // Everything else, closing the dialog by its frame included, counts
                             // as false.
                             h->fn(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                             delete h;
                         }),
                         holder);
        gtk_widget_show_all(dialog);
    }

private:
    static void post_with_priority(std::function<void()> task, int priority) {
        auto* holder = new Holder<std::function<void()>>{std::move(task)};
        g_idle_add_full(
            priority,
            +[](gpointer data) -> gboolean {
                static_cast<Holder<std::function<void()>>*>(data)->fn();
                return G_SOURCE_REMOVE;
            },
            holder, +[](gpointer data) { delete static_cast<Holder<std::function<void()>>*>(data); });
    }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::optional<SchemeResponse> answer;
        if (uri != nullptr && is_app_uri(uri)) {
            std::string_view rest = std::string_view(uri).substr(app_origin.size());
            // Query and fragment are cut so that the handler sees a bare path: "/a.js?v=1#x"
            // becomes "/a.js". The origin alone leaves nothing and is served as "/".
            const std::size_t end = rest.find_first_of("?#");
            if (end != std::string_view::npos) rest = rest.substr(0, end);
            answer = self->serve_(rest.empty() ? std::string_view("/") : rest);
        }
        // An address outside the origin and a path the handler has no answer for end in the same
        // error. The request has to be finished on this way out too, or the page would keep
        // waiting.
        if (!answer) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        // WebKit reads the stream after this function has returned, so the body moves to the heap.
        // The bytes object owns it and deletes it with its last reference, without a second copy
        // of the data.
        auto* body = new std::string(std::move(answer->body));
        GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                                   +[](gpointer p) { delete static_cast<std::string*>(p); },
                                                   body);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response, answer->content_type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        // The request keeps what it still needs, so the three local references are dropped here.
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    }

    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // The page is expected to send text; numbers, objects and other values are ignored without
        // a reply.
        if (!jsc_value_is_string(value)) return;
        char* text = jsc_value_to_string(value);
        const char* uri = webkit_web_view_get_uri(self->view_);
        // Both texts are copied into strings, with null read as empty, so the handler does not
        // depend on memory owned by WebKit or freed here.
        std::string page = uri != nullptr ? uri : "";
        std::string message = text != nullptr ? text : "";
        g_free(text);
        self->on_message_(page, std::move(message));
    }

    static void open_external(GtkBackend* self, const char* uri) {
        // Other schemes, such as file or mailto, are not passed to the desktop. The prefix test is
        // case-sensitive.
        if (uri == nullptr || !is_web_uri(uri)) return;
        GError* error = nullptr;
        if (!gtk_show_uri_on_window(GTK_WINDOW(self->window_), uri, GDK_CURRENT_TIME, &error)) {
            // GLib requires the error pointer to be null when it is passed in, so it is cleared
            // before the second launch method is tried. If that fails too, the link is dropped
            // silently.
            g_clear_error(&error);
            g_app_info_launch_default_for_uri(uri, nullptr, &error);
            g_clear_error(&error);
        }
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        // FALSE leaves responses to WebKit's default handling. This must come first, because the
        // cast below is valid only for the two navigation types.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // A link that asks for a new window goes to the user's browser, and no second window opens
        // here.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            open_external(self, uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Navigation stays within the application's origin. An outside address opened in place is
        // dropped and, unlike a new-window link, is not sent to the browser.
        if (uri != nullptr && is_app_uri(uri)) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        open_external(static_cast<GtkBackend*>(data),
                      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        // Null tells WebKit that no new view was made, so a window.open call from the page gets no
        // window of its own.
        return nullptr;
    }

    // The page's own alert, confirmation and prompt boxes (and the question
    // before it is left) as the application's dialogs, titled like the
    // window, with the page's text and the page's answers: OK confirms and
    // takes the prompt's text; Cancel or closing the dialog declines.
    // Answered asynchronously: the page waits, the window keeps drawing.
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
        const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
        GtkWidget* dialog = gtk_message_dialog_new(
            GTK_WINDOW(self->window_), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, question ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
            webkit_script_dialog_get_message(request));
        gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(GTK_WINDOW(self->window_)));
        GtkWidget* entry = nullptr;
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
            entry = gtk_entry_new();
            gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(request));
            // Enter in the field triggers the default response, which is set to OK below.
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
        }
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

        // What the response handler needs later: a counted reference to WebKit's request, and the
        // prompt's field, which belongs to the dialog and is null for the other types.
        struct Pending {
            WebKitScriptDialog* request;
            GtkWidget* entry;
        };
        // The extra reference keeps the request open after this function returns, which is what
        // lets the answer come later.
        auto* pending = new Pending{webkit_script_dialog_ref(request), entry};
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                             auto* answer = static_cast<Pending*>(p);
                             const bool ok = response == GTK_RESPONSE_OK;
                             switch (webkit_script_dialog_get_dialog_type(answer->request)) {
                             case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                             case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                                 webkit_script_dialog_confirm_set_confirmed(answer->request, ok);
                                 break;
                             case WEBKIT_SCRIPT_DIALOG_PROMPT:
                                 // When the prompt is declined no text is set, so the page
                                 // receives null and can tell that from an empty entry.
                                 if (ok) {
                                     webkit_script_dialog_prompt_set_text(answer->request,
                                                                          gtk_entry_get_text(GTK_ENTRY(answer->entry)));
                                 }
                                 break;
                             case WEBKIT_SCRIPT_DIALOG_ALERT:
                                 break;
                             }
                             // Closing lets the waiting page continue, so the answer must be set
                             // before this point.
                             webkit_script_dialog_close(answer->request);
                             webkit_script_dialog_unref(answer->request);
                             delete answer;
                             // Destroyed last, since the text read above comes from a field inside
                             // this dialog.
                             gtk_widget_destroy(GTK_WIDGET(d));
                         }),
                         pending);
        gtk_widget_show_all(dialog);
        // TRUE keeps WebKit from showing its own box as well.
        return TRUE;
    }

    SchemeHandler serve_;
    MessageHandler on_message_;
    // Both widgets are owned by GTK: the toolkit holds the top-level window, and the window holds
    // the view. They stay null until create_window sets them.
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace

// Building the object touches no display; that starts with init.
std::unique_ptr<Backend> make_gtk_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace orvane::host
