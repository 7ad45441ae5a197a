/*
 * Answers Secret Service calls on a thread that owns a private bus connection and a GLib main
 * loop. The constructor waits until that thread knows whether it got the service name; the
 * destructor makes the loop quit and joins the thread. A client's first store through the default
 * alias is refused, CreateCollection then points it to the prompt, and Prompt starts a timer whose
 * end marks the collection as made and emits Completed. From then on a store through the alias
 * succeeds. The test's thread reads the outcome through the accessors, under the same mutex the
 * service thread takes to change it.
 */
#include "tests/support/secret_service/secret_service_stub.h"

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Serve picks the interfaces by their position here, so their order matters. GDBus checks the
// arguments of incoming calls against these signatures first, which is why the handlers unpack
// them without checking types.
constexpr const char* kIntrospection = R"(
<node>
  <interface name='org.freedesktop.Secret.Service'>
    <method name='OpenSession'>
      <arg type='s' direction='in'/><arg type='v' direction='in'/>
      <arg type='v' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='CreateCollection'>
      <arg type='a{sv}' direction='in'/><arg type='s' direction='in'/>
      <arg type='o' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='SearchItems'>
      <arg type='a{ss}' direction='in'/>
      <arg type='ao' direction='out'/><arg type='ao' direction='out'/>
    </method>
    <method name='Unlock'>
      <arg type='ao' direction='in'/><arg type='ao' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='ReadAlias'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>
    <property name='Collections' type='ao' access='read'/>
  </interface>
  <interface name='org.freedesktop.Secret.Collection'>
    <method name='CreateItem'>
      <arg type='a{sv}' direction='in'/><arg type='(oayays)' direction='in'/>
      <arg type='b' direction='in'/>
      <arg type='o' direction='out'/><arg type='o' direction='out'/>
    </method>
  </interface>
  <interface name='org.freedesktop.Secret.Prompt'>
    <method name='Prompt'><arg type='s' direction='in'/></method>
    <method name='Dismiss'/>
    <signal name='Completed'><arg type='b'/><arg type='v'/></signal>
  </interface>
</node>)";

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kDefaultAlias = "/org/freedesktop/secrets/aliases/default";
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/1";

}  // namespace

// The callbacks and the thread hold plain pointers to this object, so it must outlive the thread.
// The context, the loop and the delay are set before the thread starts and need no lock.
struct SecretServiceStub::State {
  std::chrono::milliseconds prompt_delay{0};
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;  // the service thread's alone
  std::thread thread;

  mutable std::mutex mutex;  // guards the fields below; the service thread and the test's
  std::condition_variable started;
  bool starting = true;
  bool owns_name = false;
  bool collection_made = false;
  bool prompt_showing = false;
  int prompts_shown = 0;
  std::map<std::string, std::string> stored;

  // Service thread.
  void Serve(const std::string& address);
  void HandleCall(GDBusMethodInvocation* invocation, const char* path, const char* interface,
                  const char* method, GVariant* parameters);
  void CreateItem(GDBusMethodInvocation* invocation, const char* path, GVariant* parameters);
  void CompletePrompt();
  // Both flags change under one lock, so whoever sees starting turn false also sees the final
  // owns_name.
  void Started(bool owned) {
    std::lock_guard lock(mutex);
    owns_name = owned;
    starting = false;
    started.notify_all();
  }
};

