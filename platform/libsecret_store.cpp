#include "platform/libsecret_store.h"

#include "platform/codepage.h"
#include "platform/secret_store.h"

#include <cstdlib>
#include <libsecret/secret.h>
#include <string>

namespace platform {
namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
// Without an answer in this time the service counts as absent; nothing the
// login window does may wait longer on the bus.
constexpr int kBusTimeoutMs = 5000;

// Items of our own schema, found again by (service, account).
const SecretSchema* login_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.quarvel.Login";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

std::string to_utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// A bus call with our own time limit; the reply is dropped.
bool call_bus(GDBusConnection* bus, const char* method, GVariant* args, const GVariantType* reply_type,
              GVariant** reply = nullptr) {
    GError* error = nullptr;
    GVariant* result = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, args, reply_type,
                                                   G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
    if (!result) {
        g_clear_error(&error);
        return false;
    }
    if (reply) {
        *reply = result;
    } else {
        g_variant_unref(result);
    }
    return true;
}

// Whether the secret service runs on `bus`, starting it when the bus knows how.
bool secrets_service_running(GDBusConnection* bus) {
    GVariant* reply = nullptr;
    if (!call_bus(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                  &reply)) {
        return false;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned || call_bus(bus, "StartServiceByName", g_variant_new("(su)", kSecretsBusName, 0U),
                             G_VARIANT_TYPE("(u)"));
}

class LibsecretStore final : public SecretStore {
public:
    LibsecretStore(GDBusConnection* bus, SecretService* service) : m_bus(bus), m_service(service) {}
    ~LibsecretStore() override {
        g_object_unref(m_service);
        g_object_unref(m_bus);
    }
    LibsecretStore(const LibsecretStore&) = delete;
    LibsecretStore& operator=(const LibsecretStore&) = delete;

    bool available() const override { return true; }

    bool store(std::string_view service, std::string_view account, std::string_view secret) override {
        // libsecret keeps UTF-8; a password that would not come back byte for
        // byte as typed is not kept at all.
        const std::string utf8_secret = gbk_to_utf8(secret);
        if (secret.find('\0') != std::string_view::npos || utf8_to_gbk(utf8_secret) != secret) {
            return false;
        }
        const std::string utf8_service = gbk_to_utf8(service);
        const std::string utf8_account = gbk_to_utf8(account);
        const std::string label = to_utf8(u8"Quarvel 登录密码 - ") + utf8_account;
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(
            login_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), utf8_secret.c_str(), nullptr, &error,
            "service", utf8_service.c_str(), "account", utf8_account.c_str(), nullptr);
        g_clear_error(&error);
        return ok;
    }

    std::optional<std::string> lookup(std::string_view service, std::string_view account) const override {
        const std::string utf8_service = gbk_to_utf8(service);
        const std::string utf8_account = gbk_to_utf8(account);
        GError* error = nullptr;
        gchar* found =
            secret_password_lookup_sync(login_schema(), nullptr, &error, "service", utf8_service.c_str(),
                                        "account", utf8_account.c_str(), nullptr);
        g_clear_error(&error);
        if (!found) {
            return std::nullopt;
        }
        std::string secret = utf8_to_gbk(found);
        secret_password_free(found);
        return secret;
    }

    void remove(std::string_view service, std::string_view account) override {
        const std::string utf8_service = gbk_to_utf8(service);
        const std::string utf8_account = gbk_to_utf8(account);
        GError* error = nullptr;
        secret_password_clear_sync(login_schema(), nullptr, &error, "service", utf8_service.c_str(),
                                   "account", utf8_account.c_str(), nullptr);
        g_clear_error(&error);
    }

private:
    // Held so the bus connection keeps the settings made on it.
    GDBusConnection* m_bus;
    SecretService* m_service;
};

} // namespace

std::unique_ptr<SecretStore> open_desktop_secret_store() {
    // Without a bus named in the environment GLib would try to launch one;
    // tests and CI have none, and a login window must not wait for it.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address) {
        return nullptr;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return nullptr;
    }
    // A session bus that goes away must not end the game.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    if (!secrets_service_running(bus)) {
        g_object_unref(bus);
        return nullptr;
    }
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        g_object_unref(bus);
        return nullptr;
    }
    // libsecret's own calls wait as long as ours do; unlock prompts keep
    // their own wait.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kBusTimeoutMs);
    // The first lookup shows whether the service speaks the secret protocol.
    gchar* probe =
        secret_password_lookup_sync(login_schema(), nullptr, &error, "service", "", "account", "", nullptr);
    if (probe) {
        secret_password_free(probe);
    }
    if (error) {
        g_clear_error(&error);
        g_object_unref(service);
        g_object_unref(bus);
        return nullptr;
    }
    return std::make_unique<LibsecretStore>(bus, service);
}

} // namespace platform
