// libsecret, with GIO and the libraries they bring, is loaded when the
// secret store is first asked instead of with the program: binding them at
// start cost time before the login window shows, and most starts never ask
// (no remembered account, or no session bus). The functions
// libsecret_store.cpp calls are defined here, in their place at link time,
// and forward to the library once it is loaded. Without it every call fails
// as if no secret service answered.
//
// Hidden, so that the libraries' own calls to these names can never be bound
// to these forwarders instead of to the libraries themselves. GLib itself is
// linked (the toolkit loads it anyway) and keeps its visibility.
#include <glib.h>

#pragma GCC visibility push(hidden)
#include <libsecret/secret.h>
#pragma GCC visibility pop

#include "platform/late_library.h"
#include <cstdarg>

namespace {

#define QUARVEL_SECRET_CALLS(X)                                                                              \
    X(g_bus_get_sync)                                                                                        \
    X(g_dbus_connection_call_sync)                                                                           \
    X(g_dbus_connection_set_exit_on_close)                                                                   \
    X(g_dbus_proxy_get_type)                                                                                 \
    X(g_dbus_proxy_set_default_timeout)                                                                      \
    X(g_object_unref)                                                                                        \
    X(g_type_check_instance_cast)                                                                            \
    X(secret_service_get_sync)                                                                               \
    X(secret_attributes_buildv)                                                                              \
    X(secret_password_storev_sync)                                                                           \
    X(secret_password_lookupv_sync)                                                                          \
    X(secret_password_clearv_sync)                                                                           \
    X(secret_password_free)

// GIO and GObject come with libsecret, and a lookup through its handle
// finds their functions too.
QUARVEL_LATE_LIBRARY(SecretLibrary, secret, "libsecret-1.so.0", QUARVEL_SECRET_CALLS)

void set_not_loaded(GError** error) {
    if (error != nullptr && *error == nullptr) {
        *error = g_error_new_literal(g_quark_from_static_string("quarvel-secret-library"), 0,
                                     "libsecret cannot be loaded");
    }
}

} // namespace

extern "C" {

GDBusConnection* g_bus_get_sync(GBusType type, GCancellable* cancellable, GError** error) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return nullptr;
    }
    return secret().g_bus_get_sync(type, cancellable, error);
}

GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name,
                                      const gchar* object_path, const gchar* interface_name,
                                      const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags, gint timeout_msec,
                                      GCancellable* cancellable, GError** error) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return nullptr;
    }
    return secret().g_dbus_connection_call_sync(connection, bus_name, object_path, interface_name,
                                                method_name, parameters, reply_type, flags, timeout_msec,
                                                cancellable, error);
}

void g_dbus_connection_set_exit_on_close(GDBusConnection* connection, gboolean exit_on_close) {
    if (secret().loaded) {
        secret().g_dbus_connection_set_exit_on_close(connection, exit_on_close);
    }
}

GType g_dbus_proxy_get_type() {
    return secret().loaded ? secret().g_dbus_proxy_get_type() : 0;
}

void g_dbus_proxy_set_default_timeout(GDBusProxy* proxy, gint timeout_msec) {
    if (secret().loaded) {
        secret().g_dbus_proxy_set_default_timeout(proxy, timeout_msec);
    }
}

void g_object_unref(gpointer object) {
    if (object != nullptr && secret().loaded) {
        secret().g_object_unref(object);
    }
}

GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType type) {
    return secret().loaded ? secret().g_type_check_instance_cast(instance, type) : instance;
}

SecretService* secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable, GError** error) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return nullptr;
    }
    return secret().secret_service_get_sync(flags, cancellable, error);
}

// The attribute lists end with a null name, as libsecret's own variadic
// forms read them; they build the same table and call the same functions.
gboolean secret_password_store_sync(const SecretSchema* schema, const gchar* collection, const gchar* label,
                                    const gchar* password, GCancellable* cancellable, GError** error, ...) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return {};
    }
    va_list args;
    va_start(args, error);
    GHashTable* attributes = secret().secret_attributes_buildv(schema, args);
    va_end(args);
    if (attributes == nullptr) {
        return FALSE;
    }
    const gboolean stored = secret().secret_password_storev_sync(schema, attributes, collection, label,
                                                                 password, cancellable, error);
    g_hash_table_unref(attributes);
    return stored;
}

gchar* secret_password_lookup_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error,
                                   ...) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return {};
    }
    va_list args;
    va_start(args, error);
    GHashTable* attributes = secret().secret_attributes_buildv(schema, args);
    va_end(args);
    if (attributes == nullptr) {
        return nullptr;
    }
    gchar* found = secret().secret_password_lookupv_sync(schema, attributes, cancellable, error);
    g_hash_table_unref(attributes);
    return found;
}

gboolean secret_password_clear_sync(const SecretSchema* schema, GCancellable* cancellable, GError** error,
                                    ...) {
    if (!secret().loaded) {
        set_not_loaded(error);
        return {};
    }
    va_list args;
    va_start(args, error);
    GHashTable* attributes = secret().secret_attributes_buildv(schema, args);
    va_end(args);
    if (attributes == nullptr) {
        return FALSE;
    }
    const gboolean cleared = secret().secret_password_clearv_sync(schema, attributes, cancellable, error);
    g_hash_table_unref(attributes);
    return cleared;
}

void secret_password_free(gchar* password) {
    if (password != nullptr && secret().loaded) {
        secret().secret_password_free(password);
    }
}

} // extern "C"