void SecretServiceStub::State::Serve(const std::string& address) {
  // GDBus delivers calls to the context that is the thread's default when an object is registered,
  // so this has to come before the registrations.
  g_main_context_push_thread_default(context);
  GError* error = nullptr;
  // A connection of its own, not the shared one of the process, can be closed at the end without
  // cutting off other users of the bus in the test program.
  connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  GDBusNodeInfo* node = connection ? g_dbus_node_info_new_for_xml(kIntrospection, &error) : nullptr;
  bool owned = false;
  if (node != nullptr) {
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const char*, const char* path, const char* interface,
           const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
           void* self) {
          static_cast<State*>(self)->HandleCall(invocation, path, interface, method, parameters);
        },
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
           void* self) -> GVariant* {
          auto* state = static_cast<State*>(self);
          std::lock_guard lock(state->mutex);
          GVariantBuilder paths;
          // The paths stay empty until a prompt has completed; after that the one collection is
          // listed.
          g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
          if (state->collection_made) g_variant_builder_add(&paths, "o", kCollection);
          return g_variant_builder_end(&paths);
        },
        nullptr,
        {}};
    const struct {
      const char* path;
      // Index into the interfaces of the introspection text: 0 is Service, 1 is Collection, 2 is
      // Prompt.
      int interface;
    } objects[] = {{kServicePath, 0}, {kDefaultAlias, 1}, {kCollection, 1}, {kPromptPath, 2}};
    owned = true;
    for (const auto& object : objects) {
      owned = owned && g_dbus_connection_register_object(connection, object.path,
                                                         node->interfaces[object.interface],
                                                         &vtable, this, nullptr, nullptr) != 0;
    }
    // The name is requested after the objects are registered, so a client that sees the name finds
    // them in place. A failed call leaves answer at 0, and a name held by someone else gives
    // another answer than 1; either way ok() stays false.
    GVariant* reply =
        owned ? g_dbus_connection_call_sync(
                    connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"),
                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error)
              : nullptr;
    guint32 answer = 0;
    if (reply != nullptr) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    owned = owned && answer == 1;  // the primary owner
    g_dbus_node_info_unref(node);
  }
  if (error != nullptr) g_error_free(error);
  // Reported on failure too, or the constructor would wait forever. Calls that arrive before the
  // loop runs wait in the context.
  Started(owned);
  if (owned) g_main_loop_run(loop);
  // Closing the connection also makes the bus release the name.
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_main_context_pop_thread_default(context);
}

// Runs on the service thread. Each branch must answer the invocation exactly once, since a client
// left without a reply waits until its own timeout.
void SecretServiceStub::State::HandleCall(GDBusMethodInvocation* invocation, const char* path,
                                          const char* interface, const char* method,
                                          GVariant* parameters) {
  const std::string name = method;
  if (name == "OpenSession") {
    const char* algorithm = nullptr;
    g_variant_get_child(parameters, 0, "&s", &algorithm);
    // Refusing other algorithms lets a client fall back to a plain session, in which secrets
    // arrive unencrypted and CreateItem can keep their bytes as they are.
    if (std::string(algorithm) != "plain") {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions");
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/1"));
  } else if (name == "CreateCollection") {
    // The path "/" stands for no object: the collection does not exist yet, and the client has to
    // run the prompt to get it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", kPromptPath));
  } else if (name == "SearchItems") {
    // A null for an array gives an empty one, so both the unlocked and the locked list are empty.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoao)", nullptr, nullptr));
  } else if (name == "Unlock") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(aoo)", nullptr, "/"));
  } else if (name == "ReadAlias") {
    // The alias asked for is not looked at: the reply is "/" before the prompt has completed and
    // the collection afterwards.
    std::lock_guard lock(mutex);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(o)", collection_made ? kCollection : "/"));
  } else if (name == "CreateItem") {
    CreateItem(invocation, path, parameters);
  } else if (name == "Prompt") {
    {
      std::lock_guard lock(mutex);
      prompt_showing = true;
      ++prompts_shown;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A timer, not a sleep, leaves the thread free to answer other calls while the prompt shows.
    // It is attached to this thread's context by hand because g_timeout_add would use the default
    // one, which this loop does not run.
    GSource* timer = g_timeout_source_new(static_cast<guint>(prompt_delay.count()));
    g_source_set_callback(
        timer,
        [](void* self) {
          static_cast<State*>(self)->CompletePrompt();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer, context);
    g_source_unref(timer);
  } else if (name == "Dismiss") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", interface);
  }
}

void SecretServiceStub::State::CreateItem(GDBusMethodInvocation* invocation, const char* path,
                                          GVariant* parameters) {
  std::unique_lock lock(mutex);
  // Only the alias depends on the prompt; a store addressed to the collection's own path is
  // accepted at any time.
  if (std::string(path) == kDefaultAlias && !collection_made) {
    lock.unlock();
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.Secret.Error.NoSuchObject", "no default collection");
    return;
  }
  GVariant* properties = g_variant_get_child_value(parameters, 0);
  GVariant* secret = g_variant_get_child_value(parameters, 1);
  GVariant* attributes = g_variant_lookup_value(
      properties, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"));
  const char* service = "";
  // The service name is borrowed from attributes, so attributes may be released only after the
  // name has been used as the key below. Without the attribute the secret is filed under an empty
  // name.
  if (attributes != nullptr) g_variant_lookup(attributes, "service", "&s", &service);
  // The secret is made up of session, parameters, value and content type, so child 2 is the
  // password: "abc" arrives as 3 bytes. A second store for the same service replaces the first.
  GVariant* value = g_variant_get_child_value(secret, 2);
  gsize length = 0;
  const void* bytes = g_variant_get_fixed_array(value, &length, 1);
  stored[service] = std::string(static_cast<const char*>(bytes), length);
  g_variant_unref(value);
  if (attributes != nullptr) g_variant_unref(attributes);
  g_variant_unref(secret);
  g_variant_unref(properties);
  lock.unlock();
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(oo)", "/org/freedesktop/secrets/collection/login/1", "/"));
}

// The state changes before the signal goes out, so a client that reacts to Completed at once finds
// the collection. FALSE says the prompt was not dismissed.
void SecretServiceStub::State::CompletePrompt() {
  {
    std::lock_guard lock(mutex);
    collection_made = true;
    prompt_showing = false;
  }
  g_dbus_connection_emit_signal(
      connection, nullptr, kPromptPath, "org.freedesktop.Secret.Prompt", "Completed",
      g_variant_new("(bv)", FALSE, g_variant_new_object_path(kCollection)), nullptr);
}

SecretServiceStub::SecretServiceStub(std::chrono::milliseconds prompt_delay)
    : state_(std::make_shared<State>()) {
  state_->prompt_delay = prompt_delay;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) {
    state_->starting = false;
    return;
  }
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  // The bus address is copied into the thread's function, so the original can be freed right away.
  state_->thread =
      std::thread([state = state_.get(), bus = std::string(address)] { state->Serve(bus); });
  g_free(address);
  std::unique_lock lock(state_->mutex);
  state_->started.wait(lock, [this] { return !state_->starting; });
}

SecretServiceStub::~SecretServiceStub() {
  if (state_->thread.joinable()) {
    // The quit runs as a task inside the loop's context. Called directly, it could come before
    // g_main_loop_run and be lost, and the join would then never return.
    g_main_context_invoke(
        state_->context,
        [](void* loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        state_->loop);
    state_->thread.join();
  }
  if (state_->loop != nullptr) g_main_loop_unref(state_->loop);
  if (state_->context != nullptr) g_main_context_unref(state_->context);
}

bool SecretServiceStub::ok() const {
  std::lock_guard lock(state_->mutex);
  return state_->owns_name;
}

bool SecretServiceStub::PromptShowing() const {
  std::lock_guard lock(state_->mutex);
  return state_->prompt_showing;
}

int SecretServiceStub::PromptsShown() const {
  std::lock_guard lock(state_->mutex);
  return state_->prompts_shown;
}

// Returns a copy made under the lock, so the caller can go through it while the service stores
// more.
std::map<std::string, std::string> SecretServiceStub::Stored() const {
  std::lock_guard lock(state_->mutex);
  return state_->stored;
}
